// Window tests of start-up, run control, the event pump and the activity log, found by name.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>

#include "app/app_info.h"
#include "app/command_line.h"
#include "app/login_page.h"
#include "core/errors.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/screen.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::config_with;
using Timers = std::vector<std::pair<std::string, int>>;

// Reads the text as it is at the call, so tests call it again after each pass of the pump.
QString label_text(BackupApp& app, const char* name) {
    return test::find_named<QLabel>(&app, name)->text();
}

// The window takes its title, size, place and limits from the screen when it is made.
TEST(MainWindow, TitleSizeAndLimitsFromTheScreen) {
    // The window is centred, with fractions dropped: on 1366 x 768 a window of 1174 x 629 starts
    // at (1366 - 1174) / 2 = 96 and (768 - 629) / 2 = 69. A screen that reports no size gives a
    // fixed 640 x 540 at the origin, which is then the minimum too.
    const struct {
        QSize screen;
        QRect geometry;
        QSize minimum;
    } cases[] = {
        {{1366, 768}, {96, 69, 1174, 629}, {751, 560}},
        {{1920, 1080}, {160, 97, 1600, 885}, {1056, 626}},
        {{0, 0}, {0, 0, 640, 540}, {640, 540}},
    };
    for (const auto& c : cases) {
        // The screen size has to be in place before the window is made, since the window reads it
        // then. Being declared first, it also outlasts the harness and its window in each pass.
        ui::ScopedScreenSize screen(c.screen);
        AppHarness harness;
        BackupApp& window = harness.make();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Vexmoor Drive v1.1.34"));
        EXPECT_EQ(window.size(), c.geometry.size());
        EXPECT_EQ(window.pos(), c.geometry.topLeft());
        EXPECT_EQ(window.minimumSize(), c.minimum);
    }
    // The version appears here and in the title above, so a new version changes both expectations.
    EXPECT_EQ(app::app_version(), QStringLiteral("1.1.34"));
}

TEST(StartupTimers, ArmedInOrderForEachKindOfStart) {
    struct Case {
        const char* what;
        bool start_minimized;
        bool minimized_setting;
        bool credentials;
        bool schedule_enabled;
        bool windows_startup;
        Timers expected;
        bool signed_in;
    };
    // The lists are in the order of arming, not of firing: check_for_updates at 3500 stands before
    // drain_events at 150. A hidden start needs both the argument and the setting. It arms
    // start_hidden_from_startup in place of show_login_page, and takes saved credentials as a
    // sign-in, after which the schedule is armed too. Without credentials the enabled schedule
    // stays unarmed. sync_windows_startup appears only where that setting is on.
    const Case cases[] = {
        {"ordinary start",
         false,
         false,
         true,
         true,
         false,
         {{"refresh_drive_button", 350},
          {"show_login_page", 150},
          {"check_for_updates", 3500},
          {"drain_events", 150}},
         false},
        {"--start-minimized without the setting is an ordinary start",
         true,
         false,
         true,
         true,
         true,
         {{"refresh_drive_button", 350},
          {"show_login_page", 150},
          {"sync_windows_startup", 600},
          {"check_for_updates", 3500},
          {"drain_events", 150}},
         false},
        {"hidden start with saved credentials and a schedule",
         true,
         true,
         true,
         true,
         false,
         {{"refresh_drive_button", 350},
          {"start_hidden_from_startup", 250},
          {"schedule_next_run", 250},
          {"check_for_updates", 3500},
          {"drain_events", 150}},
         true},
        {"hidden start without credentials",
         true,
         true,
         false,
         true,
         false,
         {{"refresh_drive_button", 350},
          {"start_hidden_from_startup", 250},
          {"check_for_updates", 3500},
          {"drain_events", 150}},
         false},
    };
    for (const Case& c : cases) {
        AppHarness harness;
        BackupConfig config = config_with({"/data"});
        config.schedule = "Every hour";
        config.start_minimized_on_startup = c.minimized_setting;
        config.schedule_enabled = c.schedule_enabled;
        config.start_on_windows_startup = c.windows_startup;
        if (c.credentials) {
            config.username = "ann";
            config.password = "pw";
        }
        harness.write_config(config);
        BackupApp& app = harness.make(c.start_minimized);
        // The whole list is compared, so a timer that is extra, missing, moved or given another
        // delay fails the case.
        EXPECT_EQ(harness.timers->log(), c.expected) << c.what;
        EXPECT_EQ(app.session_authenticated(), c.signed_in) << c.what;
        const auto* action = app.findChild<QAction*>("sign_in_action");
        ASSERT_NE(action, nullptr);
        // The menu follows the session and not the stored login: an ordinary start with saved
        // credentials still offers to sign in.
        EXPECT_EQ(action->text(), c.signed_in ? "Sign out" : "Sign in...") << c.what;
    }
}

