// The window's added background features: the exclusions dialog, the two added preferences with
// the shared upload budget, and the tray messages of a run's end through the scripted tray.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <fstream>

#include "app/background_options.h"
#include "app/exclusions_dialog.h"
#include "app/preferences_dialog.h"
#include "engine/upload_budget.h"
#include "gui/support/app_harness.h"
#include "gui/support/gui_test_support.h"
#include "ui/rounded_button.h"
#include "ui/scroll_page.h"

namespace vexmoor {
namespace {

using test::AppHarness;
using test::config_with;

// Builds a signed-in window on top of a scripted harness. The config is written before the window
// is made, because the window reads its settings when it is constructed, and signing in comes
// last. Tests then act through widgets found by name and read the result from the saved config,
// the recorded boxes or the scripted tray.
struct Window {
    AppHarness harness;
    BackupApp* app = nullptr;

    explicit Window(const std::function<void(BackupConfig&)>& change = nullptr) {
        // The same item is a source and a kept source: a scheduled run is refused unless at least
        // one source is kept.
        BackupConfig config = config_with({"C:\\Data"}, {"C:\\Data"});
        config.username = "ann";
        config.password = "pw";
        config.schedule = "Every hour";
        config.schedule_enabled = true;
        // The change comes after the defaults, so a test can override them, and before the write,
        // so the window sees it. An empty std::function tests false and is skipped.
        if (change) {
            change(config);
        }
        harness.write_config(config);
        // The harness owns the window; this pointer is valid only as long as the harness keeps it.
        app = &harness.make();
        app->show();
        // EXPECT rather than ASSERT, because an ASSERT returns from the function and can't be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app));
        harness.sign_in();
    }

    // Returns null when no dialog was opened. Invoking the button comes back while the dialog is
    // still open, so the caller can work on it straight away.
    ExclusionsDialog* open_exclusions() const {
        auto* button = test::find_named<ui::RoundedButton>(app, "exclusions_button");
        button->invoke();
        return app->findChild<ExclusionsDialog*>("exclusions_dialog");
    }

