// Schedule controls, the scheduler and live backup. The schedule behaviour comes later; these
// are the places the rest of the window already calls.
#include <QFrame>
#include <QLabel>

#include "app/backup_app.h"
#include "core/schedule_rules.h"

namespace vexmoor {

void BackupApp::refresh_schedule_controls() {
    // Shows the day and time pickers for calendar schedules; the full rules come later.
    if (schedule_timing_label == nullptr) {
        return;
    }
    const bool calendar = schedule->get() == DAILY_SCHEDULE || schedule->get() == WEEKLY_SCHEDULE;
    schedule_timing_label->setVisible(calendar);
    schedule_timing_frame->setVisible(calendar);
}

std::string BackupApp::schedule_time_from_ui() const {
    return combine_schedule_time(schedule_hour->get(), schedule_minute->get(),
                                 schedule_ampm->get());
}

void BackupApp::on_schedule_timing_changed() {}

void BackupApp::cancel_scheduled_run() {
    if (next_run_after_id) {
        seams_.timers->cancel(*next_run_after_id);
        next_run_after_id.reset();
    }
}

void BackupApp::on_schedule_changed() {
    refresh_schedule_controls();
}

void BackupApp::toggle_schedule() {}

void BackupApp::on_live_scan_done(const LiveScanDoneEvent&) {}

void BackupApp::schedule_next_run() {}

void BackupApp::clear_live_state() {
    live_snapshot.clear();
    live_dirty_since.reset();
}

}  // namespace vexmoor
