// Schedule rules: day and time normalisation, 12-hour forms, texts and the next calendar run.
#include "core/schedule_rules.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "core/ascii_text.h"
#include "core/text_rules.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

using namespace std::chrono;

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Expects a value from 0 to 99: 7 gives "07", and a hundreds digit would be lost.
std::string two_digits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The result has five characters, with the colon at index 2. split_schedule_time and
// next_calendar_run read it by index, so this shape must not change.
std::string stored_time(int hour, int minute) {
    return two_digits(hour) + ":" + two_digits(minute);
}

// Hour 1-12 with its half-day marker as a 24-hour hour.
int hour_24_of(int hour_12, bool pm) {
    // Twelve begins its half day: 12 PM stays 12 and 12 AM becomes 0, while 1 PM to 11 PM add 12.
    if (pm)
        return hour_12 == 12 ? 12 : hour_12 + 12;
    return hour_12 == 12 ? 0 : hour_12;
}

// Reads a run of ASCII digits at `pos` (at most max_digits); no value when there is none.
std::optional<int> read_digits(std::string_view text, std::size_t& pos, std::size_t max_digits) {
    const std::size_t start = pos;
    int value = 0;
    // The digit limit also guards `value` against overflow, since no caller here allows more than
    // nine digits. On success `pos` is left just after the last digit read; without a digit it
    // does not move.
    while (pos < text.size() && pos - start < max_digits && is_ascii_digit(text[pos])) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return value;
}

// A whole number from a picker value: ASCII digits only; no value for anything else.
std::optional<int> read_whole_number(std::string_view text) {
    // Nine digits at most, because 999999999 still fits a 32-bit int and ten digits might not.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    std::size_t pos = 0;
    auto value = read_digits(text, pos, text.size());
    // Digits followed by anything else are refused: "12a" stops at index 2 of 3.
    if (pos != text.size())
        return std::nullopt;
    return value;
}

// The weekday number (Monday = 0) of a day label; "Every day" counts as Monday.
std::size_t weekday_index(std::string_view day_label) {
    for (std::size_t i = 0; i < WEEKDAY_NAMES.size(); ++i) {
        if (WEEKDAY_NAMES[i] == day_label)
            return i;
    }
    return 0;
}

// The weekly day: normalised with fallback Monday, "Every day" read as Monday.
std::string weekly_day(std::string_view schedule_day) {
    // normalize_schedule_day accepts "Every day" as a valid day and so does not use the fallback
    // for it. That is why the label needs its own test below.
    std::string day = normalize_schedule_day(schedule_day, DEFAULT_WEEKLY_BACKUP_DAY);
    if (day == EVERY_DAY_LABEL)
        return std::string(DEFAULT_WEEKLY_BACKUP_DAY);
    return day;
}

// ISO 8601 local date-time in the extended form: YYYY-MM-DD, optionally followed by "T" or a
// blank and HH[:MM[:SS[.fraction]]], optionally followed by a zone (Z, +HH:MM, -HHMM, +HH). The
// zone is read but not applied: the text is shown as the wall-clock time it names.
class IsoReader {
  public:
    // Keeps only a view, so the text must outlive the reader. Each reader is good for one read(),
    // because the position is not reset.
    explicit IsoReader(std::string_view text) : text_(text) {}

