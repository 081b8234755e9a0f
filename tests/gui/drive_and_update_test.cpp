// The header's drive and storage buttons and "Check for Updates..." in the window, over a
// scripted platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "app/drive_controller.h"
#include "app/update_checker.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"

namespace vexmoor {
namespace {

using test::AppHarness;

// The tests press the header's buttons and the update menu item of a BackupApp built by
// AppHarness, then read back button texts, the status line, the recorded boxes and what the fake
// platform was asked to do. Without real_launcher a started worker waits in launcher->bodies until
// the test calls it, which lets a test stage a hang or an overlap. With real_launcher the flow
// runs by itself and the test waits for its result in QTest::qWaitFor. Timers are fired by name
// instead of by waiting. Platform answers and dialog answers have to be scripted before the step
// that uses them.
QAction* menu_action(BackupApp& app, const char* name) {
    return app.findChild<QAction*>(name);
}

TEST(StorageButtons, OffWindowsTheDriveButtonSaysSoAndTheStoragePageOpens) {
    AppHarness harness;
    // Off Windows the press has to end at the error box: launcher->bodies stays empty, so not even
    // the lookup of a mapped letter starts.
    harness.platform.windows = false;
    BackupApp& app = harness.make();
    // The refresh of the button's text hangs on a named timer. If it could not be fired, the text
    // read next would say nothing about the refresh.
    ASSERT_TRUE(harness.timers->fire("refresh_drive_button"));
    EXPECT_EQ(app.findChild<ui::RoundedButton*>("drive_button")->text(), "Mount Vexmoor Drive");

    app.findChild<ui::RoundedButton*>("drive_button")->invoke();
    // An ASSERT, because the next lines index boxes[0], and reading past the end would be
    // undefined behaviour instead of a failed test.
    ASSERT_EQ(harness.dialogs->boxes.size(), 1u);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "error");
    EXPECT_EQ(harness.dialogs->boxes[0].text, "Drive mapping is only available on Windows.");
    EXPECT_TRUE(harness.launcher->bodies.empty());

    app.findChild<ui::RoundedButton*>("storage_button")->invoke();
    EXPECT_EQ(harness.platform.opened_urls, std::vector<std::string>{harness.storage_url});
    EXPECT_EQ(app.variables().status->get(), "Opened Vexmoor Storage in browser.");

    // A browser that does not start is reported, not announced as opened.
    app.variables().status->set("Ready.");
    // The status was set back to "Ready." first, so that a wrong second announcement would show.
    // The text left by the successful opening would have hidden it.
    harness.platform.open_url_error = "No browser is set up.";
    app.findChild<ui::RoundedButton*>("storage_button")->invoke();
    EXPECT_EQ(app.variables().status->get(), "Ready.");
    // Boxes add up over the whole test: the first is still the drive button's error, so the
    // browser's warning is boxes[1].
    ASSERT_EQ(harness.dialogs->boxes.size(), 2u);
    EXPECT_EQ(harness.dialogs->boxes[1].kind, "warning");
    EXPECT_EQ(harness.dialogs->boxes[1].text,
              "Vexmoor Storage could not be opened in the browser:\n" + harness.storage_url +
                  "\n\nNo browser is set up.");
}

// `net use` answers that these letters map the harness's storage.
void list_storage_drives(AppHarness& harness, const std::vector<std::string>& letters) {
    // One row per letter, in the order given; no letters give empty output, still with exit code
    // 0.
    std::string listing;
    for (const auto& letter : letters)
        listing += "OK           " + letter + ":        \\\\127.0.0.1@SSL@9\\dav  Web Client\r\n";
    // The arguments are the command line, its exit code and its output; an optional fourth is the
    // error text.
    harness.platform.script_command("net use", 0, listing);
}

TEST(StorageButtons, MappedDriveOpensInExplorer) {
    AppHarness harness;
    harness.real_launcher = true;
    list_storage_drives(harness, {"M", "E"});
    BackupApp& app = harness.make();
    ASSERT_TRUE(harness.timers->fire("refresh_drive_button"));
    // qWaitFor keeps handling events while it waits. A blocking wait on this thread would keep the
    // lookup's answer from ever reaching the button.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return app.findChild<ui::RoundedButton*>("drive_button")->text() ==
                   "Open Vexmoor Drive";
        },
        10000));
    // The listing names M before E and the controller holds E, so it does not simply take the
    // first row.
    EXPECT_EQ(app.drive_controller().mounted_drive_letter(), "E");

    app.findChild<ui::RoundedButton*>("drive_button")->invoke();
    EXPECT_TRUE(app.findChild<ui::RoundedButton*>("drive_button")
                    ->is_disabled());  // while the flow looks for the letter
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.drive_controller().busy(); }, 10000));
    EXPECT_EQ(harness.platform.explorer_paths, std::vector<std::string>{"E:\\"});
    EXPECT_EQ(app.variables().status->get(), "Opened E:\\ Vexmoor Drive");
    EXPECT_FALSE(app.findChild<ui::RoundedButton*>("drive_button")->is_disabled());
    EXPECT_TRUE(harness.dialogs->boxes.empty());
}

