// HTTP dates without strftime, whose day and month names follow the locale.
#include "http_date.h"

#include <cstdio>
#include <ctime>

namespace vexmoor::storage_server {

std::string http_date(std::int64_t unix_seconds) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = static_cast<std::time_t>(unix_seconds);
    std::tm parts{};
    if (::gmtime_r(&seconds, &parts) == nullptr) {
        const std::time_t epoch = 0;  // a time past what the calendar can hold
        ::gmtime_r(&epoch, &parts);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[parts.tm_wday],
                  parts.tm_mday, MONTHS[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace vexmoor::storage_server
