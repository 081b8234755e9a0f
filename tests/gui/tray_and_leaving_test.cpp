// Window tests of the tray icon, the close request, the hidden start, start with Windows and
// leaving the program, with a tray the test controls and a platform that answers as Windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "app/desktop_integration.h"
#include "core/stop_event.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using test::AppHarness;
using test::config_with;

// The path is relative to a registry root, which the startup test passes separately as
// RegistryRoot::current_user.
const std::string RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Keeps the alpha value, unlike pixel(), which reports every colour as opaque. The picture test
// needs it to tell a transparent border from a black one.
QColor at(const QImage& image, int x, int y) {
    return image.pixelColor(x, y);
}

// A solid opaque picture of the given size, saved as PNG.
fs::path write_logo(const fs::path& dir, int width, int height) {
    // The size is part of the name, so several logos can lie in one folder without overwriting
    // each other: 128 by 64 gives 128x64.png.
    const fs::path file = dir / (std::to_string(width) + "x" + std::to_string(height) + ".png");
    QImage logo(width, height, QImage::Format_ARGB32);
    logo.fill(QColor(200, 30, 40));
    // A failed save is reported here. Otherwise it would show up only later, as a wrong colour in
    // a case that has nothing to do with missing logos.
    EXPECT_TRUE(logo.save(QString::fromStdString(file.string())));
    return file;
}

// Expects the logo to be scaled by the smallest of 1, 64/width and 64/height, then centred on a
// clear 64 x 64 picture. For 128 x 64 the factor is 0.5, giving 64 x 32, and (64 - 32) / 2 leaves
// 16 clear rows above, so the logo covers rows 16 to 47. Without a readable logo the whole square
// has the fill colour.
TEST(TrayPicture, LogoShrunkToFitAndCentredOrThePlainSquare) {
    // Must stand before the case table, whose initialisers write the logo files into this folder.
    testing::TempDir dir;
    const QColor red(200, 30, 40);
    const QColor clear(0, 0, 0, 0);
    const QColor fill(17, 28, 44, 255);
    const struct {
        const char* what;
        std::optional<fs::path> logo;
        // (x, y, colour) samples: inside the pasted logo, and just outside it.
        std::vector<std::tuple<int, int, QColor>> samples;
    } cases[] = {
        {"wide 128 x 64 becomes 64 x 32 at row 16",
         write_logo(dir.path(), 128, 64),
         {{0, 16, red}, {63, 47, red}, {0, 15, clear}, {63, 48, clear}}},
        {"tall 32 x 128 becomes 16 x 64 at column 24",
         write_logo(dir.path(), 32, 128),
         {{24, 0, red}, {39, 63, red}, {23, 0, clear}, {40, 63, clear}}},
        {"small 32 x 32 is not enlarged, at 16, 16",
         write_logo(dir.path(), 32, 32),
         {{16, 16, red}, {47, 47, red}, {15, 15, clear}, {48, 48, clear}}},
        {"missing logo", std::nullopt, {{0, 0, fill}, {32, 32, fill}, {63, 63, fill}}},
        {"logo file that is gone", dir.path() / "none.png", {{0, 0, fill}, {63, 63, fill}}},
        {"damaged logo",
         dir.write("bad.png", "\x89PNG\r\n\x1a\n not really"),
         {{0, 0, fill}, {63, 63, fill}}},
    };
    for (const auto& c : cases) {
        const QImage image = tray_icon_image(c.logo);
        // Checked before the samples are read, because pixelColor() gives an invalid colour for a
        // point outside the image. A wrong size ends the whole test, not just this case.
        ASSERT_EQ(image.size(), QSize(64, 64)) << c.what;
        EXPECT_TRUE(image.hasAlphaChannel()) << c.what;
        for (const auto& [x, y, colour] : c.samples) {
            EXPECT_EQ(at(image, x, y), colour) << c.what << " at " << x << "," << y;
        }
    }
}

// A displayed window together with the harness that owns it. The app pointer is borrowed from
// harness.app, so it dangles once a test resets that.
struct Shown {
    AppHarness harness;
    BackupApp* app = nullptr;