TEST(StartupTimers, LoginPageCoversTheMainPageAndHidesTheMenuBar) {
    AppHarness harness;
    BackupApp& app = harness.make();
    // A child widget's isVisible() is false while its window is hidden, so without this call the
    // menu bar checks would tell nothing about the login page.
    app.show();
    // Firing a timer by name runs its step at once, without waiting for the delay.
    EXPECT_TRUE(harness.timers->fire("show_login_page"));
    auto* pages = test::find_named<QStackedWidget>(&app, "pages");
    ASSERT_NE(app.login_page(), nullptr);
    EXPECT_EQ(pages->currentWidget(), app.login_page());
    EXPECT_FALSE(app.menuBar()->isVisible());
    EXPECT_NE(app.findChild<QMenu*>("settings_menu"), nullptr);  // hidden, not deleted

    // The last argument is the choice to remember the login, here off.
    app.finish_login("ann", "pw", false);
    test::settle();
    EXPECT_EQ(pages->currentWidget(), app.findChild<QWidget*>("main_page"));
    EXPECT_TRUE(app.menuBar()->isVisible());
    EXPECT_EQ(app.findChild<QAction*>("sign_in_action")->text(), "Sign out");
    EXPECT_EQ(label_text(app, "status_label"), "Signed in as ann.");
    // Remember off: the credentials stay in memory only.
    EXPECT_EQ(harness.saved_config().username, "");
    EXPECT_TRUE(app.credentials_present());
}

TEST(StartBackup, RefusalsShowTheirTextAndLeaveConfigUntouched) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        std::vector<std::string> kept;
        const char* source;
        bool schedule_enabled;
        std::vector<std::string> boxes;
    };
    const std::string all_on_drive(ALL_SOURCES_ON_STORAGE_MESSAGE);
    // No answer is scripted for these cases, so the question in the declined case comes back as a
    // no. Most refusals tell their reason in a box. A scheduled start while the schedule is off is
    // refused without one, as the empty list of boxes shows.
    const Case cases[] = {
        {"empty list", {}, {}, "manual", false, {"Add at least one source item."}},
        {"schedule without Keep",
         {"C:\\Data"},
         {},
         "schedule",
         true,
         {"Check Keep on at least one source item."}},
        {"only the mapped drive", {"Z:\\Docs"}, {}, "manual", false, {all_on_drive}},
        {"declined",
         {"C:\\Data"},
         {},
         "manual",
         false,
         {"Start backup now?\n\nSource items: 1\nDestination: Backups/PC"}},
        {"schedule while disabled", {"C:\\Data"}, {"C:\\Data"}, "schedule", false, {}},
    };
    for (const Case& c : cases) {
        AppHarness harness;
        // The drive is mapped for every case but matters only to the one whose source lies on Z.
        harness.map_storage_drive("Z");
        BackupConfig config = config_with(c.folders, c.kept);
        config.schedule = "Every hour";
        config.schedule_enabled = c.schedule_enabled;
        harness.write_config(config);
        BackupApp& app = harness.make();
        harness.sign_in("ann", "pw");
        // Taken after signing in, so that whatever signing in writes is not counted against the
        // refused start.
        const std::string before = harness.config_bytes();
        app.start_backup(c.source);
        EXPECT_EQ(harness.dialogs->texts(), c.boxes) << c.what;
        EXPECT_EQ(harness.config_bytes(), before) << c.what;
        EXPECT_TRUE(harness.launcher->handles.empty()) << c.what;
        EXPECT_EQ(app.findChild<ui::RoundedButton*>("start_button")->text(), "Start Backup Now")
            << c.what;
    }
}

