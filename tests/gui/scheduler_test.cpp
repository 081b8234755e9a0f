// The scheduler in the window: starting and stopping a schedule, refusals, pickers, "Manual
// only", runs due while the PC slept, and live backup over a real folder. The clock, the timers,
// the boxes and the worker launcher are fakes; the live scanner walks a real temporary folder.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/backup_app.h"
#include "app/source_list_model.h"
#include "core/schedule_plan.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Both clocks stand still until a test calls advance, so each time-based result below can be
// worked out exactly from the start time.
class FakeClock : public Clock {
  public:
    LocalDateTime local_now() override { return local_date_time(now); }
    system_clock::time_point system_now() override { return now; }
    double monotonic_seconds() override { return monotonic; }
    // Moves wall time and monotonic time by the same step, so code reading either one sees the
    // same elapsed time. It fires no timer: a test advances the clock first and then calls
    // FakeTimers::fire.
    void advance(system_clock::duration step) {
        now += step;
        monotonic += duration<double>(step).count();
    }

    system_clock::time_point now = sys_days{2024y / 3 / 13} + 9h;  // Wednesday 10:00 in Berlin
    double monotonic = 5000.0;
};

// Holds armed timers instead of running them. A test can read what is armed, with its name and
// delay, and fires a timer by name; the delay is recorded but never waited for.
class FakeTimers : public Timers {
  public:
    struct Pending {
        int delay_ms;
        std::string name;
        std::function<void()> action;
    };
    Id single_shot(int delay_ms, const std::string& name, std::function<void()> action) override {
        // Ids start at 1 and are never reused, so a late cancel of a timer that has already fired
        // erases nothing and cannot hit a newer one.
        pending[++last_] = {delay_ms, name, std::move(action)};
        return last_;
    }
    void cancel(Id id) override { pending.erase(id); }

    // The pointers lead into the map's own entries. They survive new timers being armed, but one
    // dangles as soon as its timer is cancelled or fired, so fetch the list again after either.
    std::vector<Pending*> named(const std::string& name) {
        std::vector<Pending*> found;
        for (auto& [id, timer] : pending)
            if (timer.name == name)
                found.push_back(&timer);
        return found;
    }
    // The schedule's own timers (the event pump and start-up timers are left out).
    std::vector<Pending*> schedule_timers() {
        auto found = named("schedule_next_run");
        for (auto* timer : named("check_scheduled_run"))
            found.push_back(timer);
        return found;
    }
    // Runs the first timer of that name in id order, which is the one armed earliest, whatever its
    // delay. Returns false when none is armed, so a test can assert that the timer existed.
    bool fire(const std::string& name) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (it->second.name == name) {
                // The action is moved out and its entry erased before the call, because the action
                // may arm or cancel timers itself. This way it finds its own timer already gone,
                // as with a real single shot, and the loop never touches the iterator again.
                auto action = std::move(it->second.action);
                pending.erase(it);
                action();
                return true;
            }
        }
        return false;
    }

    std::map<Id, Pending> pending;

  private:
    Id last_ = 0;
};

// Answers at once, so no test blocks on a box. Every message goes to one list whatever its kind,
// questions are answered yes, and both pickers act as if the user chose nothing.
class FakeDialogs : public Dialogs {
  public:
    void information(QWidget*, const std::string& text) override { shown.push_back(text); }
    void warning(QWidget*, const std::string& text) override { shown.push_back(text); }
    void error(QWidget*, const std::string& text) override { shown.push_back(text); }
    bool ask_yes_no(QWidget*, const std::string& text) override {
        shown.push_back(text);
        return true;
    }
    std::vector<std::string> pick_files(QWidget*, const std::string&) override { return {}; }
    std::optional<std::string> pick_folder(QWidget*, const std::string&) override { return {}; }

    std::vector<std::string> shown;
};