    explicit Shown(bool minimize_to_tray = true, bool tray_host = true) {
        BackupConfig config = config_with({"C:\\Data"});
        config.minimize_to_tray = minimize_to_tray;
        harness.write_config(config);
        // Set, like the configuration, before make() so that the window finds both in place from
        // its construction on.
        harness.tray->host = tray_host;
        app = &harness.make();
        app->show();
        // EXPECT rather than ASSERT, because googletest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app));
    }

    // Null before the tray has been given a menu and again after that menu is destroyed, since the
    // fake holds it in a QPointer. Also null for an unknown name, so check the result where
    // absence is possible.
    QAction* tray_action(const char* name) const {
        return harness.tray->menu ? harness.tray->menu->findChild<QAction*>(name) : nullptr;
    }
};

// One close request has three outcomes: hide when a tray may be used and is there, minimise when
// it is wanted but absent, and leave when the option is off. The last case has a tray host on
// purpose, to show that the option decides before the host does.
TEST(CloseRequest, HidesToTheTrayMinimisesWithoutOneOrLeaves) {
    const struct {
        const char* what;
        bool minimize_to_tray;
        bool tray_host;
        bool hidden;
        bool minimized;
        bool exiting;
        const char* status;
    } cases[] = {
        {"tray", true, true, true, false, false, "Vexmoor Drive is running in the tray."},
        {"no tray host", true, false, false, true, false, "Vexmoor Drive is minimized."},
        {"minimise to tray off", false, true, true, false, true, "Ready."},
    };
    for (const auto& c : cases) {
        Shown s(c.minimize_to_tray, c.tray_host);
        const std::shared_ptr<StopEvent> stop = s.app->stop_event();
        s.app->close();
        // Lets work that the close put into the event loop finish before the state is read.
        test::settle();
        EXPECT_EQ(s.app->isHidden(), c.hidden) << c.what;
        EXPECT_EQ(s.app->isMinimized(), c.minimized) << c.what;
        EXPECT_EQ(s.app->exiting(), c.exiting) << c.what;
        EXPECT_EQ(stop->is_set(), c.exiting) << c.what;
        // The flag turns true in the fake lock's destructor, so leaving has to drop the lock while
        // the window object still exists.
        EXPECT_EQ(*s.harness.lock_released, c.exiting) << c.what;
        EXPECT_EQ(s.app->variables().status->get(), c.status) << c.what;
        // Hidden alone does not imply an icon: in the last case the window is hidden because the
        // program is leaving, so true && !true expects no icon.
        EXPECT_EQ(s.harness.tray->shown, c.hidden && !c.exiting) << c.what;
    }
}

TEST(TrayIcon, OneIconWhoseMenuOpensTheWindowAgainAndLeaves) {
    Shown s;
    s.app->close();
    test::settle();
    ASSERT_TRUE(s.harness.tray->shown);
    EXPECT_EQ(s.harness.tray->tooltip, "Vexmoor Drive");
    EXPECT_EQ(s.harness.tray->image.size(), QSize(64, 64));
    ASSERT_NE(s.harness.tray->menu, nullptr);
    QStringList rows;
    for (QAction* action : s.harness.tray->menu->actions()) {
        rows << (action->isSeparator() ? "-" : action->text());
    }
    // The title row carries the version number, so this text has to change along with it.
    EXPECT_EQ(rows, QStringList({"Vexmoor Drive v1.1.34", "-", "Open Vexmoor Drive",
                                 "Exit Vexmoor Drive"}));
    EXPECT_FALSE(s.tray_action("tray_title_action")->isEnabled());
    EXPECT_EQ(s.harness.tray->menu->defaultAction(), nullptr);

    s.tray_action("tray_open_action")->trigger();
    EXPECT_TRUE(s.app->isHidden());  // handed to the window's loop, not run on the spot
    test::settle();
    EXPECT_TRUE(s.app->isVisible());
    EXPECT_TRUE(s.harness.tray->shown);  // the icon stays

    s.app->close();
    test::settle();
    EXPECT_TRUE(s.app->isHidden());
    // The fake counts every show() call, so a second close that set the icon up again would give 2
    // here.
    EXPECT_EQ(s.harness.tray->shows, 1);  // still the one icon

    s.tray_action("tray_exit_action")->trigger();
    test::settle();
    EXPECT_TRUE(s.app->exiting());
    EXPECT_FALSE(s.harness.tray->shown);
}