TEST(StartBackup, NotSignedInOpensTheLoginPageInstead) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\Data"}));
    BackupApp& app = harness.make();
    app.start_backup_now();
    // The sign-in check comes ahead of the start question: no box appears and nothing is launched.
    EXPECT_TRUE(harness.dialogs->boxes.empty());
    EXPECT_NE(app.login_page(), nullptr);
    EXPECT_TRUE(harness.launcher->handles.empty());
}

TEST(StartBackup, SomeSourcesOnTheMappedDriveWarnThenAskThenStart) {
    AppHarness harness;
    harness.map_storage_drive("Z");
    harness.write_config(config_with({"C:\\Data", "Z:\\Docs"}));
    BackupApp& app = harness.make();
    harness.sign_in();
    // One yes is enough for two boxes: the warning only informs, and the answer goes to the
    // question after it.
    harness.dialogs->answers = {true};
    app.start_backup_now();
    ASSERT_EQ(harness.dialogs->boxes.size(), 2U);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "warning");
    EXPECT_EQ(harness.dialogs->boxes[0].text, SOME_SOURCES_ON_STORAGE_MESSAGE);
    // The count in the question is of the whole list, so the source on the mapped drive is still
    // included in the 2.
    EXPECT_EQ(harness.dialogs->boxes[1].text,
              "Start backup now?\n\nSource items: 2\nDestination: Backups/PC");
    ASSERT_EQ(harness.launcher->handles.size(), 1U);
    EXPECT_EQ(app.findChild<ui::RoundedButton*>("start_button")->text(), "Backup Running");
    EXPECT_TRUE(app.findChild<ui::RoundedButton*>("start_button")->is_disabled());
    EXPECT_FALSE(app.findChild<ui::RoundedButton*>("stop_button")->is_disabled());
    EXPECT_EQ(label_text(app, "status_label"), "Starting backup...");
}

TEST(StartBackup, ARunStartedWhileTheQuestionIsOpenIsNotStartedTwice) {
    AppHarness harness;
    // The source is kept and the schedule is on, because otherwise the scheduled start made from
    // inside the question would be refused and the test would prove nothing.
    BackupConfig config = config_with({"C:\\Data"}, {"C:\\Data"});
    config.schedule = "Every hour";
    config.schedule_enabled = true;
    harness.write_config(config);
    BackupApp& app = harness.make();
    harness.sign_in();
    // While "Start backup now?" is open, the schedule's timer starts its run.
    harness.dialogs->while_open = [&app] { app.start_backup("schedule"); };
    harness.dialogs->answers = {true};
    app.start_backup_now();
    // The yes arrives when the scheduled run is already under way. The manual start must therefore
    // look for a running backup again after the question closes, or there would be two handles
    // here.
    EXPECT_EQ(harness.launcher->handles.size(), 1U);
    // The run that got in first keeps its source; the late yes must not relabel it as manual,
    // since the source decides what happens at the run's end.
    EXPECT_EQ(app.active_backup_source(), "schedule");
}

TEST(StartBackup, AnUnwritableConfigIsLoggedAndTheRunStillStarts) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\Data"}));
    BackupApp& app = harness.make();
    harness.sign_in();
    // The file's place becomes a folder: saving it must fail.
    std::filesystem::remove(harness.config_path());
    // The inner folder makes the one in the file's place non-empty, so a plain remove can't clear
    // it out of the way.
    std::filesystem::create_directories(harness.config_path() / "blocked");
    harness.dialogs->answers = {true};
    app.start_backup_now();
    // A backup is not given up because the settings could not be saved; the failure goes to the
    // log and the worker is launched all the same.
    EXPECT_EQ(harness.launcher->handles.size(), 1U);
    EXPECT_NE(app.findChild<QPlainTextEdit*>("log")->toPlainText().indexOf(
                  "Could not save settings before the backup"),
              -1);

    // Save Settings says so in a box and changes nothing else.
    harness.dialogs->boxes.clear();
    // Kept to show that a failed save doesn't put a message of success in the status line.
    const std::string status = app.variables().status->get();
    app.save_config();
    ASSERT_EQ(harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "error");
    EXPECT_EQ(app.variables().status->get(), status);

    // The end of the run still resets the buttons.
    app.events()->post(DoneEvent{1, 0, 0});
    // The end of a run stores its summary in the same config, which still can't be written at this
    // point. The buttons must be reset in spite of that, or no further backup could be started.
    harness.launcher->finish_all();
    harness.timers->fire("drain_events");
    EXPECT_EQ(app.findChild<ui::RoundedButton*>("start_button")->text(), "Start Backup Now");
    EXPECT_FALSE(app.findChild<ui::RoundedButton*>("start_button")->is_disabled());
    EXPECT_TRUE(app.findChild<ui::RoundedButton*>("stop_button")->is_disabled());
}

