// The exclusions dialog: its editor, its note on the pattern forms, Save and Cancel.
#include "app/exclusions_dialog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_frame.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "ui/style.h"
#include "ui/theme.h"

namespace vexmoor {
namespace {

constexpr int EDITOR_CHARS = 52;
constexpr int EDITOR_LINES = 10;

}  // namespace

ExclusionsDialog::ExclusionsDialog(QWidget* window, const std::vector<std::string>& patterns,
                                   Save save)
    : QDialog(window), save_(std::move(save)) {
    setObjectName("exclusions_dialog");
    QVBoxLayout* rows =
        dialog_frame(this, qt_text(std::string(APP_NAME) + " Exclusions"), "Exclusions");

    const QString note = QStringLiteral(
        "One pattern a line: *.tmp leaves out files by name, node_modules/ folders by name\n"
        "anywhere, and a pattern with a / inside, such as Videos/Raw/, a path from the top of\n"
        "each source item. * stands for any characters, ? for one.");
    auto* muted = new QLabel(note);
    muted->setObjectName("exclusions_note");
    muted->setAccessibleName(note);
    muted->setTextFormat(Qt::PlainText);
    ui::set_style_name(muted, ui::style_names::MUTED);
    rows->addWidget(muted, 0, Qt::AlignLeft);
    rows->addSpacing(8);

    // Each pattern ends in a newline: *.tmp and node_modules/ fill two lines and leave an empty
    // third, and an empty list gives an empty editor. Saved untouched, the text still has that
    // last newline, so save_ must accept it.
    std::string text;
    for (const std::string& pattern : patterns) {
        text += pattern + "\n";
    }
    editor_ = new QPlainTextEdit;
    editor_->setObjectName("exclusions_editor");
    editor_->setAccessibleName("Exclusion patterns");
    editor_->setPlainText(qt_text(text));
    // A long pattern stays on one line, so it cannot be mistaken for two.
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the buttons instead of typing a tab into a pattern.
    editor_->setTabChangesFocus(true);
    editor_->setFont(ui::make_fixed_font(10));
    // Measured after setFont, so that the size follows the font in use.
    const QFontMetrics metrics(editor_->font());
    // As wide as the note above it, at least EDITOR_CHARS characters.
    editor_->setMinimumWidth(metrics.averageCharWidth() * EDITOR_CHARS + 24);
    // A line spacing of 16 gives 16 * 10 + 16 = 176 pixels; longer lists scroll.
    editor_->setFixedHeight(metrics.lineSpacing() * EDITOR_LINES + 16);
    rows->addWidget(editor_);
    rows->addSpacing(12);

    const CancelSaveButtons buttons = add_cancel_save_row(rows, "exclusions");
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(buttons.save, &QPushButton::clicked, this, [this] { save_exclusions(); });
    place_over_window(this, window);
}

// A false answer, a missing save_ or an exception keeps the dialog open with the text as typed.
// The exception is caught here because Qt does not support one leaving a slot.
void ExclusionsDialog::save_exclusions() {
    bool may_close = false;
    try {
        may_close = save_ && save_(editor_->toPlainText().toStdString());
    } catch (...) {
        may_close = false;
    }
    if (may_close) {
        accept();
    }
}

}  // namespace vexmoor