// The order is the point: the action is triggered first, which only queues the request, then the
// window is destroyed, and only then does the event loop run.
TEST(TrayIcon, AnActionArrivingAfterTheWindowIsGoneIsDropped) {
    Shown s;
    s.app->close();
    test::settle();
    QAction* open = s.tray_action("tray_open_action");
    ASSERT_NE(open, nullptr);
    open->trigger();
    // From here on s.app points to a destroyed window and must not be used.
    s.harness.app.reset();
    test::settle();  // nothing left to call: no crash
    // The QPointer has become null, which shows that the menu was destroyed with the window.
    EXPECT_EQ(s.harness.tray->menu, nullptr);
}

TEST(TrayIcon, ATrayHostThatGoesAwayBringsTheWindowBack) {
    Shown s;
    s.app->close();
    test::settle();
    ASSERT_TRUE(s.app->isHidden());
    // While the host stays, the watch only looks again.
    EXPECT_TRUE(s.harness.timers->fire("tray_watch"));
    EXPECT_TRUE(s.app->isHidden());
    // fire() marks the timer as done before running its action, so a pending one here must have
    // been armed anew by that action.
    EXPECT_EQ(s.harness.timers->pending_delay("tray_watch"), TRAY_WATCH_MS);

    s.harness.tray->host = false;
    EXPECT_TRUE(s.harness.timers->fire("tray_watch"));
    test::settle();
    EXPECT_TRUE(s.app->isVisible());
    EXPECT_EQ(s.app->variables().status->get(),
              "The notification area is gone; Vexmoor Drive is shown again.");
    // The fake clears this flag only in remove(), so the window has taken its icon away even
    // though the host was gone.
    EXPECT_FALSE(s.harness.tray->shown);

    // With no tray now, closing only minimises.
    s.app->close();
    test::settle();
    EXPECT_TRUE(s.app->isMinimized());
    EXPECT_FALSE(s.app->exiting());
}

// With a saved user and password the session counts as signed in without sign_in(). The start is
// then completed by a timer, which has to be fired before the window's state means anything.
TEST(HiddenStart, ShowsOnlyTheIconOrAMinimisedWindowWithoutATray) {
    for (const bool tray_host : {true, false}) {
        AppHarness harness;
        BackupConfig config = config_with({"C:\\Data"});
        config.start_minimized_on_startup = true;
        config.username = "ann";
        config.password = "pw";
        harness.write_config(config);
        harness.tray->host = tray_host;
        BackupApp& app = harness.make(true);
        EXPECT_TRUE(app.hidden_start());
        EXPECT_TRUE(app.session_authenticated());
        ASSERT_TRUE(harness.timers->fire("start_hidden_from_startup"));
        test::settle();
        EXPECT_EQ(harness.tray->shown, tray_host);
        // Qt counts a minimised window as visible, so without a tray both this check and the next
        // expect true.
        EXPECT_EQ(app.isVisible(), !tray_host);
        EXPECT_EQ(app.isMinimized(), !tray_host);
    }
    // Without the saved option the flag alone is an ordinary start.
    AppHarness harness;
    // No configuration was written for this harness, so the start option has its default value.
    BackupApp& app = harness.make(true);
    EXPECT_FALSE(app.hidden_start());
}

TEST(StartWithWindows, SyncWritesRemovesOrShowsTheSystemsReason) {
    AppHarness harness;
    harness.platform.executable = "C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe";
    BackupApp& app = harness.make();
    // Reads the registry anew at each call; nullopt means that the value is absent.
    const auto run_value = [&] {
        return harness.platform.registry_read_string(RegistryRoot::current_user, RUN_KEY,
                                                     "Vexmoor Drive");
    };

    app.variables().start_on_windows_startup->set(true);
    app.variables().start_minimized_on_startup->set(true);
    // The path contains spaces, so it has to be quoted, with the argument outside the quotes.
    EXPECT_EQ(app.startup_command(),
              "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\" --start-minimized");
    EXPECT_TRUE(app.sync_windows_startup(true));
    EXPECT_EQ(run_value(), app.startup_command());

    app.variables().start_on_windows_startup->set(false);
    EXPECT_TRUE(app.sync_windows_startup(true));
    EXPECT_EQ(run_value(), std::nullopt);
    EXPECT_TRUE(app.sync_windows_startup(true));  // already absent: no error

    harness.platform.registry_writes_fail = true;
    // The argument decides whether a failure is shown to the user: false only returns the result,
    // true also opens an error box. The single box counted below therefore comes from the second
    // call.
    EXPECT_FALSE(app.sync_windows_startup(false));
    EXPECT_TRUE(harness.dialogs->boxes.empty());
    EXPECT_FALSE(app.sync_windows_startup(true));
    ASSERT_EQ(harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(harness.dialogs->boxes[0].kind, "error");
    EXPECT_EQ(harness.dialogs->boxes[0].text,
              "Could not update Windows startup setting:\nAccess is denied.");

    // Elsewhere than Windows nothing is asked of the registry.
    harness.platform.windows = false;
    // The earlier steps changed the registry too, so the counter starts again from 0. Writes are
    // still set to fail, so success here also means that the failing path was not taken.
    harness.platform.registry_changes = 0;
    app.variables().start_on_windows_startup->set(true);
    EXPECT_TRUE(app.sync_windows_startup(true));
    EXPECT_EQ(harness.platform.registry_changes, 0);
}

// Leaves while a schedule is armed, a backup runs and the icon is shown, so that each of them has
// something to stop.
TEST(Leaving, StopsEverythingInOrderAndWaitsOnlyABoundedTime) {
    AppHarness harness;
    BackupConfig config = config_with({"C:\\Data"}, {"C:\\Data"});
    config.schedule = "Every hour";
    config.schedule_enabled = true;
    harness.write_config(config);
    BackupApp& app = harness.make();
    app.show();
    harness.sign_in();
    ASSERT_NE(harness.timers->pending_delay("check_scheduled_run"), -1);
    // Says Yes to a question asked while the backup starts; with no scripted answer the fake says
    // No.
    harness.dialogs->answers = {true};
    app.start_backup_now();
    // This worker stays alive until finish_all(), and its wait_for() returns false at once, so the
    // test sees a run that outlasts the wait without spending real time.
    ASSERT_EQ(harness.launcher->handles.size(), 1U);
    app.close();  // into the tray first: the icon exists
    test::settle();
    ASSERT_TRUE(harness.tray->shown);
    // The fake clears its shown flag before it throws, so the check for a removed icon still
    // holds.
    harness.tray->remove_fails = true;  // a tray that fails on the way out changes nothing

    // Own references to the stop flag and the channel, because both are used after leaving and the
    // channel even after the window is destroyed.
    const std::shared_ptr<StopEvent> stop = app.stop_event();
    const std::shared_ptr<WorkerEventChannel> events = app.events();
    app.exit_application();
    EXPECT_TRUE(app.exiting());
    EXPECT_TRUE(stop->is_set());
    // -1 means that no such timer is pending: leaving has cancelled the schedule check.
    EXPECT_EQ(harness.timers->pending_delay("check_scheduled_run"), -1);
    EXPECT_FALSE(harness.tray->shown);
    EXPECT_TRUE(*harness.lock_released);
    EXPECT_TRUE(app.isHidden());
    // The run did not end in time: the process must end without teardown.
    EXPECT_FALSE(app.background_ended());

    // A tray action or a sign-in answer after this changes nothing.
    app.call_from_tray([&] { app.show_window(); });
    test::settle();
    EXPECT_TRUE(app.isHidden());

    // The window can go first while the run still holds the channel and the stop flag.
    harness.app.reset();
    // Posts as the worker would, to a channel that no window reads any more.
    events->post(ErrorEvent{"Backup stopped."});
    harness.launcher->finish_all();
}

TEST(Leaving, WithNothingRunningTeardownIsSafe) {
    AppHarness harness;
    BackupApp& app = harness.make();
    app.exit_application();
    EXPECT_TRUE(app.background_ended());
    // The lock, timers and icon have already been let go by the first call, so a repeat must find
    // nothing to do and keep the same answer.
    app.exit_application();  // a second request changes nothing
    EXPECT_TRUE(app.background_ended());
}

}  // namespace
}  // namespace vexmoor