TEST(EventPump, PassesOf200ThenRearmAt50Or150) {
    AppHarness harness;
    BackupApp& app = harness.make();
    // 250 events take two passes, 200 and then 50. While events are left over the pump comes back
    // after 50, and once the queue is empty it returns to 150. The cap gives the window's thread a
    // turn between passes when many events arrive together.
    for (int i = 1; i <= 250; ++i) {
        app.events()->post(LogEvent{{"line " + std::to_string(i)}});
    }
    ASSERT_TRUE(harness.timers->fire("drain_events"));
    // An empty text document already has one block, so the first line has to fill that block
    // instead of adding another; otherwise the count would be 201.
    EXPECT_EQ(app.findChild<QPlainTextEdit*>("log")->document()->blockCount(), 200);
    EXPECT_EQ(harness.timers->pending_delay("drain_events"), 50);
    ASSERT_TRUE(harness.timers->fire("drain_events"));
    EXPECT_EQ(app.findChild<QPlainTextEdit*>("log")->document()->blockCount(), 250);
    EXPECT_EQ(harness.timers->pending_delay("drain_events"), 150);
    EXPECT_EQ(app.findChild<QPlainTextEdit*>("log")->document()->lastBlock().text(), "line 250");
}

TEST(EventPump, EventsOfManyLinesShowTheLast1200LinesInOrder) {
    AppHarness harness;
    BackupApp& app = harness.make();
    // A line from an earlier pass, so the trimming has to remove old text as well as part of the
    // new.
    app.events()->post(LogEvent{{"first"}});
    ASSERT_TRUE(harness.timers->fire("drain_events"));
    int next = 1;
    for (int event = 0; event < 3; ++event) {
        LogEvent lines;
        for (int i = 0; i < 700; ++i) {
            lines.lines.push_back("line " + std::to_string(next++));
        }
        app.events()->post(std::move(lines));
    }
    // One pass is enough, because the limit of a pass counts events and not the lines in them.
    ASSERT_TRUE(harness.timers->fire("drain_events"));
    QTextDocument* document = app.findChild<QPlainTextEdit*>("log")->document();
    ASSERT_EQ(document->blockCount(), 1200);
    EXPECT_EQ(document->firstBlock().text(), "line 901");
    EXPECT_EQ(document->findBlockByNumber(600).text(), "line 1501");
    EXPECT_EQ(document->lastBlock().text(), "line 2100");
}

TEST(EventPump, ProgressEvents) {
    AppHarness harness;
    BackupApp& app = harness.make();
    auto* overall = test::find_named<QProgressBar>(&app, "overall_progress");
    auto* file_bar = test::find_named<QProgressBar>(&app, "file_progress");
    // 50 of 200 is 25 percent and the bar shows 250, so the bars count in tenths of a percent. The
    // file event's 1536 of 3072 is half, which gives 500.
    app.events()->post(OverallEvent{50, 200, "Uploading 1 / 4"});
    app.events()->post(FileEvent{"C:\\Data\\big.bin", 1536, 3072});
    harness.timers->fire("drain_events");
    EXPECT_EQ(label_text(app, "status_label"), "Uploading 1 / 4");
    EXPECT_DOUBLE_EQ(app.variables().overall_progress->get(), 25.0);
    EXPECT_EQ(overall->value(), 250);
    // The label shows the file's name without its folder, and sizes are divided by 1024: 1536
    // becomes 1.5 KB.
    EXPECT_EQ(label_text(app, "file_label"), "big.bin: 1.5 KB / 3.0 KB");
    EXPECT_EQ(file_bar->value(), 500);
    // Total 0: the status changes, the overall bar keeps its value, the file bar goes to 0.
    app.events()->post(OverallEvent{7, 0, "Scanning..."});
    // A file of no bytes must not lead to a division by its total; its bar shows 0.
    app.events()->post(FileEvent{"/tmp/empty", 0, 0});
    harness.timers->fire("drain_events");
    EXPECT_EQ(label_text(app, "status_label"), "Scanning...");
    EXPECT_DOUBLE_EQ(app.variables().overall_progress->get(), 25.0);
    EXPECT_DOUBLE_EQ(app.variables().file_progress->get(), 0.0);
}