TEST(StorageButtons, MappingAsksOnTheWindowsThreadAndEndsWithTheDriveOpen) {
    AppHarness harness;
    harness.real_launcher = true;
    testing::FakePlatform& windows = harness.platform;
    // The PC has only C in use, no network drives and no subst letters; the mapping is expected to
    // land on A.
    windows.existing_drive_roots = {"C"};
    windows.script_command("net use", 0, "There are no entries in the list.\r\n");
    windows.script_command("cmd /c subst", 0, "");
    windows.script_command("cmd /c dir A:\\", 0, "listing");
    // Two successive answers to the same query: the service is stopped at first and running when
    // asked again, as if the approved start had worked in between.
    windows.console_sequences["sc query WebClient"] = {
        {ConsoleResult{0, "STATE : 1 STOPPED", ""}, false, false},
        {ConsoleResult{0, "STATE : 4 RUNNING", ""}, false, false}};
    // System error 5 is Windows' "access denied": the plain start of the service fails for lack of
    // rights, which is what brings up the question about administrator approval.
    windows.script_command("net start WebClient", 2, "", "System error 5 has occurred.");
    // The outer shell starts a second one with RunAs, and -Wait holds it until that one ends, so
    // the next service query comes after the start. The text must follow the command the program
    // builds; a change there needs the same change here.
    windows.script_command(
        std::string("powershell.exe -NoProfile -ExecutionPolicy Bypass -Command ") +
            "$ErrorActionPreference='Stop';$argsList=@('-NoProfile','-ExecutionPolicy','Bypass',"
            "'-WindowStyle','Hidden','-Command','Set-Service -Name WebClient -StartupType "
            "Automatic; Start-Service -Name WebClient');Start-Process -FilePath 'powershell.exe' "
            "-ArgumentList $argsList -Verb RunAs -WindowStyle Hidden -Wait",
        0, "");
    // Keeps the fake consistent after a mapping: the letter's root now exists, and "net use" lists
    // it in place of the empty answer scripted above. Without this a later lookup would still find
    // no mapped drive.
    windows.on_mapped = [&windows](const testing::FakePlatform::DriveMapping& mapping) {
        windows.existing_drive_roots.insert(mapping.letter);
        windows.script_command("net use", 0,
                               "OK           " + mapping.letter + ":        " +
                                   mapping.remote_name + "  Web Client Network\r\n");
    };
    // The one answer is Yes to the approval question; the information box at the end needs none.
    harness.dialogs->answers = {true};
    BackupApp& app = harness.make();
    // The blanks around the name must be gone when the drive is mapped. The password holds text
    // that would read as further arguments if it were put on a command line.
    harness.sign_in("  ann ", "secret /delete *");

    app.findChild<ui::RoundedButton*>("drive_button")->invoke();
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.dialogs->boxes.size() == 2; }, 30000));
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "question");
    EXPECT_NE(harness.dialogs->boxes[0].text.find("administrator approval"), std::string::npos);
    EXPECT_EQ(harness.dialogs->boxes[1].kind, "information");
    EXPECT_EQ(harness.dialogs->boxes[1].text,
              "Mounted A:\\ as Vexmoor Drive.\nOpened Vexmoor Drive in File Explorer.");
    EXPECT_EQ(app.variables().status->get(), "Mounted A:\\ to Vexmoor Storage");
    EXPECT_EQ(app.findChild<ui::RoundedButton*>("drive_button")->text(), "Open Vexmoor Drive");
    EXPECT_FALSE(app.findChild<ui::RoundedButton*>("drive_button")->is_disabled());
    ASSERT_EQ(windows.mapped_drives.size(), 1u);
    EXPECT_EQ(windows.mapped_drives[0].user_name, "ann");
    // Searching for the first word alone also finds a password that was split or quoted on its way
    // into a command.
    for (const std::string& line : windows.command_lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(StorageButtons, AFlowThatHangsGivesTheButtonBackAtItsDeadline) {
    AppHarness harness;
    harness.platform.script_command("net use", 0, "There are no entries in the list.\r\n");
    BackupApp& app = harness.make();
    harness.sign_in();
    auto* drive_button = test::find_named<ui::RoundedButton>(&app, "drive_button");
    ASSERT_NE(drive_button, nullptr);
    drive_button->invoke();
    // The lookup of the mapped letter hangs: its worker is never told to end.
    ASSERT_EQ(harness.launcher->bodies.size(), 1u);
    EXPECT_TRUE(drive_button->is_disabled());
    // The deadline is armed by the press itself, before the worker has done anything.
    EXPECT_EQ(harness.timers->pending_delay("drive_flow_deadline"),
              DriveController::FLOW_DEADLINE_MS);

    // Firing the timer stands for the full wait. The flow must end without its worker: no longer
    // busy, button enabled, one error box.
    ASSERT_TRUE(harness.timers->fire("drive_flow_deadline"));
    EXPECT_FALSE(drive_button->is_disabled());
    EXPECT_FALSE(app.drive_controller().busy());
    ASSERT_EQ(harness.dialogs->boxes.size(), 1u);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "error");
    // The message names the step the flow was in when time ran out, here still the first, since
    // the lookup never answered.
    EXPECT_EQ(harness.dialogs->boxes[0].text,
              "Could not mount Vexmoor Drive:\nWindows did not answer within 5 minutes at this "
              "step: Opening Vexmoor Drive in File Explorer...");

    // The call comes back at last: its answer starts no mapping and shows nothing.
    const std::size_t started = harness.launcher->bodies.size();
    // The late answer is produced by running the held body now. settle() then lets it reach the
    // window; without that the checks would pass before it had arrived.
    harness.launcher->bodies[0]();
    test::settle();
    EXPECT_EQ(harness.launcher->bodies.size(), started);
    EXPECT_EQ(harness.dialogs->boxes.size(), 1u);
    EXPECT_FALSE(drive_button->is_disabled());
}

