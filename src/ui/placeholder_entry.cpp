#include "ui/placeholder_entry.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace vexmoor::ui {

namespace {

// Marks a field made by placeholder_entry; other fields never show a hint through it.
constexpr const char* HINT_PROPERTY = "vexmoorPlaceholder";

}  // namespace

RoundedEntry* placeholder_entry(QWidget* parent, const QString& placeholder,
                                const PlaceholderOptions& options) {
    RoundedEntryOptions entry_options;
    entry_options.show = options.show;
    entry_options.width = options.width;
    entry_options.height = options.height;
    entry_options.radius = options.radius;
    auto* field = new RoundedEntry(parent, entry_options);
    QLineEdit* entry = field->entry();

    // The toolkit's own hint: shown in "muted" (the palette's placeholder colour) while the text
    // is empty, unmasked also in a masked field, and never part of the text.
    field->setProperty(HINT_PROPERTY, placeholder);
    entry->setPlaceholderText(placeholder);
    if (entry->accessibleDescription().isEmpty()) {
        entry->setAccessibleDescription(placeholder);
    }

    if (options.accept_placeholder_on_focus) {
        // Focus turns the hint into real text with the caret at its end. Connected after the
        // field's own focus handling, alongside it.
        QObject::connect(field, &RoundedEntry::focus_entered, field, [field] {
            QLineEdit* line = field->entry();
            if (!line->text().isEmpty()) {
                return;
            }
            const QString hint = field->property(HINT_PROPERTY).toString();
            if (hint.isEmpty()) {
                return;
            }
            line->setText(hint);
            // Taking the hint is the user's edit: whoever follows edits (a bound variable)
            // must hear it, as setText alone tells only textChanged.
            emit line->textEdited(hint);
            // A mouse focus places the caret where the click was after this runs; put it at
            // the end once that is done.
            QPointer<QLineEdit> guard(line);
            line->end(false);
            QTimer::singleShot(0, line, [guard] {
                if (guard) {
                    guard->end(false);
                }
            });
        });
    }
    return field;
}

bool placeholder_active(const RoundedEntry* field) {
    if (field == nullptr) {
        return false;
    }
    return field->entry()->text().isEmpty() && !field->property(HINT_PROPERTY).toString().isEmpty();
}

QString entry_value(const RoundedEntry* field) {
    if (field == nullptr || placeholder_active(field)) {
        return {};
    }
    return field->entry()->text();
}

}  // namespace vexmoor::ui