TEST(ActivityLog, KeepsTheNewest1200Lines) {
    AppHarness harness;
    BackupApp& app = harness.make();
    for (int i = 1; i <= 1199; ++i) {
        app.log_line("line " + std::to_string(i));
    }
    app.log_line("two\nlines");  // one entry, two lines
    EXPECT_EQ(app.findChild<QPlainTextEdit*>("log")->document()->blockCount(), 1200);
    EXPECT_EQ(app.findChild<QPlainTextEdit*>("log")->document()->firstBlock().text(), "line 2");
    EXPECT_EQ(app.findChild<QPlainTextEdit*>("log")->document()->lastBlock().text(), "lines");
    EXPECT_TRUE(app.findChild<QPlainTextEdit*>("log")->isReadOnly());
}

TEST(RunEnd, StoppedRunShowsTheStopText) {
    AppHarness harness;
    harness.write_config(config_with({"C:\\Data"}));
    BackupApp& app = harness.make();
    harness.sign_in();
    harness.dialogs->answers = {true};
    app.start_backup_now();
    app.stop_backup();
    // Stopping only sets the flag. The run goes on until its worker notices, which is why the
    // status speaks of waiting and the end is posted separately below.
    EXPECT_TRUE(app.stop_event()->is_set());
    EXPECT_EQ(label_text(app, "status_label"),
              "Stop requested. Waiting for current file request to finish...");
    // A stopped run reports its end as an error with a set text, so it takes the same path as a
    // failure and is stored with the error prefix.
    app.events()->post(ErrorEvent{BACKUP_STOPPED_MESSAGE});
    harness.launcher->finish_all();
    harness.timers->fire("drain_events");
    EXPECT_EQ(label_text(app, "status_label"), "Backup error: Backup stopped.");
    EXPECT_EQ(harness.saved_config().last_backup_summary, "error: Backup stopped.");
    EXPECT_EQ(harness.saved_config().last_backup_at, "2024-03-09T14:30:00");
    // The stored time uses the 24-hour clock and the label the 12-hour one: 14:30 becomes 2:30 PM.
    EXPECT_EQ(label_text(app, "last_backup_label"),
              "Last backup: 2024-03-09 2:30 PM (error: Backup stopped.)");
    // Server and file text is never read as markup.
    app.events()->post(ErrorEvent{"<b>Bad</b> gateway"});
    harness.timers->fire("drain_events");
    auto* status = test::find_named<QLabel>(&app, "status_label");
    // A QLabel left at its default format guesses whether its text is markup and would show this
    // one in bold, without its tags.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    EXPECT_EQ(status->text(), "Backup error: <b>Bad</b> gateway");
}