// The WebClient service asks for approval (the deadline waits meanwhile); the answer No ends the
// flow with an error box and without a status of its own.
void script_webclient_that_needs_approval(testing::FakePlatform& windows) {
    windows.script_command("net use", 0, "There are no entries in the list.\r\n");
    windows.script_command("cmd /c subst", 0, "");
    // One fixed answer, unlike the two-step sequence in the mapping test: here the service stays
    // stopped.
    windows.script_command("sc query WebClient", 0, "STATE : 1 STOPPED");
    windows.script_command("net start WebClient", 2, "", "System error 5 has occurred.");
}

TEST(StorageButtons, TheFlowPutsBackTheStatusLineOnlyIfNobodyChangedItMeanwhile) {
    // With false nobody writes, so "Ready." has to come back. With true the hook writes "Uploading
    // 3 / 9" in mid-flow, and that newer text has to stay.
    for (const bool backup_writes_meanwhile : {false, true}) {
        AppHarness harness;
        harness.real_launcher = true;
        script_webclient_that_needs_approval(harness.platform);
        BackupApp& app = harness.make();
        harness.sign_in();
        app.variables().status->set("Ready.");
        bool deadline_waited = false;
        harness.dialogs->while_open = [&] {
            // pending_delay gives -1 for a timer that is not armed, so the time a user takes to
            // answer does not count against the deadline.
            deadline_waited = harness.timers->pending_delay("drive_flow_deadline") == -1;
            if (backup_writes_meanwhile)
                app.variables().status->set("Uploading 3 / 9");
        };
        test::find_named<ui::RoundedButton>(&app, "drive_button")->invoke();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.drive_controller().busy(); }, 30000));
        ASSERT_EQ(harness.dialogs->boxes.size(), 2u);
        EXPECT_EQ(harness.dialogs->boxes[0].kind, "question");
        EXPECT_EQ(harness.dialogs->boxes[1].kind, "error");
        EXPECT_TRUE(deadline_waited);
        // The deadline must also be gone after the flow, or it would later fire for a flow that
        // has ended.
        EXPECT_EQ(harness.timers->pending_delay("drive_flow_deadline"), -1);
        EXPECT_EQ(app.variables().status->get(),
                  backup_writes_meanwhile ? "Uploading 3 / 9" : "Ready.");
    }
}

