// Schedule controls, the scheduler and live backup: the window's side. What to arm, which text
// to show and how live backup steps are decided in core/schedule_plan and core/live_backup_state;
// here they meet the variables, the controls, the timers and the scanner.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <exception>

#include "app/backup_app.h"
#include "app/bindings.h"
#include "app/qt_text.h"
#include "core/failure_text.h"
#include "core/schedule_plan.h"
#include "core/schedule_rules.h"
#include "core/source_list_rules.h"
#include "core/text_rules.h"
#include "ui/rounded_button.h"

namespace vexmoor {
namespace {

using namespace std::chrono;

// The Clock gives its monotonic time as seconds in a double, while the live backup functions take
// steady_clock time points. duration_cast truncates, so 1.5 seconds becomes exactly 1500 ms of
// ticks. The origin is the Clock's own, so compare a result only with others taken from the same
// Clock.
steady_clock::time_point monotonic_now(Clock& clock) {
    return steady_clock::time_point{
        duration_cast<steady_clock::duration>(duration<double>(clock.monotonic_seconds()))};
}

// Makes no set() call when the value already matches, so a refresh that finds nothing to change
// leaves the variable alone.
void set_if_changed(TextVariable& variable, const std::string& value) {
    if (variable.get() != value)
        variable.set(value);
}

}  // namespace

void BackupApp::refresh_schedule_controls() {
    const ScheduleControls controls = schedule_controls(
        vars_.schedule->get(), vars_.schedule_enabled->get(), vars_.schedule_day->get());
    if (vars_.schedule_enabled->get() != controls.enabled)
        vars_.schedule_enabled->set(controls.enabled);

    if (schedule_day_combo_ != nullptr) {
        QStringList wanted;
        for (const std::string_view day : controls.day_choices)
            wanted << qt_text(std::string(day));
        QStringList shown;
        for (int i = 0; i < schedule_day_combo_->count(); ++i)
            shown << schedule_day_combo_->itemText(i);
        if (shown != wanted) {
            const QSignalBlocker quiet(schedule_day_combo_);
            schedule_day_combo_->clear();
            schedule_day_combo_->addItems(wanted);
        }
        set_if_changed(*vars_.schedule_day, controls.day);
        {
            const QSignalBlocker quiet(schedule_day_combo_);
            schedule_day_combo_->setCurrentIndex(
                schedule_day_combo_->findText(qt_text(controls.day)));
        }
        schedule_day_combo_->setEnabled(controls.day_picker_enabled);
        schedule_day_combo_->setVisible(controls.day_shown);
        schedule_day_label_->setVisible(controls.day_shown);
        for (QComboBox* picker :
             {schedule_hour_combo_, schedule_minute_combo_, schedule_ampm_combo_})
            picker->setEnabled(controls.time_pickers_enabled);
        schedule_timing_label_->setVisible(controls.timing_shown);
        schedule_timing_frame_->setVisible(controls.timing_shown);
    }
    // The rounded button paints from its own state, so caption and state go through it
    // together (its accessible name follows the caption).
    set_button(schedule_button_, controls.button_enabled, qt_text(controls.button_text));
}

std::string BackupApp::schedule_time_from_ui() const {
    return combine_schedule_time(vars_.schedule_hour->get(), vars_.schedule_minute->get(),
                                 vars_.schedule_ampm->get());
}

void BackupApp::on_schedule_timing_changed() {
    const ScheduleTiming timing = normalize_schedule_timing(
        vars_.schedule->get(), vars_.schedule_hour->get(), vars_.schedule_minute->get(),
        vars_.schedule_ampm->get(), vars_.schedule_day->get());
    if (!timing.applies)
        return;
    vars_.schedule_hour->set(timing.time.hour);
    vars_.schedule_minute->set(timing.time.minute);
    vars_.schedule_ampm->set(timing.time.ampm);
    set_if_changed(*vars_.schedule_day, timing.day);
    if (vars_.schedule_enabled->get()) {
        replace_config_from_ui("for the schedule");
        schedule_next_run();
    }
}

void BackupApp::cancel_scheduled_run() {
    if (next_run_after_id_) {
        try {
            timers_.cancel(*next_run_after_id_);
        } catch (...) {
            // A timer that cannot be cancelled is forgotten all the same.
            log_line("Could not cancel the schedule timer: " + current_failure_text());
        }
        next_run_after_id_.reset();
    }
    scheduled_run_due_.reset();
}

void BackupApp::on_schedule_changed() {
    refresh_schedule_controls();
    if (selected_schedule(vars_.schedule->get()) == MANUAL_SCHEDULE) {
        // The saved settings keep the previous schedule until they are next saved; nothing
        // armed from them runs while the window shows "Manual only".
        vars_.schedule_enabled->set(false);
        cancel_scheduled_run();
        live_scanner_->cancel();
        vars_.next_run->set(std::string(SCHEDULE_IDLE_TEXT));
    } else if (vars_.schedule_enabled->get()) {
        replace_config_from_ui("for the schedule");
        clear_live_state();
        schedule_next_run();
    }
    refresh_schedule_controls();
}

void BackupApp::toggle_schedule() {
    if (vars_.schedule_enabled->get()) {
        vars_.schedule_enabled->set(false);
        replace_config_from_ui("for the schedule");
        cancel_scheduled_run();
        clear_live_state();
        vars_.next_run->set(std::string(SCHEDULE_IDLE_TEXT));
        log_line("Schedule stopped.");
        refresh_schedule_controls();
        return;
    }
    if (selected_schedule(vars_.schedule->get()) == MANUAL_SCHEDULE) {
        dialogs_.information(this, "Choose a schedule before starting it.");
        refresh_schedule_controls();
        return;
    }
    if (!ensure_logged_in())
        return;
    if (read_config_from_ui().copy_for_schedule().folders.empty()) {
        dialogs_.error(this, "Check Keep on at least one source item before starting a schedule.");
        return;
    }
    vars_.schedule_enabled->set(true);
    config_data_ = read_config_from_ui();
    save_config_data(config_data_, "for the schedule");
    clear_live_state();
    log_line("Schedule started: " + schedule_description(config_data_) + ".");
    refresh_schedule_controls();
    schedule_next_run();
}

void BackupApp::schedule_next_run() {
    cancel_scheduled_run();
    const ScheduleArming arming = plan_schedule_arming(
        config_data_, {vars_.schedule->get(), vars_.schedule_enabled->get()}, clock_.system_now());
    switch (arming.action) {
        case ScheduleAction::idle:
        case ScheduleAction::wait_for_keep:
            vars_.next_run->set(arming.next_run);
            break;
        case ScheduleAction::switch_off:
            vars_.schedule_enabled->set(false);
            vars_.next_run->set(arming.next_run);
            break;
        case ScheduleAction::live_tick:
            check_live_changes();
            next_run_after_id_ =
                timers_.single_shot(static_cast<int>(arming.delay.count()), "schedule_next_run",
                                    [this] { schedule_next_run(); });
            break;
        case ScheduleAction::run_later:
            vars_.next_run->set(arming.next_run);
            scheduled_run_due_ = arming.due;
            next_run_after_id_ =
                timers_.single_shot(static_cast<int>(first_check_delay(arming.delay).count()),
                                    "check_scheduled_run", [this] { check_scheduled_run(); });
            break;
    }
    refresh_schedule_controls();
}

void BackupApp::check_scheduled_run() {
    next_run_after_id_.reset();
    if (!scheduled_run_due_)
        return;
    const DueCheck check = check_due_run(*scheduled_run_due_, clock_.system_now());
    if (check.run_now) {
        // No new timer until the run ends (or a change re-arms): its end calls
        // schedule_next_run, and "next_run" keeps showing the time of this run.
        scheduled_run_due_.reset();
        start_backup(std::string(SCHEDULED_RUN));
        return;
    }
    next_run_after_id_ =
        timers_.single_shot(static_cast<int>(check.next_check.count()), "check_scheduled_run",
                            [this] { check_scheduled_run(); });
}

void BackupApp::check_live_changes() {
    BackupConfig cfg = read_config_from_ui().copy_for_schedule();
    const LiveScanGate gate = live_scan_gate(source_picker_open_, worker_alive(),
                                             live_scanner_->running(), !cfg.folders.empty());
    vars_.next_run->set(std::string(gate.next_run));
    if (!gate.start)
        return;
    try {
        live_scanner_->start(std::move(cfg), live_state_.snapshot);
    } catch (const std::exception& error) {
        vars_.next_run->set(std::string(LIVE_SCAN_FAILED_PREFIX) +
                            compact_error_text(error.what()));
    }
}

void BackupApp::on_live_scan_done(LiveScanDoneEvent payload) {
    // A scan cancelled by a stop, a schedule change or a source change: its result is stale.
    if (!live_scanner_->is_current(payload))
        return;
    const bool live_enabled =
        config_data_.schedule_enabled && config_data_.schedule == LIVE_SCHEDULE;
    const bool live_shown =
        vars_.schedule_enabled->get() && selected_schedule(vars_.schedule->get()) == LIVE_SCHEDULE;
    if (!live_enabled || !live_shown)
        return;
    if (source_picker_open_) {
        vars_.next_run->set(std::string(LIVE_PAUSED_TEXT));
        return;
    }
    const auto now = monotonic_now(clock_);
    const LiveStep step = live_scan_step(live_state_, std::move(payload), now);
    vars_.next_run->set(step.next_run);
    if (step.start_run) {
        start_backup(std::string(SCHEDULED_RUN));
        const bool accepted = worker_alive() && active_backup_source_ == SCHEDULED_RUN;
        live_run_started(live_state_, accepted, monotonic_now(clock_));
    }
}

void BackupApp::clear_live_state() {
    live_scanner_->cancel();
    vexmoor::clear_live_state(live_state_);
}

void BackupApp::note_run_end_for_live_backup(bool clean) {
    live_run_ended(live_state_, clean, monotonic_now(clock_));
}

}  // namespace vexmoor
