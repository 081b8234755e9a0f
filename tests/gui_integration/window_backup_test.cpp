// The real window with the real runner against the reference server over HTTPS: sign in on the
// login page, add a folder, back it up, back it up again, stop a run during a large file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/login_page.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "gui_integration/server_harness.h"
#include "support/storage_server_fixture.h"
#include "ui/rounded_button.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using test::AppHarness;
using test::RUN_TIMEOUT_MS;
using test::ServerHarness;
using test::wait_for_login_page;

TEST(LoginPageWithServer, WrongPasswordShowsTheServersTextThenTrimmedUserSignsIn) {
    ServerHarness s;
    BackupApp& app = s.open();
    LoginPage* page = wait_for_login_page(app);
    ASSERT_NE(page, nullptr);

    page->user_entry->setText("  " + QString::fromStdString(s.server.username()) + " ");
    page->password_entry->setText("wrong");
    page->login_button->invoke();
    // While the request runs: the button is disabled and a second press does nothing.
    EXPECT_TRUE(page->login_button->is_disabled());
    EXPECT_EQ(page->login_button->text(), "LOGGING IN...");
    page->login_button->invoke();
    QTest::keyClick(page->password_entry, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->login_button->is_disabled(); }, 30000));
    EXPECT_EQ(page->login_button->text(), "LOGIN");
    EXPECT_FALSE(page->error_label->text().isEmpty());
    EXPECT_EQ(page->error_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(QApplication::focusWidget(), page->password_entry);
    EXPECT_FALSE(app.session_authenticated());
    // Only one sign-in request went out for the three presses.
    int logins = 0;
    for (const auto& request : s.server.requests()) {
        logins += request.value("path", "") == "/api/login" ? 1 : 0;
    }
    EXPECT_EQ(logins, 1);

    // A password with blanks is sent exactly as typed (it is wrong with a trailing blank).
    page->password_entry->setText(QString::fromStdString(s.server.password()) + " ");
    page->login_button->invoke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->login_button->is_disabled(); }, 30000));
    EXPECT_FALSE(app.session_authenticated());

    page->password_entry->setText(QString::fromStdString(s.server.password()));
    page->remember_check->setChecked(false);
    QTest::keyClick(page->password_entry, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.session_authenticated(); }, 30000));
    EXPECT_EQ(app.variables().username->get(), s.server.username());
    EXPECT_EQ(app.variables().password->get(), s.server.password());
    EXPECT_EQ(app.variables().status->get(), "Signed in as " + s.server.username() + ".");
    EXPECT_EQ(app.login_page(), nullptr);
    EXPECT_EQ(s.harness.saved_config().username, "");  // not remembered
}

// Adds the folder through the picker, starts a run, confirms it, waits for its end.
std::string back_up(AppHarness& harness, BackupApp& app, const fs::path& folder) {
    harness.dialogs->picked_folders = {folder.string()};
    app.findChild<ui::RoundedButton*>("add_folder_button")->invoke();
    harness.dialogs->answers = {true};
    app.findChild<ui::RoundedButton*>("start_button")->invoke();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !app.worker_alive() && app.active_backup_source().empty(); }, RUN_TIMEOUT_MS));
    return app.variables().status->get();
}

TEST(WindowBackup, SignInBackUpSkipEverythingThenStopDuringALargeFile) {
    ServerHarness s;
    BackupApp& app = s.open();
    LoginPage* page = wait_for_login_page(app);
    ASSERT_NE(page, nullptr);
    page->user_entry->setText(QString::fromStdString(s.server.username()));
    page->password_entry->setText(QString::fromStdString(s.server.password()));
    page->login_button->invoke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.session_authenticated(); }, 30000));

    const fs::path folder = s.harness.dir / "Documents";
    s.harness.dir.write("Documents/letters/moving.txt", "the boxes arrive on Monday\n");
    s.harness.dir.write("Documents/budget.csv", "month,amount\nJanuary,120\n");
    s.harness.dir.write("Documents/notes.md", "# Notes\n");

    EXPECT_EQ(back_up(s.harness, app, folder), "Backup complete. Uploaded 3; skipped 0; failed 0.");
    EXPECT_EQ(s.server.read_user_file("Backups/PC/Documents/letters/moving.txt"),
              "the boxes arrive on Monday\n");
    EXPECT_EQ(s.server.read_user_file("Backups/PC/Documents/budget.csv"),
              "month,amount\nJanuary,120\n");
    // The one-time source left the list after the clean run.
    EXPECT_TRUE(app.source_paths_from_ui().empty());

    EXPECT_EQ(back_up(s.harness, app, folder), "Backup complete. Uploaded 0; skipped 3; failed 0.");

    // A large file whose chunks the server answers slowly, and a file after it.
    const fs::path large = s.slow_large_folder(1500);
    s.harness.dialogs->picked_folders = {large.string()};
    app.findChild<ui::RoundedButton*>("add_folder_button")->invoke();
    s.harness.dialogs->answers = {true};
    app.findChild<ui::RoundedButton*>("start_button")->invoke();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app.variables().file_label->get().starts_with("a-big.bin"); },
                        RUN_TIMEOUT_MS));
    app.findChild<ui::RoundedButton*>("stop_button")->invoke();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !app.worker_alive() && app.active_backup_source().empty(); }, RUN_TIMEOUT_MS));
    EXPECT_EQ(app.variables().status->get(), "Backup error: Backup stopped.");
    EXPECT_EQ(s.harness.saved_config().last_backup_summary, "error: Backup stopped.");
    EXPECT_EQ(app.source_paths_from_ui().size(), 1U);  // a stopped run removes nothing
    EXPECT_EQ(app.findChild<ui::RoundedButton*>("start_button")->text(), "Start Backup Now");
}

}  // namespace
}  // namespace vexmoor