TEST(UpdateCheck, ASecondRequestWhileOneRunsStartsNothing) {
    AppHarness harness;
    BackupApp& app = harness.make();
    QAction* check = menu_action(app, "check_for_updates_action");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), "Check for Updates...");
    check->trigger();
    EXPECT_EQ(app.variables().status->get(), "Checking for updates...");
    EXPECT_TRUE(app.update_checker().check_inflight());
    check->trigger();
    EXPECT_EQ(app.variables().status->get(), "Update check already running.");
    // Two requests, one worker: the second only changed the status line.
    ASSERT_EQ(harness.launcher->bodies.size(), 1u);
    // The start-up check comes 3.5 s after start.
    EXPECT_EQ(harness.timers->pending_delay("check_for_updates"), 3500);

    // Nothing listens at the update address: the failure comes back, and the check is over.
    harness.launcher->bodies[0]();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.update_checker().check_inflight(); }, 30000));
    EXPECT_EQ(app.variables().status->get(), "Update check failed.");
    ASSERT_EQ(harness.dialogs->boxes.size(), 1u);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "error");
    // rfind with position 0 matches only at the start. The rest of the text is the network error,
    // which can differ between machines.
    EXPECT_EQ(harness.dialogs->boxes[0].text.rfind("Could not check for updates:\n", 0), 0u);
}

TEST(UpdateCheck, BrowserThatDoesNotStartIsReportedWithTheAddress) {
    AppHarness harness;
    harness.platform.open_url_error = "No browser is set up.";
    harness.dialogs->answers = {true};
    BackupApp& app = harness.make();
    const UpdateInfo info{"9.0", "Vexmoor-Drive-9.0-x64.zip", "https://h.example/d?x=1", "s"};
    // The result is handed in directly, as if a check had found 9.0, so no worker or request is
    // involved. The Yes scripted above accepts the question.
    app.update_checker().on_update_check_done(info, false, std::nullopt);
    ASSERT_EQ(harness.dialogs->boxes.size(), 2u);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "question");
    EXPECT_EQ(harness.dialogs->boxes[1].kind, "warning");
    EXPECT_EQ(harness.dialogs->boxes[1].text,
              "The browser could not be started to open the download page:\n"
              "https://h.example/d?x=1\n\nNo browser is set up.");
    // The attempt is recorded although it failed, and the address arrives with its query part
    // intact.
    EXPECT_EQ(harness.platform.opened_urls, std::vector<std::string>{"https://h.example/d?x=1"});
}

}  // namespace
}  // namespace vexmoor
