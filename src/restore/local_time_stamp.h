// A wall-clock time in local time, as version stamps and the restore's point in time carry it.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

// Broken-down local time to the second. Ordered field by field, so it compares the way the
// version stamps YYYYmmdd-HHMMSS of one machine compare.
struct LocalTimeStamp {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend auto operator<=>(const LocalTimeStamp&, const LocalTimeStamp&) = default;
};

// "YYYYmmdd-HHMMSS" (the stamp of a version's name) -> the time; no value for anything else,
// an impossible date (month 13, 31 April, hour 24) included.
std::optional<LocalTimeStamp> parse_version_stamp(std::string_view text);

// "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (the command line's --at) -> the time; seconds
// default to 0. No value for anything else.
std::optional<LocalTimeStamp> parse_point_in_time(std::string_view text);

// "YYYY-MM-DD HH:MM:SS".
std::string format_local_time(const LocalTimeStamp& stamp);

// "YYYY-MM-DD HHMMSS", the form in the name of a copy kept beside a changed local file.
std::string format_beside_stamp(const LocalTimeStamp& stamp);

// The instant that local time names (seconds since 1970 UTC), through the system's time zone;
// no value when the system can't convert it. In the hour a clock is set back, the earlier
// instant.
std::optional<std::int64_t> local_time_to_unix_seconds(const LocalTimeStamp& stamp);

// The local time of an instant; no value when the system can't convert it.
std::optional<LocalTimeStamp> unix_seconds_to_local_time(std::int64_t seconds);

// The current local time.
LocalTimeStamp local_time_now();

}  // namespace vexmoor