TEST(RunEnd, ACleanManualRunRemovesOnlyItsOwnFoundOneTimeSources) {
    AppHarness harness;
    // The second list holds the kept sources, so the other three are for one time only.
    harness.write_config(
        config_with({"C:\\Found", "C:\\Missing", "C:\\Kept", "C:\\Also"}, {"C:\\Kept"}));
    BackupApp& app = harness.make();
    harness.sign_in();
    harness.dialogs->answers = {true};
    app.start_backup_now();
    ASSERT_EQ(harness.launcher->handles.size(), 1U);
    // Added while the run goes on: not part of it.
    app.add_source_paths({"C:\\Later"}, "folder");
    // As the scan reports a source it passed over: the line and the event beside it.
    app.events()->post(LogEvent{{"Missing source skipped: C:\\Missing"}});
    app.events()->post(SourceSkippedEvent{"C:\\Missing", SourceSkipReason::missing});
    app.events()->post(DoneEvent{3, 0, 0});
    harness.launcher->finish_all();
    harness.timers->fire("drain_events");
    // Found and Also were in the run, were not passed over and are not kept, so these two go.
    // Missing stays because it was skipped and has not been backed up, Kept because it is kept,
    // and Later because it was added after the run had taken its list.
    EXPECT_EQ(app.source_paths_from_ui(),
              (std::vector<std::string>{"C:\\Missing", "C:\\Kept", "C:\\Later"}));
    EXPECT_NE(app.findChild<QPlainTextEdit*>("log")->toPlainText().indexOf(
                  "Removed 2 one-time source items after backup."),
              -1);
    // The shortened list is saved too, so the removed sources don't come back at the next start.
    EXPECT_EQ(harness.saved_config().folders, app.source_paths_from_ui());
    EXPECT_EQ(harness.saved_config().last_backup_summary, "uploaded 3; skipped 0; failed 0");
    EXPECT_EQ(label_text(app, "status_label"), "Backup complete. Uploaded 3; skipped 0; failed 0.");
}

TEST(RunEnd, FailuresOrAScheduledRunRemoveNothing) {
    // Each pass has a single reason to remove nothing: the manual run has one failed file, and the
    // scheduled run is clean but was not started by hand.
    for (const bool scheduled : {false, true}) {
        AppHarness harness;
        BackupConfig config = config_with({"C:\\One", "C:\\Kept"}, {"C:\\Kept"});
        config.schedule = "Every hour";
        config.schedule_enabled = true;
        harness.write_config(config);
        BackupApp& app = harness.make();
        harness.sign_in();
        harness.dialogs->answers = {true};
        app.start_backup(scheduled ? "schedule" : "manual");
        ASSERT_EQ(harness.launcher->handles.size(), 1U);
        app.events()->post(DoneEvent{1, 0, scheduled ? 0 : 1});
        harness.launcher->finish_all();
        harness.timers->fire("drain_events");
        // Both sources are still there, so C:\One, which is not kept, was left alone.
        EXPECT_EQ(app.source_paths_from_ui().size(), 2U) << scheduled;
    }
}

TEST(SignOut, ARunStartedWhileTheQuestionIsOpenIsAskedToStop) {
    AppHarness harness;
    BackupConfig config = config_with({"C:\\Data"}, {"C:\\Data"});
    config.schedule = "Every hour";
    config.schedule_enabled = true;
    harness.write_config(config);
    BackupApp& app = harness.make();
    harness.sign_in();
    // The scheduled run starts between the sign-out question and its answer, when any check made
    // before the question is out of date.
    harness.dialogs->while_open = [&app] { app.start_backup("schedule"); };
    harness.dialogs->answers = {true};
    app.sign_out();
    ASSERT_EQ(harness.launcher->handles.size(), 1U);
    // Signing out has to look for a running backup after the answer; otherwise this run would go
    // on for a user who has signed out.
    EXPECT_TRUE(app.stop_event()->is_set());
    EXPECT_FALSE(app.session_authenticated());
    const BackupConfig saved = harness.saved_config();
    EXPECT_EQ(saved.username, "");
    // The schedule goes off together with the login, while the choice to remember a login is kept
    // for the next sign-in.
    EXPECT_FALSE(saved.schedule_enabled);
    EXPECT_TRUE(saved.remember_login);
    // The page refuses while the run is stopping.
    EXPECT_EQ(harness.dialogs->boxes.back().text,
              "Stop the running backup before signing in as another user.");
    // The worker has not ended yet, as its handle was not finished, so the request to sign in is
    // turned down and no page is made.
    EXPECT_EQ(app.login_page(), nullptr);
}

}  // namespace
}  // namespace vexmoor