// Counts the runs started; a run "goes on" until the test ends it.
class FakeLauncher : public WorkerLauncher {
  public:
    // The run is alive until the test clears the flag. wait_for gives its answer immediately
    // instead of waiting, so a run still going on looks like a timeout.
    struct Handle : WorkerHandle {
        bool running = true;
        bool alive() const override { return running; }
        bool wait_for(milliseconds) override { return !running; }
    };
    // The worker function is dropped and never runs, so no backup work happens and no events come
    // from it. The test has to post the closing event itself, which end_run does.
    std::shared_ptr<WorkerHandle> start(std::function<void()>) override {
        last = std::make_shared<Handle>();
        ++started;
        return last;
    }
    std::shared_ptr<Handle> last;
    int started = 0;
};

class SchedulerWindow : public ::testing::Test {
  protected:
    // Next-run texts are local times; the shared test main makes the QApplication.
    static void SetUpTestSuite() {
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }

    // Builds the window on fakes, with its config and state files in the temporary folder, so each
    // test starts from fresh settings. The kept folder gets its file before it is added as a
    // source.
    void SetUp() override {
        AppSeams seams;
        seams.environment.config_path = dir / "config.json";
        seams.environment.state_path = dir / "backup_state.sqlite3";
        seams.environment.storage_url = "https://127.0.0.1:9";
        seams.dialogs = dialogs;
        seams.clock = clock;
        seams.timers = timers;
        seams.launcher = launcher;
        app = std::make_unique<BackupApp>(false, seams);
        kept = dir / "kept";
        dir.write("kept/report.txt", "draft");
        app->insert_source_item(kept.string(), true);
    }

    // The live scanner may still be walking the temporary folder when a test ends, so it is given
    // time to finish before the fixture is torn down. The check covers a SetUp that failed before
    // the window was made.
    void TearDown() override {
        if (app)
            app->live_scanner().wait_until_idle(10s);
    }

    void sign_in() { app->finish_login("alice", "secret", true); }

    // Reads the file again on each call, so it shows what was really written to disk, unlike
    // config_data(), which is the window's own copy.
    BackupConfig saved() const { return BackupConfig::load(dir / "config.json"); }

    QAbstractButton* schedule_button() const {
        return app->findChild<QAbstractButton*>("schedule_button");
    }

    // A missing log widget gives an empty text, so a search in it fails the expectation instead of
    // crashing the test.
    std::string log_text() const {
        auto* log = app->findChild<QPlainTextEdit*>("log");
        return log ? log->toPlainText().toStdString() : std::string();
    }

    // Lets the live scan finish and the event pump hand its result over.
    void settle_scan() {
        // The wait has to come before the drain: the result reaches the window through the event
        // queue, and draining too early would leave it there for a later step.
        ASSERT_TRUE(app->live_scanner().wait_until_idle(10s));
        app->drain_events();
    }

    // One 20 s live tick and its scan.
    std::string live_tick() {
        // Time moves before the timer fires, so the tick sees 20 s gone since the last one. The
        // returned text is the state after the scan's result has been handled, not while scanning.
        clock->advance(20s);
        EXPECT_TRUE(timers->fire("schedule_next_run"));
        settle_scan();
        return app->variables().next_run->get();
    }

    // Ends the run going on, cleanly or with a failure.
    void end_run(bool clean) {
        ASSERT_TRUE(launcher->last);
        // The handle must be dead before the event is handled, so that the window sees a finished
        // worker when it reacts to the end of the run.
        launcher->last->running = false;
        if (clean) {
            app->events()->post(DoneEvent{1, 0, 0});
        } else {
            app->events()->post(ErrorEvent{"Could not reach the storage service."});
        }
        app->drain_events();
    }

    // Members are destroyed in reverse order, so the window, declared last, goes first, while the
    // fakes and the temporary folder still exist.
    testing::TempDir dir;
    std::filesystem::path kept;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::unique_ptr<BackupApp> app;
};

