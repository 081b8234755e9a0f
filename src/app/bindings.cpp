// Control <-> UI variable bindings.
#include "app/bindings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <cmath>

#include "app/qt_text.h"
#include "ui/rounded_button.h"
#include "ui/value_label.h"

namespace vexmoor {

void bind_label(ui::ValueLabel* label, TextVariable& variable) {
    label->set_value(qt_text(variable.get()));
    QPointer<ui::ValueLabel> guard(label);
    variable.observe([guard](const std::string& value) {
        if (guard) {
            guard->set_value(qt_text(value));
        }
    });
}

void bind_line_edit(QLineEdit* edit, TextVariable& variable) {
    edit->setText(qt_text(variable.get()));
    QPointer<QLineEdit> guard(edit);
    variable.observe([guard](const std::string& value) {
        const QString text = qt_text(value);
        // While the user types, the edit already holds the new text. Setting it again would move
        // the cursor to the end.
        if (guard && guard->text() != text) {
            guard->setText(text);
        }
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit,
                     [&variable](const QString& text) { variable.set(std_text(text)); });
}

void bind_combo(QComboBox* combo, TextVariable& variable) {
    // A combo that is not editable ignores text it has no item for, so its items must be added
    // before binding.
    combo->setCurrentText(qt_text(variable.get()));
    QPointer<QComboBox> guard(combo);
    variable.observe([guard](const std::string& value) {
        const QString text = qt_text(value);
        if (guard && guard->currentText() != text) {
            const int index = guard->findText(text);
            // For a value not in the list findText gives -1, and the old selection stays while the
            // variable keeps its new value.
            if (index >= 0) {
                guard->setCurrentIndex(index);
            }
        }
    });
    // Only the user's choice writes the variable.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, &variable](int index) {
        variable.set(std_text(combo->itemText(index)));
    });
}

void bind_check(QCheckBox* check, BoolVariable& variable) {
    check->setChecked(variable.get());
    QPointer<QCheckBox> guard(check);
    variable.observe([guard](bool value) {
        if (guard && guard->isChecked() != value) {
            guard->setChecked(value);
        }
    });
    // clicked, unlike toggled, is not raised by setChecked, so the observer above does not write
    // back.
    QObject::connect(check, &QCheckBox::clicked, check,
                     [&variable](bool checked) { variable.set(checked); });
}

// Values run from 0 to 100 and are shown in tenths: 42.37 becomes 424 of 1000. QProgressBar
// ignores a result outside its range and keeps the previous one.
void bind_progress(QProgressBar* bar, NumberVariable& variable) {
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    const auto show = [](QProgressBar* target, double value) {
        target->setValue(static_cast<int>(std::lround(value * 10.0)));
    };
    show(bar, variable.get());
    QPointer<QProgressBar> guard(bar);
    variable.observe([guard, show](double value) {
        if (guard) {
            show(guard, value);
        }
    });
}

}  // namespace vexmoor

namespace vexmoor {

// A null button is accepted and skipped, so callers need not check whether the control exists yet.
void set_button(ui::RoundedButton* button, bool enabled, const std::optional<QString>& text) {
    if (button == nullptr) {
        return;
    }
    ui::RoundedButtonChange change;
    change.text = text;
    change.state = enabled ? QStringLiteral("normal") : QStringLiteral("disabled");
    button->configure(change);
}

}  // namespace vexmoor
