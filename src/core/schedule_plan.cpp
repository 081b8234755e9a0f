// What the scheduler decides: controls, timing pickers, arming, the minute check, the scan gate.
#include "core/schedule_plan.h"

#include <algorithm>
#include <iterator>

namespace vexmoor {
namespace {

using namespace std::chrono;

bool is_weekday_name(std::string_view day) {
    return std::find(WEEKDAY_NAMES.begin(), WEEKDAY_NAMES.end(), day) != WEEKDAY_NAMES.end();
}

std::string next_backup_text(system_clock::time_point when) {
    return std::string(NEXT_BACKUP_PREFIX) + format_schedule_datetime(local_date_time(when));
}

}  // namespace

// The match is exact, case included. The view returned comes from SCHEDULES or the constant, not
// from the argument, so it stays valid after the caller's text is gone.
std::string_view selected_schedule(std::string_view schedule) {
    for (const auto& entry : SCHEDULES) {
        if (entry.name == schedule)
            return entry.name;
    }
    return MANUAL_SCHEDULE;
}

ScheduleControls schedule_controls(std::string_view schedule, bool enabled, std::string_view day) {
    const std::string_view selected = selected_schedule(schedule);
    const bool manual = selected == MANUAL_SCHEDULE;
    const bool weekly = selected == WEEKLY_SCHEDULE;
    // Only these two run at a time of day, so only they show the time pickers.
    const bool calendar = weekly || selected == DAILY_SCHEDULE;

    ScheduleControls controls;
    // An unknown name was already turned into manual above, so it loses its enabled flag too.
    controls.enabled = enabled && !manual;
    if (weekly) {
        controls.day_choices.assign(WEEKDAY_NAMES.begin(), WEEKDAY_NAMES.end());
        // "Every day" is no weekday name, so moving from daily to weekly selects the first weekday
        // here.
        controls.day = is_weekday_name(day) ? std::string(day) : std::string(WEEKDAY_NAMES[0]);
    } else {
        controls.day_choices = {EVERY_DAY_LABEL};
        controls.day = EVERY_DAY_LABEL;
    }
    controls.day_picker_enabled = weekly;
    controls.day_shown = weekly;
    controls.time_pickers_enabled = calendar;
    controls.timing_shown = calendar;
    controls.button_text = controls.enabled ? STOP_SCHEDULE_TEXT : START_SCHEDULE_TEXT;
    controls.button_enabled = !manual;
    return controls;
}

ScheduleTiming normalize_schedule_timing(std::string_view schedule, std::string_view hour,
                                         std::string_view minute, std::string_view ampm,
                                         std::string_view day) {
    const std::string_view selected = selected_schedule(schedule);
    ScheduleTiming timing;
    if (selected != DAILY_SCHEDULE && selected != WEEKLY_SCHEDULE)
        return timing;
    timing.applies = true;
    // The round trip cleans the picker values: "7", "5", "pm" become "19:05" and come back as "7",
    // "05", "PM". One bad value replaces the whole time with the default.
    timing.time = split_schedule_time(combine_schedule_time(hour, minute, ampm));
    timing.day = selected == WEEKLY_SCHEDULE && !is_weekday_name(day)
                     ? std::string(WEEKDAY_NAMES[0])
                     : std::string(day);
    return timing;
}

ScheduleArming plan_schedule_arming(const BackupConfig& config, ShownSchedule shown,
                                    system_clock::time_point now) {
    ScheduleArming arming;
    const bool shown_started =
        shown.enabled && selected_schedule(shown.schedule) != MANUAL_SCHEDULE;
    if (!config.schedule_enabled || !shown_started) {
        arming.next_run = SCHEDULE_IDLE_TEXT;
        return arming;
    }
    if (!config.has_kept_source()) {
        arming.action = ScheduleAction::wait_for_keep;
        arming.next_run = SCHEDULE_WAITING_TEXT;
        return arming;
    }
    const std::string& name = config.schedule;
    if (name == LIVE_SCHEDULE) {
        arming.action = ScheduleAction::live_tick;
        arming.delay = LIVE_SCAN_INTERVAL;
        return arming;
    }
    if (name == DAILY_SCHEDULE || name == WEEKLY_SCHEDULE) {
        local_seconds wall = next_calendar_run(name, config.schedule_day, config.schedule_time,
                                               local_date_time(now));
        system_clock::time_point instant = first_instant_at(wall);
        // When the clock goes back, the chosen time's first pass may already be over: the
        // repeated hour runs once, so the run moves to the next day (or week).
        for (int step = 0; step < 3 && instant <= now; ++step) {
            wall = next_calendar_run(name, config.schedule_day, config.schedule_time,
                                     LocalDateTime{wall});
            instant = first_instant_at(wall);
        }
        arming.action = ScheduleAction::run_later;
        arming.delay = std::max(MINIMUM_RUN_DELAY, floor<milliseconds>(instant - now));
        arming.due = std::max(instant, now + MINIMUM_RUN_DELAY);
        arming.next_run = next_backup_text(instant);
        return arming;
    }
    const std::int64_t period = schedule_seconds(name);
    if (period <= 0) {
        arming.action = ScheduleAction::switch_off;
        arming.next_run = SCHEDULE_IDLE_TEXT;
        return arming;
    }
    arming.action = ScheduleAction::run_later;
    arming.delay = seconds{period};
    arming.due = now + seconds{period};
    arming.next_run = next_backup_text(arming.due);
    return arming;
}

DueCheck check_due_run(system_clock::time_point due, system_clock::time_point now) {
    if (now >= due)
        return {true, milliseconds{0}};
    // Rounded up so that a remainder below a millisecond does not become a zero delay before the
    // run is due. With 90 seconds left, the checks come after 60 and then 30 seconds.
    const milliseconds remaining = ceil<milliseconds>(due - now);
    return {false, std::min<milliseconds>(remaining, SCHEDULE_CHECK_INTERVAL)};
}

milliseconds first_check_delay(milliseconds delay) {
    return std::min<milliseconds>(delay, SCHEDULE_CHECK_INTERVAL);
}

LiveScanGate live_scan_gate(bool picker_open, bool run_active, bool scan_running,
                            bool has_kept_source) {
    // When several reasons hold, the first one tested supplies the text.
    if (picker_open)
        return {false, LIVE_PAUSED_TEXT};
    if (run_active)
        return {false, LIVE_WAITING_FOR_RUN_TEXT};
    if (scan_running)
        return {false, LIVE_SCAN_RUNNING_TEXT};
    if (!has_kept_source)
        return {false, LIVE_NO_KEEP_TEXT};
    return {true, LIVE_SCANNING_TEXT};
}

}  // namespace vexmoor