TEST_F(SchedulerWindow, StartAndStopADailySchedule) {
    sign_in();
    app->variables().schedule->set("Daily");
    ASSERT_NE(schedule_button(), nullptr);
    EXPECT_EQ(schedule_button()->text().toStdString(), "Start Schedule");
    EXPECT_TRUE(schedule_button()->isEnabled());
    // isHidden reports whether the widget itself was hidden, so the check does not depend on the
    // window being on screen.
    EXPECT_FALSE(app->findChild<QFrame*>("schedule_timing_frame")->isHidden());
    EXPECT_TRUE(app->findChild<QComboBox*>("schedule_day_combo")->isHidden());

    QTest::mouseClick(schedule_button(), Qt::LeftButton);
    EXPECT_NE(log_text().find("Schedule started: Daily at 2:00 AM."), std::string::npos);
    EXPECT_EQ(app->variables().next_run->get(), "Next backup: 2024-03-14 2:00 AM");
    EXPECT_EQ(schedule_button()->text().toStdString(), "Stop Schedule");
    EXPECT_TRUE(saved().schedule_enabled);
    EXPECT_EQ(saved().schedule, "Daily");
    // One timer, and it only wakes the minute check: 16 hours away is checked after a minute.
    auto armed = timers->schedule_timers();
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_EQ(armed[0]->name, "check_scheduled_run");
    EXPECT_EQ(armed[0]->delay_ms, 60000);
    EXPECT_EQ(launcher->started, 0);

    QTest::mouseClick(schedule_button(), Qt::LeftButton);
    EXPECT_NE(log_text().find("Schedule stopped."), std::string::npos);
    EXPECT_EQ(app->variables().next_run->get(), "Schedule idle.");
    EXPECT_EQ(schedule_button()->text().toStdString(), "Start Schedule");
    EXPECT_FALSE(saved().schedule_enabled);
    EXPECT_TRUE(timers->schedule_timers().empty());
}

TEST_F(SchedulerWindow, RefusesToStartWithoutAScheduleAKeptSourceOrASignIn) {
    sign_in();
    // Called directly, since the button is disabled under "Manual only" and a click on it would do
    // nothing.
    app->toggle_schedule();  // "Manual only"
    EXPECT_EQ(dialogs->shown.back(), "Choose a schedule before starting it.");
    EXPECT_FALSE(schedule_button()->isEnabled());
    EXPECT_FALSE(app->variables().schedule_enabled->get());

    app->variables().schedule->set("Every hour");
    qobject_cast<SourceListModel*>(app->findChild<QTreeView*>("folder_list")->model())
        ->replace_rows({});
    app->toggle_schedule();
    EXPECT_EQ(dialogs->shown.back(),
              "Check Keep on at least one source item before starting a schedule.");
    EXPECT_FALSE(app->variables().schedule_enabled->get());

    // Puts the kept source back, so that being signed out is the only reason left for the refusal.
    app->insert_source_item(kept.string(), true);
    app->show_login_page(true);  // signed out, the credentials still typed
    app->toggle_schedule();
    EXPECT_FALSE(app->variables().schedule_enabled->get());
    EXPECT_FALSE(saved().schedule_enabled);
    EXPECT_TRUE(timers->schedule_timers().empty());
    EXPECT_EQ(launcher->started, 0);
}

TEST_F(SchedulerWindow, ManualOnlyLeavesNothingArmedWhateverReArmsLater) {
    sign_in();
    app->variables().schedule->set("Every 15 minutes");
    app->toggle_schedule();
    EXPECT_EQ(app->variables().next_run->get(), "Next backup: 2024-03-13 10:15 AM");

    app->variables().schedule->set("Manual only");
    EXPECT_EQ(app->variables().next_run->get(), "Schedule idle.");
    EXPECT_FALSE(schedule_button()->isEnabled());
    EXPECT_TRUE(timers->schedule_timers().empty());
    // The saved settings still say "Every 15 minutes", enabled; a change of the source list
    // re-arms from them, and must arm nothing.
    EXPECT_TRUE(app->config_data().schedule_enabled);
    app->source_items_changed();
    app->schedule_next_run();
    EXPECT_TRUE(timers->schedule_timers().empty());
    EXPECT_EQ(app->variables().next_run->get(), "Schedule idle.");
    clock->advance(2h);
    EXPECT_EQ(launcher->started, 0);
}