    // Reads from left to right and gives up at the first piece that does not fit. There are no
    // partial results: a good date followed by a bad time yields no value.
    std::optional<LocalDateTime> read() {
        auto year_value = fixed_digits(4);
        if (!year_value || !literal('-'))
            return std::nullopt;
        auto month_value = fixed_digits(2);
        if (!month_value || !literal('-'))
            return std::nullopt;
        auto day_value = fixed_digits(2);
        if (!day_value || *year_value < 1)
            return std::nullopt;
        const year_month_day date{year{*year_value}, month{static_cast<unsigned>(*month_value)},
                                  day{static_cast<unsigned>(*day_value)}};
        // The digit checks let month 13 or 30 February through; this test stops them before the
        // date is turned into a day count.
        if (!date.ok())
            return std::nullopt;
        LocalDateTime result{local_days{date}};
        // A date alone stands for midnight.
        if (at_end())
            return result;

        if (!literal('T') && !literal('t') && !literal(' '))
            return std::nullopt;
        auto hour_value = fixed_digits(2);
        if (!hour_value || *hour_value > 23)
            return std::nullopt;
        int minute_value = 0;
        int second_value = 0;
        microseconds fraction{0};
        // A finer unit is looked for only after the coarser one, so "T07" means 07:00:00 and a
        // fraction can follow only seconds.
        if (literal(':')) {
            auto minutes_read = fixed_digits(2);
            if (!minutes_read || *minutes_read > 59)
                return std::nullopt;
            minute_value = *minutes_read;
            if (literal(':')) {
                auto seconds_read = fixed_digits(2);
                // A second of 60 is refused as well, which makes the whole text unreadable here.
                if (!seconds_read || *seconds_read > 59)
                    return std::nullopt;
                second_value = *seconds_read;
                if (literal('.') || literal(',')) {
                    auto parsed = fraction_digits();
                    if (!parsed)
                        return std::nullopt;
                    fraction = *parsed;
                }
            }
        }
        // Must come before the end test, which then rejects whatever follows the zone. A missing
        // zone is accepted.
        if (!zone())
            return std::nullopt;
        if (!at_end())
            return std::nullopt;
        return result + hours{*hour_value} + minutes{minute_value} + seconds{second_value} +
               fraction;
    }

  private:
    bool at_end() const { return pos_ == text_.size(); }

    // Moves on only when the character matches, so callers can try alternatives one after another
    // from the same position.
    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::optional<int> fixed_digits(std::size_t count) {
        // `pos_` never passes the end of the text, so this unsigned subtraction cannot wrap round.
        if (text_.size() - pos_ < count)
            return std::nullopt;
        const std::size_t start = pos_;
        auto value = read_digits(text_, pos_, count);
        // Fewer digits than asked for is a failure, so a month written as "5-" is refused.
        if (!value || pos_ - start != count)
            return std::nullopt;
        return value;
    }

    // One or more digits; microseconds are kept, finer digits are dropped.
    std::optional<microseconds> fraction_digits() {
        std::int64_t value = 0;
        std::size_t count = 0;
        while (pos_ < text_.size() && is_ascii_digit(text_[pos_])) {
            // Digits after the sixth are still consumed, so that the zone can be read behind them,
            // but no longer change the value. This also keeps it from overflowing.
            if (count < 6)
                value = value * 10 + (text_[pos_] - '0');
            ++count;
            ++pos_;
        }
        if (count == 0)
            return std::nullopt;
        // Scales short fractions up to microseconds: ".5" is read as 5 and becomes 500000.
        for (std::size_t i = count; i < 6; ++i)
            value *= 10;
        return microseconds{value};
    }

