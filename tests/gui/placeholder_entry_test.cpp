/*
 * Drives entry fields with a hint by mouse and keyboard in a real window, and compares what the
 * user sees with what the program reads. The hint is kept apart from the text, so a field showing
 * it reads as empty, while typed text equal to the hint is a real value. Most tests build a small
 * form, move the focus in and out of the field, and check hint and value after each step. This
 * needs an active window and a settled event loop, which the form's own methods take care of.
 */
#include "ui/placeholder_entry.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "gui/support/gui_test_support.h"
#include "ui/theme.h"

namespace vexmoor::ui {
namespace {

using test::settle;

// A window with a placeholder field and a second field to move the focus to.
struct Form {
    // Owns both fields through Qt's parent and child relation, so the two raw pointers are valid
    // as long as the window and must not be deleted separately.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* other = nullptr;
    RoundedEntry* field = nullptr;

    Form(const QString& hint, const PlaceholderOptions& options, const QString& initial = {}) {
        auto* layout = new QVBoxLayout(window.get());
        other = new QLineEdit(window.get());
        layout->addWidget(other);
        field = placeholder_entry(window.get(), hint, options);
        field->entry()->setText(initial);
        layout->addWidget(field);
        window->show();
        window->activateWindow();
        // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Starts with the focus outside the field, so the first focus it gets is the one a test
        // gives it.
        other->setFocus();
        settle();
    }

    // A real click, not setFocus, because a click also places the caret. Near the left edge it
    // would land at the start of the text, which the caret check for the device name relies on.
    void focus_field() {
        QTest::mouseClick(field->entry(), Qt::LeftButton, {}, QPoint(4, 4));
        settle();
    }
    void leave_field() {
        other->setFocus();
        settle();
    }
};

TEST(PlaceholderEntry, EmptiedDestinationShowsTheHintAndReadsEmpty) {
    Form form(QStringLiteral("Storage folder"), {}, QStringLiteral("Backups"));
    EXPECT_FALSE(placeholder_active(form.field));  // created with text: no hint
    EXPECT_EQ(entry_value(form.field), QStringLiteral("Backups"));

    form.focus_field();
    EXPECT_EQ(form.field->entry()->text(), QStringLiteral("Backups"));  // focus keeps real text
    form.field->entry()->selectAll();
    QTest::keyClick(form.field->entry(), Qt::Key_Delete);
    form.leave_field();

    EXPECT_TRUE(placeholder_active(form.field));
    EXPECT_EQ(entry_value(form.field), QString());
    EXPECT_EQ(form.field->entry()->placeholderText(), QStringLiteral("Storage folder"));
    // The hint is drawn in "muted".
    EXPECT_EQ(form.field->entry()->palette().color(QPalette::PlaceholderText),
              qcolor(COLORS.muted));

    // Typing after the hint gives just what was typed.
    form.focus_field();
    QTest::keyClicks(form.field->entry(), QStringLiteral("Work"));
    EXPECT_FALSE(placeholder_active(form.field));
    EXPECT_EQ(entry_value(form.field), QStringLiteral("Work"));
}

// With this option, focus turns the hint into real text. Until then the field reads as empty
// although the name is visible.
TEST(PlaceholderEntry, DeviceNameAcceptsItsHintOnFocus) {
    PlaceholderOptions options;
    options.accept_placeholder_on_focus = true;
    options.width = 22;
    Form form(QStringLiteral("DESKTOP-42"), options);
    EXPECT_TRUE(placeholder_active(form.field));
    EXPECT_EQ(entry_value(form.field), QString());

    form.focus_field();
    EXPECT_FALSE(placeholder_active(form.field));
    EXPECT_EQ(form.field->entry()->text(), QStringLiteral("DESKTOP-42"));
    // "DESKTOP-42" has 10 characters, so 10 is the position after the last one.
    EXPECT_EQ(form.field->entry()->cursorPosition(), 10);  // caret at the end, despite the click
    EXPECT_EQ(entry_value(form.field), QStringLiteral("DESKTOP-42"));
    EXPECT_EQ(form.field->sizeHint().width(), 198);

    // Accepted text stays real after leaving; emptied, the hint comes back.
    form.leave_field();
    EXPECT_EQ(entry_value(form.field), QStringLiteral("DESKTOP-42"));
    // Cleared while the focus is in the other field. Accepting the hint takes a new focus, so the
    // field must stay empty and show it.
    form.field->entry()->clear();
    form.leave_field();
    EXPECT_TRUE(placeholder_active(form.field));
    EXPECT_EQ(entry_value(form.field), QString());
}

TEST(PlaceholderEntry, AnyTextIsItsOwnValue) {
    Form form(QStringLiteral("Storage folder"), {});
    // A single space counts as text; so does text that equals the hint.
    const QString texts[] = {QStringLiteral(" "), QStringLiteral("Storage folder"),
                             QStringLiteral("Sicherung/Ä 日本 \u202e"), QString(5000, QChar('x'))};
    for (const QString& text : texts) {
        form.field->entry()->setText(text);
        EXPECT_FALSE(placeholder_active(form.field));
        // QLineEdit cuts text to its maximum length, so the expected value is cut the same way and
        // the 5000 characters pass under whatever limit the field has.
        EXPECT_EQ(entry_value(form.field), text.left(form.field->entry()->maxLength()));
    }
}

TEST(PlaceholderEntry, MaskedFieldKeepsItsMaskWithTheHint) {
    PlaceholderOptions options;
    options.show = QStringLiteral("*");
    Form form(QStringLiteral("Password"), options);
    EXPECT_TRUE(placeholder_active(form.field));
    EXPECT_EQ(form.field->entry()->echoMode(), QLineEdit::Password);
    form.focus_field();
    QTest::keyClicks(form.field->entry(), QStringLiteral("secret"));
    EXPECT_EQ(entry_value(form.field), QStringLiteral("secret"));
    // The mask character depends on the style, so the expected text repeats the first one shown,
    // six times for the six letters of "secret".
    EXPECT_EQ(form.field->entry()->displayText(),
              QString(6, form.field->entry()->displayText()[0]));
    EXPECT_NE(form.field->entry()->displayText(), QStringLiteral("secret"));
}

TEST(PlaceholderEntry, PlainFieldsAndNullNeverShowAHint) {
    QWidget host;
    // Built directly, without a hint, so being empty is not enough to count as showing one. It is
    // declared after its parent and therefore destroyed first; the other way round, the parent
    // would delete an object on the stack.
    RoundedEntry plain(&host);
    EXPECT_FALSE(placeholder_active(&plain));
    EXPECT_EQ(entry_value(&plain), QString());
    plain.entry()->setText(QStringLiteral("x"));
    EXPECT_EQ(entry_value(&plain), QStringLiteral("x"));
    // A null field reads as empty text instead of being dereferenced.
    EXPECT_EQ(entry_value(nullptr), QString());
}

}  // namespace
}  // namespace vexmoor::ui
