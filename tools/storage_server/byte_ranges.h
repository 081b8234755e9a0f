// The Range header of a download: one byte range of a file, as HTTP defines it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vexmoor::storage_server {

enum class RangeKind {
    whole,          // no Range, or one this server does not honour: send the whole file (200)
    partial,        // send first..last (206)
    unsatisfiable,  // the range starts at or after the end of the file (416)
};

struct ByteRange {
    RangeKind kind = RangeKind::whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

// Reads a Range header against a file of `size` bytes: "bytes=N-", "bytes=N-M" (M past the end
// is cut to the end) and "bytes=-N" (the last N bytes). Another unit, several ranges and
// anything malformed are ignored, as HTTP allows, and give `whole`.
ByteRange parse_byte_range(std::string_view header, std::uint64_t size);

}  // namespace vexmoor::storage_server