    // A run started by `source` that ends with `final_event`.
    void run_ending(const std::string& source, WorkerEventPayload final_event) {
        // A manual run asks before it starts, so one yes is made ready for it.
        harness.dialogs->answers = {true};
        app->start_backup(source);
        // Exactly one handle proves that this run started. A test that makes several runs in one
        // window must therefore clear the handles between them. A failure here leaves this helper,
        // not the calling test.
        ASSERT_EQ(harness.launcher->handles.size(), 1U);
        // The final event is queued first, then the worker is ended, and then the pump runs once,
        // so that single pass finds both the event and an ended run.
        app->events()->post(std::move(final_event));
        harness.launcher->finish_all();
        harness.timers->fire("drain_events");
    }
};

TEST(Exclusions, ButtonUnderSaveSettingsOpensAWindowModalEditorOfThePatterns) {
    Window w([](BackupConfig& c) { c.exclusion_patterns = {"*.tmp", "node_modules/"}; });
    auto* save_settings = test::find_named<ui::RoundedButton>(w.app, "save_settings_button");
    auto* button = test::find_named<ui::RoundedButton>(w.app, "exclusions_button");
    EXPECT_EQ(button->accessibleName(), "Exclusions...");
    // Both buttons need the same parent for the next check to mean anything, since geometry() is
    // relative to the parent.
    EXPECT_EQ(button->parentWidget(), save_settings->parentWidget());
    EXPECT_GT(button->geometry().top(), save_settings->geometry().bottom());
    EXPECT_EQ(button->width(), save_settings->width());

    ExclusionsDialog* dialog = w.open_exclusions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Vexmoor Drive Exclusions");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Equal minimum and maximum sizes mean that the dialog can't be resized.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    auto* editor = test::find_named<QPlainTextEdit>(dialog, "exclusions_editor");
    // One pattern to a line, with a line break after the last one too.
    EXPECT_EQ(editor->toPlainText(), "*.tmp\nnode_modules/\n");
    EXPECT_EQ(editor->accessibleName(), "Exclusion patterns");
    EXPECT_FALSE(test::find_named<QLabel>(dialog, "exclusions_note")->text().isEmpty());
    for (const char* name : {"exclusions_save_button", "exclusions_cancel_button"}) {
        EXPECT_FALSE(test::find_named<QPushButton>(dialog, name)->accessibleName().isEmpty());
    }
}

TEST(Exclusions, SaveStoresTheCheckedLinesAndCancelKeepsEverything) {
    Window w;
    // Raw bytes are kept rather than parsed fields, so a cancel that rewrote the file in another
    // form would show as well.
    const std::string before = w.harness.config_bytes();
    ExclusionsDialog* dialog = w.open_exclusions();
    ASSERT_NE(dialog, nullptr);
    // The same text is saved further down, so it is the cancel that drops it here and not a fault
    // in the text.
    test::find_named<QPlainTextEdit>(dialog, "exclusions_editor")
        ->setPlainText("  *.iso \n\nVideos/Raw/\n");
    test::find_named<QPushButton>(dialog, "exclusions_cancel_button")->click();
    // Pending events run first, so the closed dialog is out of the way before the next one is
    // looked up under the same name.
    test::settle();
    EXPECT_EQ(w.harness.config_bytes(), before);
    EXPECT_TRUE(w.app->background_options().exclusion_patterns().empty());

    dialog = w.open_exclusions();
    // Blanks round a pattern are cut off and empty lines are dropped, so these three lines store
    // two patterns, in the order typed.
    test::find_named<QPlainTextEdit>(dialog, "exclusions_editor")
        ->setPlainText("  *.iso \n\nVideos/Raw/\n");
    test::find_named<QPushButton>(dialog, "exclusions_save_button")->click();
    test::settle();
    // The dialog is gone from the window's children, not merely hidden.
    EXPECT_EQ(w.app->findChild<ExclusionsDialog*>("exclusions_dialog"), nullptr);
    EXPECT_EQ(w.harness.saved_config().exclusion_patterns,
              (std::vector<std::string>{"*.iso", "Videos/Raw/"}));
    EXPECT_EQ(w.app->variables().status->get(), "Exclusions saved.");
    EXPECT_TRUE(w.harness.dialogs->boxes.empty());
    // The other settings went along as the window shows them.
    EXPECT_EQ(w.harness.saved_config().folders, std::vector<std::string>{"C:\\Data"});
}

TEST(Exclusions, AnUnusablePatternIsNamedInABoxAndNothingIsSaved) {
    Window w([](BackupConfig& c) { c.exclusion_patterns = {"*.tmp"}; });
    const std::string before = w.harness.config_bytes();
    ExclusionsDialog* dialog = w.open_exclusions();
    ASSERT_NE(dialog, nullptr);
    // Only the middle line is unusable, yet it holds back the whole text: node_modules/ is fine by
    // itself and is not saved either.
    test::find_named<QPlainTextEdit>(dialog, "exclusions_editor")
        ->setPlainText("*.tmp\nC:\\Windows\\\nnode_modules/\n");
    test::find_named<QPushButton>(dialog, "exclusions_save_button")->click();
    test::settle();
    ASSERT_EQ(w.harness.dialogs->boxes.size(), 1U);
    EXPECT_EQ(w.harness.dialogs->boxes[0].kind, "error");
    EXPECT_EQ(w.harness.dialogs->boxes[0].text,
              "This exclusion pattern can't be used:\nC:\\Windows\\\n\nThe pattern must be a path "
              "below a source item, not an absolute path.\n\nNothing was saved.");
    // The dialog stays open with the text, so the pattern can be corrected.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(w.harness.config_bytes(), before);
    EXPECT_EQ(w.app->background_options().exclusion_patterns(), std::vector<std::string>{"*.tmp"});
}

TEST(Preferences, TheTwoAddedOptionsFollowTheFourAndTheLimitReachesTheBudgetAtOnce) {
    Window w;
    // Held from before the save, so the later comparison can tell a budget whose rate was changed
    // from one that was replaced.
    const std::shared_ptr<UploadBudget> budget = w.app->background_options().upload_budget();
    EXPECT_EQ(budget->rate(), 0);
    test::find_named<QAction>(w.app, "preferences_action")->trigger();
    auto* dialog = w.app->findChild<PreferencesDialog*>("preferences_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->notify_check->text(), "Notify me when a backup fails");
    EXPECT_TRUE(dialog->notify_check->isChecked());
    // The value 0.0 stands for an unlimited upload and is shown in words instead of as a number.
    EXPECT_EQ(dialog->upload_limit_spin->value(), 0.0);
    EXPECT_EQ(dialog->upload_limit_spin->text(), "no limit");
    EXPECT_GT(dialog->notify_check->geometry().top(), dialog->remember_check->geometry().bottom());

    dialog->notify_check->setChecked(false);
    dialog->upload_limit_spin->setValue(2.5);
    dialog->save_button->click();
    test::settle();
    const BackupConfig saved = w.harness.saved_config();
    EXPECT_FALSE(saved.notify_on_failure);
    EXPECT_EQ(saved.upload_limit_mbps, 2.5);
    // The one budget every run draws on has the new rate now, a run under way included.
    EXPECT_EQ(w.app->background_options().upload_budget(), budget);
    // 2.5 x 1024 x 1024 = 2621440.
    EXPECT_EQ(budget->rate(), 2621440);
    EXPECT_EQ(w.app->variables().status->get(), "Preferences saved.");
}

TEST(AddedSettings, UnusableOnesAreNamedOnceInTheLogAndTheRestOfTheFileStands) {
    AppHarness harness;
    // Written by hand because the values have to be unusable. The temporary stream closes at the
    // end of the statement, so the file is complete before the window reads it.
    std::ofstream(harness.config_path())
        << R"({"username": "ann", "source_items": ["C:\\Data"], "upload_limit_mbps": -5,)"
        << R"( "exclusion_patterns": ["*.tmp", "C:\\Windows"]})";
    BackupApp& app = harness.make();
    const QString log = test::find_named<QPlainTextEdit>(&app, "log")->toPlainText();
    // Two settings are unusable, but the heading appears once and both names follow it.
    EXPECT_EQ(log.count("Settings in config.json left at their defaults:"), 1) << log.toStdString();
    EXPECT_NE(log.indexOf("upload_limit_mbps"), -1);
    EXPECT_NE(log.indexOf("exclusion_patterns"), -1);
    EXPECT_EQ(app.source_paths_from_ui(), std::vector<std::string>{"C:\\Data"});
    EXPECT_EQ(app.variables().username->get(), "ann");
    // One bad pattern drops the whole list, the usable *.tmp included.
    EXPECT_TRUE(app.background_options().exclusion_patterns().empty());
    EXPECT_EQ(app.background_options().upload_limit_mbps(), 0.0);
    // The next save writes the defaults in place of what could not be used.
    app.save_config();
    // For these two settings the default is stored by leaving the key out, so the names must be
    // absent from the file.
    EXPECT_EQ(harness.config_bytes().find("upload_limit_mbps"), std::string::npos);
    EXPECT_EQ(harness.config_bytes().find("exclusion_patterns"), std::string::npos);
}

TEST(RunEndMessages, FailuresOfScheduledRunsAndEveryEndWhileHidden) {
    struct Case {
        const char* name;
        const char* source;
        bool hidden;
        bool notify;
        WorkerEventPayload end;
        const char* text;  // nullptr: no message
    };
    // With the window shown, a message comes for a scheduled run that failed, but not for a clean
    // one or a manual one. While it is hidden, even a clean manual run gets one. With the option
    // off, a failure stays silent even while hidden. DoneEvent holds uploaded, skipped and failed
    // in that order, so {2, 1, 1} counts as a failure.
    const Case cases[] = {
        {"scheduled error, window shown", "schedule", false, true,
         ErrorEvent{"Could not reach the storage service."},
         "Backup error: Could not reach the storage service."},
        {"scheduled failures, window shown", "schedule", false, true, DoneEvent{2, 1, 1},
         "Backup complete. Uploaded 2; skipped 1; failed 1."},
        {"scheduled clean, window shown", "schedule", false, true, DoneEvent{2, 1, 0}, nullptr},
        {"scheduled error, option off", "schedule", true, false, ErrorEvent{"Login failed."},
         nullptr},
        {"manual failures, window shown", "manual", false, true, DoneEvent{0, 0, 3}, nullptr},
        {"manual clean, hidden", "manual", true, true, DoneEvent{4, 0, 0},
         "Backup complete. Uploaded 4; skipped 0; failed 0."},
    };
    for (const Case& c : cases) {
        // Each case gets its own window and tray, so messages don't add up from case to case. The
        // captured reference is used only while the constructor runs.
        Window w([&c](BackupConfig& cfg) { cfg.notify_on_failure = c.notify; });
        // The icon comes with the first hide and stays when the window is shown again.
        w.app->close();
        test::settle();
        ASSERT_TRUE(w.harness.tray->shown) << c.name;
        if (!c.hidden) {
            w.app->show_window();
        }
        w.run_ending(c.source, c.end);
        if (c.text == nullptr) {
            EXPECT_TRUE(w.harness.tray->messages.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(w.harness.tray->messages.size(), 1U) << c.name;
        EXPECT_EQ(w.harness.tray->messages[0].title, "Vexmoor Drive") << c.name;
        EXPECT_EQ(w.harness.tray->messages[0].text, c.text) << c.name;
    }
}

TEST(RunEndMessages, ALiveBackupFailingAgainAndAgainIsToldOnce) {
    Window w;
    w.app->close();
    test::settle();
    for (int run = 0; run < 3; ++run) {
        w.run_ending("schedule", ErrorEvent{"Login failed."});
        // run_ending expects exactly one handle, so the ended run's handle has to go before the
        // next start.
        w.harness.launcher->handles.clear();
    }
    ASSERT_EQ(w.harness.tray->messages.size(), 1U);
    // A clean end makes the same failure news again: one message for the first three runs, one for
    // this run and one for the next failure make three.
    w.run_ending("schedule", DoneEvent{1, 0, 0});
    w.harness.launcher->handles.clear();
    w.run_ending("schedule", ErrorEvent{"Login failed."});
    EXPECT_EQ(w.harness.tray->messages.size(), 3U);  // the clean run's, then the failure anew
}

TEST(RunEndMessages, ChoosingOneShowsTheWindowAtTheActivityLog) {
    Window w;
    w.app->close();
    test::settle();
    ASSERT_TRUE(w.app->isHidden());
    w.run_ending("schedule", ErrorEvent{"Login failed."});
    ASSERT_EQ(w.harness.tray->messages.size(), 1U);
    EXPECT_TRUE(w.harness.tray->messages[0].failure);
    auto* scroll_page = test::find_named<ui::ScrollPage>(w.app, "main_page");
    auto* log = test::find_named<QPlainTextEdit>(w.app, "log");
    // The page is put at its top first, so that a log in view afterwards is the work of the click.
    scroll_page->verticalScrollBar()->setValue(0);
    w.harness.tray->click_message();
    test::settle();
    EXPECT_FALSE(w.app->isHidden());
    // hasFocus() also needs the window to be active, which a test desktop may not grant;
    // focusWidget() names the widget that would have the focus then.
    EXPECT_TRUE(log->hasFocus() || w.app->focusWidget() == log);
    // In the viewport's coordinates a top of at least 0 and a bottom no lower than its height mean
    // that the whole log is in view.
    const QPoint log_top = log->mapTo(scroll_page->viewport(), QPoint(0, 0));
    EXPECT_GE(log_top.y(), 0);
    EXPECT_LE(log_top.y() + log->height(), scroll_page->viewport()->height());
}

TEST(RunEndMessages, WithoutANotificationAreaNothingIsShownAndTheRunEndsAsEver) {
    for (const bool host : {false, true}) {
        Window w;
        // The tray is set up before the close, because the icon is first wanted when the window
        // hides.
        w.harness.tray->host = host;
        w.harness.tray->messages_supported = false;  // with a host: an area without messages
        w.app->close();
        test::settle();
        w.run_ending("schedule", ErrorEvent{"Login failed."});
        EXPECT_TRUE(w.harness.tray->messages.empty());
        // The run's end still reaches the status line and the start button when the tray can't
        // tell of it.
        EXPECT_EQ(w.app->variables().status->get(), "Backup error: Login failed.");
        EXPECT_TRUE(test::find_named<ui::RoundedButton>(w.app, "start_button")->isEnabled());
    }
}

}  // namespace
}  // namespace vexmoor