    bool zone() {
        if (at_end())
            return true;
        if (literal('Z') || literal('z'))
            return true;
        if (!literal('+') && !literal('-'))
            return false;
        auto offset_hours = fixed_digits(2);
        if (!offset_hours || *offset_hours > 23)
            return false;
        if (at_end())
            return true;
        // The colon is optional, so the result is ignored: "+0530" and "+05:30" both pass. Two
        // minute digits must follow in either case, so "+05:" fails.
        literal(':');
        auto offset_minutes = fixed_digits(2);
        return offset_minutes && *offset_minutes <= 59;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

bool is_schedule_name(std::string_view name) {
    for (const auto& entry : SCHEDULES) {
        if (entry.name == name)
            return true;
    }
    return false;
}

// Zero means that the name is unknown; plan_schedule_arming switches the schedule off on a period
// of zero or less.
std::int64_t schedule_seconds(std::string_view name) {
    for (const auto& entry : SCHEDULES) {
        if (entry.name == name)
            return entry.seconds;
    }
    return 0;
}

// Returns the spelling from the tables, so "monday" gives "Monday" and later exact comparisons
// work. The fallback must match a label exactly; otherwise the default weekly day takes its place.
std::string normalize_schedule_day(std::string_view value, std::string_view fallback) {
    const std::string text = trim_text(value);
    if (equals_ignoring_ascii_case(text, EVERY_DAY_LABEL))
        return std::string(EVERY_DAY_LABEL);
    for (const auto name : WEEKDAY_NAMES) {
        if (equals_ignoring_ascii_case(text, name))
            return std::string(name);
    }
    if (fallback == EVERY_DAY_LABEL)
        return std::string(fallback);
    for (const auto name : WEEKDAY_NAMES) {
        if (fallback == name)
            return std::string(fallback);
    }
    return std::string(DEFAULT_WEEKLY_BACKUP_DAY);
}

// Reads an hour, an optional minute and an optional half-day marker: "7pm" gives "19:00", "7:5 PM"
// gives "19:05" and "19:30" stays. The fallback is returned unchecked, so a caller that reads the
// result by index must pass one in "HH:MM" form.
std::string normalize_schedule_time(std::string_view value, std::string_view fallback) {
    const std::string text = trim_text(value);
    const std::string result_if_invalid(fallback);
    std::size_t pos = 0;

    // Two digits at most, so "730" is read as hour 73 with "0" left over, and is refused.
    auto hour = read_digits(text, pos, 2);
    if (!hour)
        return result_if_invalid;
    int minute = 0;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        auto minute_read = read_digits(text, pos, 2);
        if (!minute_read)
            return result_if_invalid;
        minute = *minute_read;
    }

    // What is left is empty, or white space followed by a two-letter half-day marker.
    const std::string_view rest = std::string_view(text).substr(pos);
    std::optional<bool> pm;
    if (!rest.empty()) {
        if (rest.size() < 2)
            return result_if_invalid;
        // The marker is taken from the end, so it may follow the digits directly. Anything but
        // white space between the two makes the time invalid.
        const std::string_view marker = rest.substr(rest.size() - 2);
        if (equals_ignoring_ascii_case(marker, "AM")) {
            pm = false;
        } else if (equals_ignoring_ascii_case(marker, "PM")) {
            pm = true;
        } else {
            return result_if_invalid;
        }
        if (!trim_text(rest.substr(0, rest.size() - 2)).empty())
            return result_if_invalid;
    }

    if (minute > 59)
        return result_if_invalid;
    // A marker limits the hour to 1 to 12, so "0 AM" and "13 PM" are refused; without one, 0 to 23
    // is valid.
    if (pm) {
        if (*hour < 1 || *hour > 12)
            return result_if_invalid;
        return stored_time(hour_24_of(*hour, *pm), minute);
    }
    if (*hour > 23)
        return result_if_invalid;
    return stored_time(*hour, minute);
}

ScheduleTimeParts split_schedule_time(std::string_view value) {
    const std::string stored = normalize_schedule_time(value, DEFAULT_DAILY_BACKUP_TIME);
    // Reading by index relies on the fixed "HH:MM" shape, which the default time must have too.
    const int hour = (stored[0] - '0') * 10 + (stored[1] - '0');
    // Hours 0 and 12 both show as 12 and the marker tells them apart: "00:05" becomes 12, 05, AM.
    const int hour_12 = hour % 12 == 0 ? 12 : hour % 12;
    return {std::to_string(hour_12), stored.substr(3, 2), hour < 12 ? "AM" : "PM"};
}

// One bad value gives the default time as a whole; the good values are not kept. Blank values are
// not bad: they stand for hour 2, minute 0 and AM, so three blanks give "02:00".
std::string combine_schedule_time(std::string_view hour_value, std::string_view minute_value,
                                  std::string_view ampm_value) {
    const std::string fallback(DEFAULT_DAILY_BACKUP_TIME);
    const std::string hour_text = trim_text(hour_value);
    const std::string minute_text = trim_text(minute_value);
    std::string ampm = trim_text(ampm_value);
    for (auto& c : ampm)
        c = ascii_upper(c);
    if (ampm.empty())
        ampm = "AM";

    // Blank is handled first because read_whole_number refuses an empty text.
    const auto hour = hour_text.empty() ? std::optional<int>(2) : read_whole_number(hour_text);
    const auto minute =
        minute_text.empty() ? std::optional<int>(0) : read_whole_number(minute_text);
    if (!hour || *hour < 1 || *hour > 12)
        return fallback;
    // No lower limit is needed: a sign is not a digit, so a negative minute has already been
    // refused.
    if (!minute || *minute > 59)
        return fallback;
    if (ampm != "AM" && ampm != "PM")
        return fallback;
    return stored_time(hour_24_of(*hour, ampm == "PM"), *minute);
}

std::string format_schedule_time_ampm(std::string_view value) {
    const auto parts = split_schedule_time(value);
    return parts.hour + ":" + parts.minute + " " + parts.ampm;
}

std::string format_schedule_datetime(LocalDateTime value) {
    // Rounds down, not towards zero, so the time of day stays positive for dates before 1970 too.
    const auto day_start = floor<days>(value);
    const year_month_day date{day_start};
    const hh_mm_ss time_of_day{floor<minutes>(value - day_start)};
    const int hour = static_cast<int>(time_of_day.hours().count());
    const int minute = static_cast<int>(time_of_day.minutes().count());

    std::string year_text = std::to_string(static_cast<int>(date.year()));
    // Pads early years to four digits: 987 becomes "0987".
    if (year_text.size() < 4)
        year_text.insert(0, 4 - year_text.size(), '0');
    const int hour_12 = hour % 12 == 0 ? 12 : hour % 12;
    return year_text + "-" + two_digits(static_cast<int>(static_cast<unsigned>(date.month()))) +
           "-" + two_digits(static_cast<int>(static_cast<unsigned>(date.day()))) + " " +
           std::to_string(hour_12) + ":" + two_digits(minute) + (hour < 12 ? " AM" : " PM");
}

std::string format_last_backup_text(std::string_view last_backup_at, std::string_view summary) {
    const std::string stamp = trim_text(last_backup_at);
    if (stamp.empty())
        return "Last backup: never";
    const auto parsed = IsoReader(stamp).read();
    // A stamp that cannot be read is shown as it was stored instead of being dropped.
    std::string line = "Last backup: " + (parsed ? format_schedule_datetime(*parsed) : stamp);
    const std::string summary_text = trim_text(summary);
    if (!summary_text.empty())
        line += " (" + summary_text + ")";
    return line;
}

std::string schedule_description(const BackupConfig& config) {
    if (config.schedule == DAILY_SCHEDULE) {
        return "Daily at " + format_schedule_time_ampm(config.schedule_time);
    }
    if (config.schedule == WEEKLY_SCHEDULE) {
        return "Weekly on " + weekly_day(config.schedule_day) + " at " +
               format_schedule_time_ampm(config.schedule_time);
    }
    return config.schedule;
}

// Splits off the part below a second, because the conversion works in whole seconds, and adds it
// back at the end. Rounding down keeps that part from being negative before 1970.
LocalDateTime local_date_time(system_clock::time_point instant) {
    const auto whole_seconds = floor<seconds>(instant);
    const std::time_t stamp = system_clock::to_time_t(whole_seconds);
    const auto fraction = floor<microseconds>(instant - whole_seconds);
    const std::optional<std::tm> converted = local_time(stamp);
    if (!converted) {
        // Without a usable zone the instant is shown as universal time.
        return LocalDateTime{duration_cast<microseconds>(whole_seconds.time_since_epoch())} +
               fraction;
    }
    const std::tm& parts = *converted;
    // std::tm counts years from 1900 and months from 0.
    const year_month_day date{year{parts.tm_year + 1900},
                              month{static_cast<unsigned>(parts.tm_mon + 1)},
                              day{static_cast<unsigned>(parts.tm_mday)}};
    return LocalDateTime{local_days{date}} + hours{parts.tm_hour} + minutes{parts.tm_min} +
           seconds{parts.tm_sec} + fraction;
}

LocalDateTime current_local_date_time() {
    return local_date_time(system_clock::now());
}

// Turns a wall time into an instant by trying the zone offsets around it and keeping those that
// really show `wall`. If the time occurs twice, the earlier instant wins. If the clock skips it,
// the result is the moment of the jump.
system_clock::time_point first_instant_at(local_seconds wall) {
    const auto shown = [](sys_seconds instant) { return floor<seconds>(local_date_time(instant)); };
    // The wall time read as if it were universal time: a starting point for the arithmetic, not
    // yet the answer.
    const sys_seconds naive{wall.time_since_epoch()};
    // A zone's offset is under a day, so the offsets a day either side cover the wall time,
    // with at most one clock change between them.
    const auto offset_at = [&](sys_seconds instant) {
        return shown(instant).time_since_epoch() - instant.time_since_epoch();
    };
    const seconds offsets[] = {offset_at(naive - days{1}), offset_at(naive + days{1})};
    std::optional<sys_seconds> earliest;
    for (const seconds offset : offsets) {
        const sys_seconds instant = naive - offset;
        // An offset counts only if the clock really shows `wall` at that instant. Example: the
        // offset falls from +2 to +1 hours and `wall` is 02:30 in the repeated hour. The
        // candidates 00:30 and 01:30 universal time both pass, and 00:30 is taken.
        if (shown(instant) == wall && (!earliest || instant < *earliest))
            earliest = instant;
    }
    if (earliest)
        return *earliest;

    // Skipped: the clock jumps over `wall` between the two readings; find the jump.
    sys_seconds before = std::min(naive - offsets[0], naive - offsets[1]);
    sys_seconds after = std::max(naive - offsets[0], naive - offsets[1]);
    // The search needs `before` short of the wall time and `after` at or past it. If the readings
    // do not enclose it, the offset from a day earlier decides.
    if (!(shown(before) < wall && shown(after) >= wall))
        return naive - offsets[0];
    // Each round halves the span and keeps the jump inside it, so a one-hour span takes about
    // twelve rounds. Example: the offset goes from +1 to +2 hours at 01:00 universal time and
    // `wall` is 02:30. The search runs between 00:30 and 01:30 and ends at 01:00, when the clock
    // shows 03:00.
    while (after - before > seconds{1}) {
        const sys_seconds middle = before + (after - before) / 2;
        (shown(middle) >= wall ? after : before) = middle;
    }
    return after;
}

// Places the chosen time on today's date, then moves it forward as the schedule asks. Only daily
// and weekly names are moved; for another name the result may lie in the past.
local_seconds next_calendar_run(std::string_view schedule, std::string_view schedule_day,
                                std::string_view schedule_time, LocalDateTime now) {
    const std::string stored = normalize_schedule_time(schedule_time, DEFAULT_DAILY_BACKUP_TIME);
    const int hour = (stored[0] - '0') * 10 + (stored[1] - '0');
    const int minute = (stored[3] - '0') * 10 + (stored[4] - '0');
    const local_days today = floor<days>(now);
    // Wall-clock arithmetic: a day is a calendar day, whatever the clock change in between.
    local_seconds candidate = local_seconds{today} + hours{hour} + minutes{minute};

    if (schedule == DAILY_SCHEDULE) {
        // Equality counts as past: at exactly 02:00 a daily 02:00 run moves to tomorrow.
        // plan_schedule_arming relies on this to step on from a time already found.
        if (candidate <= now)
            candidate += days{1};
    } else if (schedule == WEEKLY_SCHEDULE) {
        const auto target = static_cast<int>(weekday_index(weekly_day(schedule_day)));
        // ISO numbers run from Monday 1 to Sunday 7; subtracting one matches weekday_index.
        const auto current = static_cast<int>(weekday{today}.iso_encoding()) - 1;
        // Adding 7 keeps the remainder from going negative: from Friday (4) to Monday (0) is (0 -
        // 4 + 7) % 7 = 3 days. The same weekday gives 0, and the test below adds a week if the
        // time has passed.
        candidate += days{(target - current + 7) % 7};
        if (candidate <= now)
            candidate += days{7};
    }
    return candidate;
}

local_seconds next_calendar_run(std::string_view schedule, std::string_view schedule_day,
                                std::string_view schedule_time) {
    return next_calendar_run(schedule, schedule_day, schedule_time, current_local_date_time());
}

}  // namespace vexmoor
