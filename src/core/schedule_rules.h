// Schedule vocabulary and pure rules: names and periods, days, times of day, texts, next run.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/backup_config.h"

namespace vexmoor {

struct ScheduleEntry {
    std::string_view name;
    std::int64_t seconds;  // 0: manual, -1: live, else the period (Daily/Weekly: calendar)
};

// In the order the schedule combo box lists them.
inline constexpr std::array<ScheduleEntry, 7> SCHEDULES = {{
    {"Manual only", 0},
    {"Instant / live", -1},
    {"Every 15 minutes", 900},
    {"Every hour", 3600},
    {"Every 6 hours", 21600},
    {"Daily", 86400},
    {"Weekly", 604800},
}};

inline constexpr std::string_view MANUAL_SCHEDULE = "Manual only";
inline constexpr std::string_view LIVE_SCHEDULE = "Instant / live";
inline constexpr std::string_view DAILY_SCHEDULE = "Daily";
inline constexpr std::string_view WEEKLY_SCHEDULE = "Weekly";

// The day value held while the schedule is not weekly; counts as Monday where a day is needed.
inline constexpr std::string_view EVERY_DAY_LABEL = "Every day";

// Position is the week-day number, Monday = 0 to Sunday = 6.
inline constexpr std::array<std::string_view, 7> WEEKDAY_NAMES = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
};

inline constexpr std::array<std::string_view, 12> SCHEDULE_HOURS_12 = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12",
};

namespace schedule_detail {
inline constexpr auto MINUTE_DIGITS = [] {
    std::array<std::array<char, 2>, 60> digits{};
    for (int minute = 0; minute < 60; ++minute) {
        digits[minute] = {static_cast<char>('0' + minute / 10),
                          static_cast<char>('0' + minute % 10)};
    }
    return digits;
}();
}  // namespace schedule_detail

// "00" to "59".
inline constexpr auto SCHEDULE_MINUTES = [] {
    std::array<std::string_view, 60> minutes{};
    for (std::size_t minute = 0; minute < minutes.size(); ++minute) {
        minutes[minute] = std::string_view(schedule_detail::MINUTE_DIGITS[minute].data(), 2);
    }
    return minutes;
}();

inline constexpr std::array<std::string_view, 2> SCHEDULE_AMPM = {"AM", "PM"};

// Local wall-clock date-times carry no time zone: adding a day keeps the wall-clock time.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// True when the name is exactly one of SCHEDULES.
bool is_schedule_name(std::string_view name);

// The name's number in SCHEDULES; a name outside the table counts as "Manual only" (0).
std::int64_t schedule_seconds(std::string_view name);

// A day label: "Every day" or a week-day name as listed, matched without regard to letter case;
// otherwise the fallback when it is exactly such a label, else "Monday".
std::string normalize_schedule_day(std::string_view value,
                                   std::string_view fallback = DEFAULT_WEEKLY_BACKUP_DAY);

// HH:MM (24-hour) from "9", "9:5", "7:15 pm", "12am" ...; anything else gives the fallback as is.
std::string normalize_schedule_time(std::string_view value,
                                    std::string_view fallback = DEFAULT_DAILY_BACKUP_TIME);

struct ScheduleTimeParts {
    std::string hour;    // "1" to "12"
    std::string minute;  // "00" to "59"
    std::string ampm;    // "AM" or "PM"
    bool operator==(const ScheduleTimeParts&) const = default;
};

// The 12-hour triple of a stored time; invalid input gives 2:00 AM.
ScheduleTimeParts split_schedule_time(std::string_view value);

// The stored time of a 12-hour triple; empty parts count as 2, 00, AM; invalid gives "02:00".
std::string combine_schedule_time(std::string_view hour_value, std::string_view minute_value,
                                  std::string_view ampm_value);

// "2:00 AM" for 02:00.
std::string format_schedule_time_ampm(std::string_view value);

// "2024-03-09 2:30 PM"; seconds are not shown.
std::string format_schedule_datetime(LocalDateTime value);

// "Last backup: never", "Last backup: {when}" or "Last backup: {when} ({summary})".
std::string format_last_backup_text(std::string_view last_backup_at, std::string_view summary = {});

// "Daily at 2:00 AM", "Weekly on Monday at 2:00 AM", or the schedule name itself.
std::string schedule_description(const BackupConfig& config);

// The wall-clock time of an instant in the process's time zone (TZ), and of now.
LocalDateTime local_date_time(std::chrono::system_clock::time_point instant);
LocalDateTime current_local_date_time();

// The first instant at which the local clock shows `wall` (or later): the time itself, the
// earlier of the two when a clock change repeats it, and the moment of the change when a change
// skips it. A delay to a wall-clock time is this instant minus now, never a wall-clock difference.
std::chrono::system_clock::time_point first_instant_at(std::chrono::local_seconds wall);

// The next run of a "Daily" or "Weekly" schedule strictly after now; for any other name, today
// at the given time.
std::chrono::local_seconds next_calendar_run(std::string_view schedule,
                                             std::string_view schedule_day,
                                             std::string_view schedule_time, LocalDateTime now);
std::chrono::local_seconds next_calendar_run(std::string_view schedule,
                                             std::string_view schedule_day,
                                             std::string_view schedule_time);

}  // namespace vexmoor