namespace vexmoor {
namespace {

// Closing with "minimise to tray" off while a run goes on: the program leaves at once, without a
// question; the run is asked to stop, and since it has not ended the process must end without
// teardown. The window can go first.
TEST(Leaving, ClosingWhileARunGoesOnLeavesWithoutAQuestion) {
    AppHarness harness;
    BackupConfig config = config_with({"C:\\Data"});
    config.minimize_to_tray = false;
    harness.write_config(config);
    BackupApp& app = harness.make();
    harness.sign_in();
    harness.dialogs->answers = {true};
    app.start_backup_now();
    ASSERT_EQ(harness.launcher->handles.size(), 1U);
    // The start question is already in the list, so the later check is against this count and not
    // against zero.
    const std::size_t boxes = harness.dialogs->boxes.size();
    // The test holds its own shared pointers to the flag and the channel, as a running worker
    // would, so both can still be used after the window is destroyed.
    const std::shared_ptr<StopEvent> stop = app.stop_event();
    const std::shared_ptr<WorkerEventChannel> events = app.events();
    ASSERT_FALSE(stop->is_set());
    app.show();

    app.close();
    EXPECT_TRUE(stop->is_set());
    EXPECT_TRUE(app.exiting());
    // Asked to stop is not the same as ended: the worker's handle is still open, so the background
    // work must not be reported as over.
    EXPECT_FALSE(app.background_ended());
    EXPECT_EQ(harness.dialogs->boxes.size(), boxes);

    // The window goes while the run still holds the channel and the stop flag.
    harness.app.reset();
    EXPECT_TRUE(stop->is_set());
    // Posting has to work with no window left to read the channel, because the worker may send its
    // last event late.
    events->post(ErrorEvent{"Backup stopped."});
    harness.launcher->finish_all();
}

TEST(NetworkDriveInventory, KeptFiveSecondsUnlessEmpty) {
    test::AppHarness harness;
    BackupApp& app = harness.make();
    // One lookup makes one console call, so the number of calls tells a fresh lookup from an
    // answer out of the cache.
    const auto net_use_calls = [&] { return harness.platform.console_calls.size(); };
    // Counted from here, since making the window may already have looked up the drives.
    const std::size_t start = net_use_calls();
    // Nothing mapped: an empty inventory is never served from the cache.
    app.get_network_drive_mappings();
    app.get_network_drive_mappings();
    EXPECT_EQ(net_use_calls(), start + 2);

    harness.map_storage_drive("Z");
    // This third lookup finds a drive, and its result is the first one to be kept.
    EXPECT_EQ(app.get_network_drive_mappings().size(), 1U);
    harness.clock->monotonic += 4.9;
    EXPECT_EQ(app.get_network_drive_mappings().size(), 1U);
    EXPECT_EQ(net_use_calls(), start + 3);
    // 4.9 + 0.2 = 5.1 seconds after the third lookup, so a fourth is made. The hit at 4.9 doesn't
    // renew the age: if it did, the entry would be only 0.2 seconds old and still be served.
    harness.clock->monotonic += 0.2;
    app.get_network_drive_mappings();
    EXPECT_EQ(net_use_calls(), start + 4);
}

}  // namespace
}  // namespace vexmoor

namespace vexmoor {
namespace {

TEST(CommandLine, StartMinimizedOnlyAsAWholeArgument) {
    // The argument has to match as a whole: a value after an equals sign or a trailing blank makes
    // it a different one. Its place among the arguments doesn't matter, as long as it comes after
    // the program name.
    const struct {
        std::vector<const char*> argv;
        bool expected;
    } cases[] = {
        {{"vexmoor-drive"}, false},
        {{"vexmoor-drive", "--start-minimized"}, true},
        {{"vexmoor-drive", "-x", "--start-minimized"}, true},
        {{"vexmoor-drive", "--start-minimized=1"}, false},
        {{"vexmoor-drive", "--start-minimized "}, false},
        {{"--start-minimized"}, false},  // the program name does not count
    };
    for (const auto& c : cases) {
        // The vector has no null pointer after its last entry, unlike the array passed to main, so
        // the function has to go by the count and not look for an end mark.
        EXPECT_EQ(start_minimized_requested_by(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.expected)
            << c.argv.back();
    }
}

}  // namespace
}  // namespace vexmoor
