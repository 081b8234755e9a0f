// Dates as HTTP writes them (Last-Modified, getlastmodified).
#pragma once

#include <cstdint>
#include <string>

namespace vexmoor::storage_server {

// The IMF-fixdate form of RFC 7231 (RFC 1123's), always in GMT and always in English,
// e.g. "Sat, 09 Mar 2024 14:30:05 GMT".
std::string http_date(std::int64_t unix_seconds);

}  // namespace vexmoor::storage_server
