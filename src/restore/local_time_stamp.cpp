// Local wall-clock times: version stamps, the point in time of a restore, conversions.
#include "restore/local_time_stamp.h"

#include <cstdio>
#include <ctime>

#include "platform/file_system.h"

namespace vexmoor {
namespace {

// Converts between stamp texts, broken-down local times and Unix seconds. Both parsers check the
// length and separators, read the fields with digits_at and then pass the result through the
// calendar check, so a parsed value is a date that exists. The conversions to and from seconds go
// through the system's time zone, so their results depend on the machine's settings.
bool digits_at(std::string_view text, std::size_t at, std::size_t count, int* value) {
    if (at + count > text.size()) {
        return false;
    }
    int result = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        result = result * 10 + (text[i] - '0');
    }
    *value = result;
    return true;
}

// 2024 and 2000 are leap years, 1900 is not: full centuries count only when divisible by 400.
bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month is checked before it is used as an index into DAYS. Second 60 is let through for leap
// seconds.
bool is_real(const LocalTimeStamp& t) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 60) {
        return false;
    }
    // February 2024 gives 28 + 1 = 29 days, so 29 February passes there and fails in 2023.
    const int days = DAYS[t.month - 1] + (t.month == 2 && is_leap_year(t.year) ? 1 : 0);
    return t.day <= days;
}

std::optional<LocalTimeStamp> real_or_nothing(const LocalTimeStamp& t) {
    if (!is_real(t)) {
        return std::nullopt;
    }
    return t;
}

// std::tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and March.
LocalTimeStamp from_tm(const std::tm& tm) {
    return LocalTimeStamp{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

}  // namespace

std::optional<LocalTimeStamp> parse_version_stamp(std::string_view text) {
    LocalTimeStamp t;
    // The length comes first so that the fixed positions exist. In "20240309-143005" the dash is
    // at 8 and the time starts at 9.
    if (text.size() != 15 || text[8] != '-' || !digits_at(text, 0, 4, &t.year) ||
        !digits_at(text, 4, 2, &t.month) || !digits_at(text, 6, 2, &t.day) ||
        !digits_at(text, 9, 2, &t.hour) || !digits_at(text, 11, 2, &t.minute) ||
        !digits_at(text, 13, 2, &t.second)) {
        return std::nullopt;
    }
    return real_or_nothing(t);
}

std::optional<LocalTimeStamp> parse_point_in_time(std::string_view text) {
    LocalTimeStamp t;
    if ((text.size() != 16 && text.size() != 19) || text[4] != '-' || text[7] != '-' ||
        text[10] != ' ' || text[13] != ':' || !digits_at(text, 0, 4, &t.year) ||
        !digits_at(text, 5, 2, &t.month) || !digits_at(text, 8, 2, &t.day) ||
        !digits_at(text, 11, 2, &t.hour) || !digits_at(text, 14, 2, &t.minute)) {
        return std::nullopt;
    }
    t.second = 0;
    // Position 16 exists only in the 19-character form, so the length is tested before it is read.
    if (text.size() == 19 && (text[16] != ':' || !digits_at(text, 17, 2, &t.second))) {
        return std::nullopt;
    }
    return real_or_nothing(t);
}

std::string format_local_time(const LocalTimeStamp& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Leaves the colons out of the time because the result goes into a file name, and Windows does not
// allow ":" there.
std::string format_beside_stamp(const LocalTimeStamp& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::optional<std::int64_t> local_time_to_unix_seconds(const LocalTimeStamp& t) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // the system decides whether summer time applied then
    // mktime also carries fields that are out of range, so a second of 60 becomes the first second
    // of the next minute.
    const std::time_t instant = std::mktime(&tm);
    if (instant == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(instant);
}

std::optional<LocalTimeStamp> unix_seconds_to_local_time(std::int64_t seconds) {
    const std::optional<std::tm> tm = local_time(static_cast<std::time_t>(seconds));
    if (!tm) {
        return std::nullopt;
    }
    return from_tm(*tm);
}

LocalTimeStamp local_time_now() {
    const auto now = unix_seconds_to_local_time(static_cast<std::int64_t>(std::time(nullptr)));
    // If the system can't convert the clock, the result is the default 1970-01-01 00:00:00 and not
    // an error.
    return now ? *now : LocalTimeStamp{};
}

}  // namespace vexmoor
