// What the scheduler decides, without a widget or a timer: the schedule controls, the timing
// pickers, what to arm for a configuration at an instant, the minute check of a due run and
// whether a live scan may start.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup_config.h"
#include "core/schedule_rules.h"

namespace vexmoor {

// Time between live scans and the quiet time before changes count as settled.
inline constexpr std::chrono::milliseconds LIVE_SCAN_INTERVAL{20000};
inline constexpr std::chrono::seconds LIVE_SETTLE_TIME{30};
// A live run that did not end cleanly is tried again no sooner than this.
inline constexpr std::chrono::minutes LIVE_RETRY_DELAY{5};
// A pending run is checked against the clock at least this often, so that sleep, a changed
// clock or a long timer's drift delay it by a minute at most.
inline constexpr std::chrono::seconds SCHEDULE_CHECK_INTERVAL{60};
// No run is armed sooner than this.
inline constexpr std::chrono::milliseconds MINIMUM_RUN_DELAY{1000};

// "next_run" texts.
inline constexpr std::string_view SCHEDULE_IDLE_TEXT = "Schedule idle.";
inline constexpr std::string_view SCHEDULE_WAITING_TEXT =
    "Schedule waiting: check Keep on source items.";
inline constexpr std::string_view NEXT_BACKUP_PREFIX = "Next backup: ";
inline constexpr std::string_view LIVE_PAUSED_TEXT = "Live backup paused while choosing sources.";
inline constexpr std::string_view LIVE_WAITING_FOR_RUN_TEXT =
    "Live backup: waiting for current run.";
inline constexpr std::string_view LIVE_SCAN_RUNNING_TEXT = "Live backup: scan running.";
inline constexpr std::string_view LIVE_NO_KEEP_TEXT = "Live backup: check Keep on source items.";
inline constexpr std::string_view LIVE_SCANNING_TEXT = "Live backup: scanning for changes.";
inline constexpr std::string_view LIVE_SCAN_FAILED_PREFIX = "Live scan failed: ";
inline constexpr std::string_view LIVE_WATCHING_TEXT = "Live backup watching for changes.";
inline constexpr std::string_view LIVE_CHANGES_TEXT = "Live backup: changes detected.";
inline constexpr std::string_view LIVE_STARTING_TEXT = "Live backup: starting.";

inline constexpr std::string_view START_SCHEDULE_TEXT = "Start Schedule";
inline constexpr std::string_view STOP_SCHEDULE_TEXT = "Stop Schedule";

// The name itself when it is a schedule name, else "Manual only".
std::string_view selected_schedule(std::string_view schedule);

// What the schedule row shows for the window's schedule, enabled flag and day.
struct ScheduleControls {
    bool enabled = false;                       // written back: "Manual only" can never be enabled
    std::vector<std::string_view> day_choices;  // the seven week days, or only "Every day"
    std::string day;                            // the day value to hold
    bool day_picker_enabled = false;
    bool day_shown = false;  // day label and day picker
    bool time_pickers_enabled = false;
    bool timing_shown = false;  // the "When" label and the timing frame
    std::string button_text;
    bool button_enabled = false;
    bool operator==(const ScheduleControls&) const = default;
};

ScheduleControls schedule_controls(std::string_view schedule, bool enabled, std::string_view day);

// A selection in a day or time picker: the values the pickers then hold. `applies` is false
// when the selected schedule has no day or time (nothing changes).
struct ScheduleTiming {
    bool applies = false;
    ScheduleTimeParts time;
    std::string day;
    bool operator==(const ScheduleTiming&) const = default;
};

ScheduleTiming normalize_schedule_timing(std::string_view schedule, std::string_view hour,
                                         std::string_view minute, std::string_view ampm,
                                         std::string_view day);

// What the window shows of the schedule. Nothing is armed unless it shows a started schedule,
// whatever the last saved configuration says: choosing "Manual only" is not saved at once.
struct ShownSchedule {
    std::string_view schedule;
    bool enabled = false;
};

enum class ScheduleAction {
    idle,           // nothing enabled: no timer
    wait_for_keep,  // enabled without a kept source: no timer
    live_tick,      // scan for changes now and again after `delay`
    run_later,      // start a run at `due`
    switch_off,     // an enabled name without runs: the window's flag goes off, no timer
};

struct ScheduleArming {
    ScheduleAction action = ScheduleAction::idle;
    // The status text; empty for a live tick, whose scan decision sets it.
    std::string next_run;
    // The timer's delay in whole milliseconds (live: the scan interval; runs: at least 1 s).
    std::chrono::milliseconds delay{0};
    // The instant a run is due: the timer only wakes the minute check, which compares with it.
    std::chrono::system_clock::time_point due{};
    [[nodiscard]] bool arms_timer() const {
        return action == ScheduleAction::live_tick || action == ScheduleAction::run_later;
    }
};

// The next run or live tick for the saved configuration at the instant `now`. Calendar runs are
// placed at the first instant the local clock shows the chosen time, so the delay is right
// across a clock change.
ScheduleArming plan_schedule_arming(const BackupConfig& config, ShownSchedule shown,
                                    std::chrono::system_clock::time_point now);

// The minute check of a pending run: start it now, or look again after `next_check`.
struct DueCheck {
    bool run_now = false;
    std::chrono::milliseconds next_check{0};
};

DueCheck check_due_run(std::chrono::system_clock::time_point due,
                       std::chrono::system_clock::time_point now);

// The timer to arm for a pending run: the delay, but never longer than the minute check.
std::chrono::milliseconds first_check_delay(std::chrono::milliseconds delay);

// Whether a live scan may start now, and the status text either way.
struct LiveScanGate {
    bool start = false;
    std::string_view next_run;
};

LiveScanGate live_scan_gate(bool picker_open, bool run_active, bool scan_running,
                            bool has_kept_source);

}  // namespace vexmoor
