// Leaving the program while a backup runs or a sign-in is under way, with real threads and the
// reference server over HTTPS. Built also with AddressSanitizer and ThreadSanitizer, where any
// report fails the test.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/leaving.h"
#include "app/login_page.h"
#include "gui/support/gui_test_support.h"
#include "gui_integration/server_harness.h"
#include "ui/rounded_button.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using test::RUN_TIMEOUT_MS;
using test::ServerHarness;
using test::wait_for_login_page;

bool run_ended(BackupApp& app) {
    return !app.worker_alive() && app.active_backup_source().empty();
}

// Exit in the middle of a large file whose chunks the server answers slowly: the run stops
// within the wait, the window goes, and the next start backs everything up.
TEST(ExitDuringARun, TheRunStopsInTimeAndTheNextStartResumesCleanly) {
    ServerHarness s;
    // Real folders of this machine, read back from config.json by the second window.
    s.harness.platform.windows = false;
    const fs::path folder = s.slow_large_folder(1200);
    {
        BackupApp& app = s.open();
        app.finish_login(s.server.username(), s.server.password(), true);
        s.harness.dialogs->picked_folders = {folder.string()};
        app.findChild<ui::RoundedButton*>("add_folder_button")->invoke();
        s.harness.dialogs->answers = {true};
        app.findChild<ui::RoundedButton*>("start_button")->invoke();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app.variables().file_label->get().starts_with("a-big.bin"); },
            RUN_TIMEOUT_MS));

        app.exit_application();
        EXPECT_TRUE(app.exiting());
        EXPECT_TRUE(*s.harness.lock_released);
        EXPECT_TRUE(app.background_ended());
        EXPECT_FALSE(app.worker_alive());
        s.harness.app.reset();
    }

    s.server.reset();
    BackupApp& again = s.open();
    again.finish_login(s.server.username(), s.server.password(), true);
    ASSERT_EQ(again.source_paths_from_ui().size(), 1U);  // the stopped run removed nothing
    s.harness.dialogs->answers = {true};
    again.findChild<ui::RoundedButton*>("start_button")->invoke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run_ended(again); }, RUN_TIMEOUT_MS));
    // The small file may have reached the storage while the large one was in flight; the next
    // run then finds it there ("SKIP remote exists").
    const std::string status = again.variables().status->get();
    EXPECT_TRUE(status == "Backup complete. Uploaded 2; skipped 0; failed 0." ||
                status == "Backup complete. Uploaded 1; skipped 1; failed 0.")
        << status << "\n"
        << again.findChild<QPlainTextEdit*>("log")->toPlainText().toStdString();
    EXPECT_EQ(s.server.read_user_file("Backups/PC/Large/a-big.bin").size(), 80U * 1024 * 1024);
    EXPECT_EQ(s.server.read_user_file("Backups/PC/Large/z-after.txt"), "after\n");
}

LoginPage* start_sign_in(ServerHarness& s, BackupApp& app) {
    LoginPage* page = wait_for_login_page(app);
    if (page == nullptr) {
        return nullptr;
    }
    page->user_entry->setText(QString::fromStdString(s.server.username()));
    page->password_entry->setText(QString::fromStdString(s.server.password()));
    page->login_button->invoke();
    EXPECT_EQ(page->login_button->text(), "LOGGING IN...");
    return page;
}

// A sign-in that answers within the wait: leaving waits for it and its answer signs nobody in.
TEST(ExitDuringASignIn, WaitsForTheRequestAndDropsItsAnswer) {
    ServerHarness s;
    s.server.add_fault(
        {{"path", "/api/login"}, {"action", "delay"}, {"delay_ms", 800}, {"times", 1}});
    BackupApp& app = s.open();
    const std::string before = s.harness.config_bytes();
    ASSERT_NE(start_sign_in(s, app), nullptr);

    app.exit_application();
    EXPECT_TRUE(app.background_ended());
    test::settle();  // the answer arrives now, and is dropped
    EXPECT_FALSE(app.session_authenticated());
    EXPECT_EQ(s.harness.config_bytes(), before);
    s.harness.app.reset();
    test::settle();
}

// A sign-in that outlasts the wait: the process ends at once, without tearing anything down
// under the request's thread, and with status 0.
TEST(ExitDuringASignIn, OneThatOutlastsTheWaitEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServerHarness s;
            s.server.add_fault(
                {{"path", "/api/login"}, {"action", "delay"}, {"delay_ms", 20000}, {"times", 1}});
            BackupApp& app = s.open();
            if (start_sign_in(s, app) == nullptr) {
                std::exit(3);
            }
            app.exit_application();
            if (app.background_ended()) {
                std::exit(4);
            }
            end_process_if_busy(app, 0);
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexmoor
