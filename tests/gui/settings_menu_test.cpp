// Window tests of the Settings menu, the preferences dialog and the info dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/background_options.h"
#include "app/info_dialog.h"
#include "app/login_page.h"
#include "app/preferences_dialog.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::config_with;

// Drives a BackupApp window through its settings menu and checks the dialogs that the menu opens.
// Helpers reach the menu and its actions by object name, so the tests depend on those names. The
// preferences tests share a fixture that writes a config, signs in and opens the dialog; each test
// then edits boxes and ends with Save, Cancel or the close box. Outcomes are read from the dialog,
// the app's variables, the config file and the harness's registry. A dialog that should be gone is
// looked up after test::settle(), which comes after the click that closes it.
const std::string RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Turns separators into "-" so that order, grouping and texts compare as one list. The enabled
// check sits inside the loop, so a call made to compare texts also fails the test if a row is
// disabled.
QStringList menu_rows(BackupApp& app) {
    QStringList rows;
    for (QAction* action : test::find_named<QMenu>(&app, "settings_menu")->actions()) {
        rows << (action->isSeparator() ? "-" : action->text());
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    return rows;
}

// Looks the action up again on each call, so no pointer is held across a change of sign-in state.
// The name must belong to an action under the menu, because callers use the result without a null
// check.
QAction* row(BackupApp& app, const char* name) {
    return test::find_named<QMenu>(&app, "settings_menu")->findChild<QAction*>(name);
}

TEST(SettingsMenu, RowsFollowTheSignInState) {
    AppHarness harness;
    BackupApp& app = harness.make();
    // The rows that stay the same in both sign-in states; the expectations below put the varying
    // first row in front.
    const QStringList tail = {"-", "Preferences...",    "Info...", "Check for Updates...",
                              "-", "Exit Vexmoor Drive"};
    EXPECT_EQ(menu_rows(app), QStringList{"Sign in..."} + tail);
    harness.sign_in();
    EXPECT_EQ(menu_rows(app), QStringList{"Sign out"} + tail);

    // "Sign out" asks first; the row then reads "Sign in..." and opens a fresh login page.
    harness.dialogs->answers = {true};
    // The object name stays "sign_in_action" even while the row reads "Sign out", so the same
    // lookup serves both directions. The queued true answers the confirmation.
    row(app, "sign_in_action")->trigger();
    EXPECT_FALSE(app.session_authenticated());
    EXPECT_EQ(menu_rows(app), QStringList{"Sign in..."} + tail);
    // Kept for comparing addresses: after the second trigger the old page is not dereferenced, and
    // a different pointer shows that the page was replaced.
    LoginPage* first = app.login_page();
    row(app, "sign_in_action")->trigger();
    EXPECT_NE(app.login_page(), first);

    // The row starts the update check on its worker.
    row(app, "check_for_updates_action")->trigger();
    // Read straight after trigger(), with no event processing by the test in between, so the
    // starting text is seen before a result could come back through the event loop.
    EXPECT_EQ(app.variables().status->get(), "Checking for updates...");

    // Comes last, because the app is in its exiting state from here on.
    row(app, "exit_action")->trigger();
    EXPECT_TRUE(app.exiting());
}

// Holds a signed-in window with its preferences dialog open. Both pointers are borrowed: the app
// comes from the harness and the dialog is a child of the app. After a successful save or a
// cancel, once events have settled, the dialog is no longer found there and its pointer must not
// be used.
struct PreferencesFixture {
    AppHarness harness;
    BackupApp* app = nullptr;
    PreferencesDialog* dialog = nullptr;

    // The order matters: the config has to be on disk before make() builds the app from it, and
    // the window is shown before the dialog that is placed over it.
    PreferencesFixture() {
        BackupConfig config = config_with({"C:\\Data"});
        config.username = "ann";
        config.password = "pw";
        harness.write_config(config);
        app = &harness.make();
        app->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app));
        harness.sign_in();
        // Zeroed after start and sign-in, so that a later count of 0 means the dialog itself left
        // the registry alone.
        harness.platform.registry_changes = 0;
        row(*app, "preferences_action")->trigger();
        dialog = app->findChild<PreferencesDialog*>("preferences_dialog");
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor. The fixture is therefore still built when the dialog is missing.
        EXPECT_NE(dialog, nullptr);
    }

    // Gives nullopt when the value does not exist, which lets a test tell a removed entry from an
    // empty one.
    std::optional<std::string> run_value() {
        return harness.platform.registry_read_string(RegistryRoot::current_user, RUN_KEY,
                                                     "Vexmoor Drive");
    }
};

TEST(Preferences, OpensOnCopiesOfTheOptionsWindowModalOverTheWindow) {
    PreferencesFixture f;
    ASSERT_NE(f.dialog, nullptr);
    EXPECT_EQ(f.dialog->windowTitle(), "Vexmoor Drive Preferences");
    EXPECT_EQ(f.dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(f.dialog->isVisible());
    // Minimizing to the tray and remembering the login start on; both startup options start off.
    EXPECT_EQ(f.dialog->values(), (Preferences{true, false, false, true}));
    EXPECT_EQ(f.dialog->minimize_check->text(), "Minimize Vexmoor Drive to tray when closing");
    EXPECT_EQ(f.dialog->startup_check->text(), "Start Vexmoor Drive on Windows startup");
    EXPECT_EQ(f.dialog->startup_minimized_check->text(),
              "Start Vexmoor Drive minimized when launching on Windows startup");
    EXPECT_EQ(f.dialog->remember_check->text(),
              "Remember Vexmoor Storage username and password on this PC");
    // Start with Windows off: the box under it is greyed out.
    EXPECT_FALSE(f.dialog->startup_minimized_check->isEnabled());

    // Global position of the window's content area, without its frame. The dialog is centred on
    // it: a width of 400 over 1000 gives an offset of 300. A dialog wider than the window would
    // give a negative offset, which max() turns into 0, lining up the left edges.
    const QPoint origin = f.app->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(f.dialog->x(), origin.x() + std::max(0, (f.app->width() - f.dialog->width()) / 2));
    EXPECT_EQ(f.dialog->y(), origin.y() + std::max(0, (f.app->height() - f.dialog->height()) / 2));
    EXPECT_FALSE(f.dialog->sizeHint().isEmpty());
    EXPECT_EQ(f.dialog->minimumSize(), f.dialog->maximumSize());  // not resizable
}

TEST(Preferences, TheDependentBoxKeepsItsTickWhileGreyedOut) {
    PreferencesFixture f;
    QTest::mouseClick(f.dialog->startup_check, Qt::LeftButton);
    EXPECT_TRUE(f.dialog->startup_minimized_check->isEnabled());
    QTest::mouseClick(f.dialog->startup_minimized_check, Qt::LeftButton);
    // The second click on this box switches startup off again. The tick below had to be set before
    // that, since a disabled box ignores the mouse.
    QTest::mouseClick(f.dialog->startup_check, Qt::LeftButton);
    EXPECT_FALSE(f.dialog->startup_minimized_check->isEnabled());
    EXPECT_TRUE(f.dialog->startup_minimized_check->isChecked());

    // Saved as shown: "minimized" on while start with Windows is off; the Run value goes.
    f.dialog->save_button->click();
    const BackupConfig saved = f.harness.saved_config();
    EXPECT_FALSE(saved.start_on_windows_startup);
    EXPECT_TRUE(saved.start_minimized_on_startup);
    EXPECT_EQ(f.run_value(), std::nullopt);
}

TEST(Preferences, SaveWritesTheRunValueAndTheFourOptions) {
    PreferencesFixture f;
    // Changed after the dialog opened, so the expected Run value also shows that the path is taken
    // at save time.
    f.harness.platform.executable = "C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe";
    f.dialog->minimize_check->setChecked(false);
    f.dialog->startup_check->click();
    f.dialog->startup_minimized_check->setChecked(true);
    f.dialog->remember_check->setChecked(false);
    f.dialog->save_button->click();
    test::settle();

    // The path contains a space, so it is quoted as a whole, and the switch follows outside the
    // quotes because the minimized box is ticked.
    EXPECT_EQ(f.run_value(),
              "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\" --start-minimized");
    const BackupConfig saved = f.harness.saved_config();
    EXPECT_FALSE(saved.minimize_to_tray);
    EXPECT_TRUE(saved.start_on_windows_startup);
    EXPECT_TRUE(saved.start_minimized_on_startup);
    EXPECT_FALSE(saved.remember_login);
    // Remember off: no credentials in the file, but still signed in for this run.
    EXPECT_EQ(saved.username, "");
    EXPECT_EQ(saved.password, "");
    EXPECT_TRUE(f.app->session_authenticated());
    EXPECT_FALSE(f.app->variables().minimize_to_tray->get());
    EXPECT_EQ(f.app->variables().status->get(), "Preferences saved.");
    EXPECT_EQ(f.app->findChild<PreferencesDialog*>("preferences_dialog"), nullptr);
    // Success is told through the status line; a message box here would mean that a step of the
    // save had failed.
    EXPECT_TRUE(f.harness.dialogs->boxes.empty());
}

TEST(Preferences, CancelAndTheCloseBoxChangeNothing) {
    for (const bool close_box : {false, true}) {
        // Built inside the loop, so each way of closing starts from its own harness, config file
        // and dialog.
        PreferencesFixture f;
        // Raw bytes also reveal a rewrite that would parse to the same options.
        const std::string before = f.harness.config_bytes();
        f.dialog->minimize_check->setChecked(false);
        f.dialog->startup_check->click();
        f.dialog->remember_check->setChecked(false);
        if (close_box) {
            f.dialog->close();
        } else {
            f.dialog->cancel_button->click();
        }
        test::settle();
        EXPECT_EQ(f.app->findChild<PreferencesDialog*>("preferences_dialog"), nullptr);
        EXPECT_EQ(f.harness.config_bytes(), before);
        EXPECT_EQ(f.harness.platform.registry_changes, 0);
        EXPECT_TRUE(f.app->variables().minimize_to_tray->get());
        EXPECT_FALSE(f.app->variables().start_on_windows_startup->get());
        EXPECT_TRUE(f.app->variables().remember_login->get());
        // Still the text from signing in, so closing without saving does not touch the status line
        // either.
        EXPECT_EQ(f.app->variables().status->get(), "Signed in as ann.");
    }
}

TEST(Preferences, AnUnwritableSettingsFileIsReportedAndChangesNothing) {
    PreferencesFixture f;
    const std::string before = f.harness.config_bytes();
    // The file's place becomes a folder: writing it must fail.
    std::filesystem::remove(f.harness.config_path());
    // The inner folder keeps the directory from being empty, so it can neither be deleted like an
    // empty one nor replaced by a file.
    std::filesystem::create_directories(f.harness.config_path() / "blocked");
    f.dialog->remember_check->setChecked(false);
    f.dialog->startup_check->click();
    // Both edits are relative to the current options, so they differ from them whatever the
    // starting values are: a limit of 0 becomes 2.5.
    f.dialog->notify_check->setChecked(!f.app->background_options().notify_on_failure());
    f.dialog->upload_limit_spin->setValue(f.app->background_options().upload_limit_mbps() + 2.5);
    const bool notify_before = f.app->background_options().notify_on_failure();
    const double limit_before = f.app->background_options().upload_limit_mbps();
    f.dialog->save_button->click();
    test::settle();

    ASSERT_EQ(f.harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(f.harness.dialogs->boxes[0].kind, "error");
    EXPECT_TRUE(f.harness.dialogs->boxes[0].text.starts_with(
        "Could not save settings to " + f.harness.config_path().string() + ".\n\n"))
        << f.harness.dialogs->boxes[0].text;
    EXPECT_TRUE(f.dialog->isVisible());
    EXPECT_NE(f.app->variables().status->get(), "Preferences saved.");
    // Nothing was saved: the window keeps the options it had, the Run value is untouched.
    EXPECT_TRUE(f.app->variables().remember_login->get());
    EXPECT_FALSE(f.app->variables().start_on_windows_startup->get());
    EXPECT_EQ(f.harness.platform.registry_changes, 0);
    // The remember box is unticked, so a save that went through would have cleared this password.
    EXPECT_EQ(f.app->config_data().password, "pw");
    EXPECT_EQ(f.app->background_options().notify_on_failure(), notify_before);
    EXPECT_EQ(f.app->background_options().upload_limit_mbps(), limit_before);

    // Once the file can be written again, the same dialog saves.
    std::filesystem::remove_all(f.harness.config_path());
    f.dialog->save_button->click();
    test::settle();
    EXPECT_EQ(f.app->variables().status->get(), "Preferences saved.");
    // The box was left unticked in the open dialog, so the retry applies the earlier edit without
    // it being made again.
    EXPECT_EQ(f.harness.saved_config().password, "");
    EXPECT_NE(f.harness.config_bytes(), before);
}

TEST(Preferences, ARefusedRunValueKeepsTheDialogOpenWithTheSystemsReason) {
    PreferencesFixture f;
    // Only the registry fails here. The file is written before the registry: in the test above a
    // failed file write leaves the registry untouched, while here the new options are already in
    // the file when the Run value is refused.
    f.harness.platform.registry_writes_fail = true;
    f.dialog->startup_check->click();
    f.dialog->save_button->click();
    test::settle();
    ASSERT_EQ(f.harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(f.harness.dialogs->boxes[0].kind, "error");
    EXPECT_EQ(f.harness.dialogs->boxes[0].text,
              "Could not update Windows startup setting:\nAccess is denied.");
    EXPECT_TRUE(f.dialog->isVisible());
    // The options stay changed in the window and in config.json.
    EXPECT_TRUE(f.app->variables().start_on_windows_startup->get());
    EXPECT_TRUE(f.harness.saved_config().start_on_windows_startup);
    EXPECT_NE(f.app->variables().status->get(), "Preferences saved.");
}

TEST(Info, RowsNameTheAppItsVersionAndTheStorageService) {
    AppHarness harness;
    // Set before make(), so the app is built with this address. The "storage" row below shows its
    // host part alone.
    harness.storage_url = "https://storage.vexmoor.example";
    BackupApp& app = harness.make();
    app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app));
    row(app, "info_action")->trigger();
    auto* dialog = app.findChild<InfoDialog*>("info_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Vexmoor Drive Info");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // The key builds the object names of both labels: "storage" leads to "info_storage_name" and
    // "info_storage_value".
    const struct {
        const char* key;
        const char* name;
        const char* value;
    } rows[] = {
        {"app", "App", "Vexmoor Drive"},
        {"version", "Version", "1.1.34"},
        {"storage", "Storage", "storage.vexmoor.example"},
        {"storage_url", "Storage URL", "https://storage.vexmoor.example"},
    };
    for (const auto& r : rows) {
        const QString key = QString::fromLatin1(r.key);
        auto* name = test::find_named<QLabel>(dialog, "info_" + key + "_name");
        auto* value = test::find_named<QLabel>(dialog, "info_" + key + "_value");
        ASSERT_TRUE(name && value);
        EXPECT_EQ(name->text(), r.name);
        EXPECT_EQ(value->text(), r.value);
        // With QLabel's default format, text that looks like markup would be rendered as such;
        // plain text shows the value literally.
        EXPECT_EQ(value->textFormat(), Qt::PlainText);
    }
    test::find_named<QPushButton>(dialog, "info_close_button")->click();
    test::settle();
    EXPECT_EQ(app.findChild<InfoDialog*>("info_dialog"), nullptr);
}

}  // namespace
}  // namespace vexmoor
