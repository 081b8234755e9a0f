// What assistive tools read from the window: every label that shows a value is read out as that
// value after each change, with its caption as description. (Qt sends the change events only
// through a platform's accessibility bridge, which the offscreen platform has not.)
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>

#include "app/info_dialog.h"
#include "app/login_page.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

using test::AppHarness;

QString read_out(QWidget* widget, QAccessible::Text what) {
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(widget);
    return object != nullptr ? object->text(what) : QString();
}

// Checks what a screen reader hears of a value label: its text, described by its caption.
void expect_read_as_value(QLabel* label, const QString& caption) {
    ASSERT_NE(label, nullptr) << caption.toStdString();
    EXPECT_EQ(read_out(label, QAccessible::Name), label->text()) << caption.toStdString();
    EXPECT_EQ(label->accessibleName(), label->text()) << caption.toStdString();
    EXPECT_EQ(read_out(label, QAccessible::Description), caption) << caption.toStdString();
}

TEST(Accessibility, EveryValueLabelOfTheMainWindowIsReadAsItsValueAfterEachChange) {
    AppHarness harness;
    BackupApp& app = harness.make();
    const struct {
        const char* object;
        QString caption;
        std::function<void(const std::string&)> change;
    } labels[] = {
        {"status_label", "Status", [&](const std::string& v) { app.variables().status->set(v); }},
        {"next_run_label", "Next run",
         [&](const std::string& v) { app.variables().next_run->set(v); }},
        {"last_backup_label", "Last backup",
         [&](const std::string& v) { app.variables().last_backup->set(v); }},
        {"file_label", "Current file",
         [&](const std::string& v) { app.variables().file_label->set(v); }},
        {"remote_path_label", "Remote path",
         [&](const std::string& v) { app.variables().device_name->set(v); }},
    };
    for (const auto& entry : labels) {
        auto* label = test::find_named<QLabel>(&app, entry.object);
        expect_read_as_value(label, entry.caption);
        for (const std::string value : {"Uploading 1 / 4", "Office PC", "<b>Bad</b> gateway", ""}) {
            entry.change(value);
            expect_read_as_value(label, entry.caption);
        }
    }
}

TEST(Accessibility, ASignInErrorIsReadAsItsText) {
    AppHarness harness;
    BackupApp& app = harness.make();
    app.show_login_page();
    LoginPage* page = app.login_page();
    ASSERT_NE(page, nullptr);
    page->user_entry->setText("");
    page->password_entry->setText("secret");
    page->login_button->invoke();
    const QString error = "Enter your Vexmoor Storage username.";
    ASSERT_EQ(page->error_label->text(), error);
    expect_read_as_value(page->error_label, "Sign-in error");

    page->user_entry->setText("ann");
    page->password_entry->setText("");
    page->login_button->invoke();
    EXPECT_EQ(page->error_label->text(), "Enter your Vexmoor Storage password.");
    expect_read_as_value(page->error_label, "Sign-in error");
}

TEST(Accessibility, TheInfoDialogsValuesAreReadAsValuesLabelledByTheirRows) {
    AppHarness harness;
    harness.storage_url = "https://storage.vexmoor.example";
    BackupApp& app = harness.make();
    app.open_info();
    auto* dialog = app.findChild<InfoDialog*>("info_dialog");
    ASSERT_NE(dialog, nullptr);
    for (const char* key : {"app", "version", "storage", "storage_url"}) {
        const QString prefix = "info_" + QString::fromLatin1(key);
        auto* caption = test::find_named<QLabel>(dialog, prefix + "_name");
        auto* value = test::find_named<QLabel>(dialog, prefix + "_value");
        ASSERT_TRUE(caption && value) << key;
        ASSERT_FALSE(value->text().isEmpty()) << key;
        expect_read_as_value(value, caption->text());
        // The caption stays a caption, and names the value it labels.
        EXPECT_EQ(read_out(caption, QAccessible::Name), caption->text());
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(value);
        bool labelled = false;
        for (const auto& [other, relation] : read->relations(QAccessible::Label)) {
            labelled = labelled || other->object() == caption;
        }
        EXPECT_TRUE(labelled) << key;
    }
}

}  // namespace
}  // namespace vexmoor