// Picks an entry of a combo box as the user would.
void choose(QComboBox* combo, const char* text) {
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the user,
    // so the helper emits it by hand.
    emit combo->activated(index);
}

TEST_F(SchedulerWindow, ATimeChangeIsSavedAndReArmedOnlyWhileTheScheduleRuns) {
    sign_in();
    app->variables().schedule->set("Weekly");
    auto* hour = app->findChild<QComboBox*>("schedule_hour_combo");
    auto* day = app->findChild<QComboBox*>("schedule_day_combo");
    ASSERT_NE(hour, nullptr);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->count(), 7);
    EXPECT_TRUE(day->isEnabled());

    // Off: the pickers change the window, not config.json.
    const auto before = saved();
    choose(hour, "7");
    EXPECT_EQ(app->schedule_time_from_ui(), "07:00");
    EXPECT_EQ(saved(), before);
    EXPECT_TRUE(timers->schedule_timers().empty());

    app->toggle_schedule();
    // The day has not been touched yet: 18 March 2024 is a Monday, the next one after Wednesday
    // the 13th. Choosing Thursday and 9 below brings the run forward to the 14th.
    EXPECT_EQ(app->variables().next_run->get(), "Next backup: 2024-03-18 7:00 AM");
    choose(day, "Thursday");
    choose(hour, "9");
    EXPECT_EQ(saved().schedule_day, "Thursday");
    EXPECT_EQ(saved().schedule_time, "09:00");
    EXPECT_EQ(app->variables().next_run->get(), "Next backup: 2024-03-14 9:00 AM");
    // Two picker changes re-armed the schedule twice, yet one timer is left, so each re-arm must
    // replace the earlier timer.
    EXPECT_EQ(timers->schedule_timers().size(), 1u);
}

TEST_F(SchedulerWindow, ALiveResultArrivingAfterManualOnlyIsIgnored) {
    sign_in();
    app->variables().schedule->set("Instant / live");
    app->toggle_schedule();
    settle_scan();
    dir.write("kept/new.txt", "new");
    EXPECT_EQ(live_tick(), "Live backup: changes detected.");
    // Two ticks' worth of time: the one-change test below sees its run start this long after the
    // change was detected, so a result wrongly accepted here could start one too.
    clock->advance(40s);
    ASSERT_TRUE(timers->fire("schedule_next_run"));  // a scan is under way...
    app->variables().schedule->set("Manual only");   // ...when live backup is switched off
    settle_scan();
    EXPECT_EQ(app->variables().next_run->get(), "Schedule idle.");
    EXPECT_EQ(launcher->started, 0);
    EXPECT_TRUE(timers->schedule_timers().empty());
}

TEST_F(SchedulerWindow, APickerPausesTheScheduleAndClosingItReArms) {
    sign_in();
    app->variables().schedule->set("Every hour");
    app->toggle_schedule();
    ASSERT_EQ(timers->schedule_timers().size(), 1u);
    app->set_source_picker_active(true);
    EXPECT_TRUE(timers->schedule_timers().empty());
    app->set_source_picker_active(false);
    app->source_items_changed();
    EXPECT_EQ(timers->schedule_timers().size(), 1u);
}

TEST_F(SchedulerWindow, ARunDueWhileThePcSleptStartsAtTheNextCheck) {
    sign_in();
    app->variables().schedule->set("Every 15 minutes");
    app->toggle_schedule();
    // Ten minutes pass: the check finds the run not yet due and looks again.
    clock->advance(10min);
    ASSERT_TRUE(timers->fire("check_scheduled_run"));
    EXPECT_EQ(launcher->started, 0);
    ASSERT_EQ(timers->schedule_timers().size(), 1u);
    // The PC sleeps for three hours; the first check after waking starts the run.
    clock->advance(3h);
    ASSERT_TRUE(timers->fire("check_scheduled_run"));
    // Twelve quarter-hour slots, 10:15 to 13:00, went by during the sleep, but they lead to a
    // single run.
    EXPECT_EQ(launcher->started, 1);
    EXPECT_EQ(app->active_backup_source(), "schedule");
    EXPECT_TRUE(timers->schedule_timers().empty());  // nothing until the run ends
    end_run(true);
    EXPECT_EQ(timers->schedule_timers().size(), 1u);
    // Counted afresh from 13:10, when the run started and ended on the fake clock: 13:10 + 15
    // minutes = 13:25. The old series from 10:15 would have given 13:15.
    EXPECT_EQ(app->variables().next_run->get(), "Next backup: 2024-03-13 1:25 PM");
}

TEST_F(SchedulerWindow, LiveBackupStartsExactlyOneRunForOneChange) {
    sign_in();
    app->variables().schedule->set("Instant / live");
    app->toggle_schedule();
    EXPECT_EQ(app->variables().next_run->get(), "Live backup: scanning for changes.");
    settle_scan();
    // The first scan only sets the baseline: the file already in the folder does not count as a
    // change.
    EXPECT_EQ(app->variables().next_run->get(), "Live backup watching for changes.");
    EXPECT_EQ(live_tick(), "Live backup watching for changes.");

    // The new text is also longer than "draft", 13 characters against 5, so the change shows in
    // the file's size and does not hang on its time stamp alone.
    dir.write("kept/report.txt", "final version");
    EXPECT_EQ(live_tick(), "Live backup: changes detected.");
    // The second scan finds nothing newer than the change already seen. The run starts only on the
    // third tick, 40 s after detection.
    EXPECT_EQ(live_tick(), "Live backup watching for changes.");
    EXPECT_EQ(live_tick(), "Live backup: starting.");
    EXPECT_EQ(launcher->started, 1);
    EXPECT_EQ(live_tick(), "Live backup: waiting for current run.");
    end_run(true);
    settle_scan();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(live_tick(), "Live backup watching for changes.");
    // Five more ticks, 100 s, start nothing, so the clean run has settled the change.
    EXPECT_EQ(launcher->started, 1);
}

TEST_F(SchedulerWindow, AfterAStoppedRunLaterChangesStillStartARun) {
    sign_in();
    app->variables().schedule->set("Instant / live");
    app->toggle_schedule();
    settle_scan();
    // A run is stopped by the user; the stop flag stays set until the next run starts.
    app->stop_backup();
    dir.write("kept/new.txt", "new");
    EXPECT_EQ(live_tick(), "Live backup: changes detected.");
    live_tick();
    EXPECT_EQ(live_tick(), "Live backup: starting.");
    EXPECT_EQ(launcher->started, 1);
}

TEST_F(SchedulerWindow, ALiveRunThatFailsIsTriedAgainLater) {
    sign_in();
    app->variables().schedule->set("Instant / live");
    app->toggle_schedule();
    settle_scan();
    dir.write("kept/new.txt", "new");
    live_tick();
    live_tick();
    ASSERT_EQ(live_tick(), "Live backup: starting.");
    end_run(false);
    settle_scan();
    // Unlike after a clean run, the change is still pending, so a retry needs no new edit in the
    // folder.
    EXPECT_EQ(app->variables().next_run->get(), "Live backup: changes detected.");

    int ticks = 0;
    // The limit of 30 ticks, ten minutes of fake time, ends the loop if no retry ever comes.
    while (launcher->started < 2 && ticks < 30) {
        live_tick();
        ++ticks;
    }
    EXPECT_EQ(launcher->started, 2);
    // 15 ticks of 20 s make 300 s. The clock does not move in end_run or settle_scan, so the count
    // starts at the moment of failure.
    EXPECT_EQ(ticks, 15);  // the first scan five minutes after the failed run
}

}  // namespace
}  // namespace vexmoor
