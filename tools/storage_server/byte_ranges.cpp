// Parsing of a single-range Range header.
#include "byte_ranges.h"

#include <charconv>

#include "http_exchange.h"

namespace vexmoor::storage_server {
namespace {

// A whole decimal number and nothing else; no value for an empty or overlong text.
bool parse_position(std::string_view text, std::uint64_t& value) {
    // An empty text is refused here, which is how "bytes=-" ends up ignored: both of its positions
    // are empty.
    if (text.empty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // A number above the 64-bit maximum makes from_chars report an error instead of wrapping
    // round, so an absurdly large position has the header ignored.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

ByteRange parse_byte_range(std::string_view header, std::uint64_t size) {
    const ByteRange whole;
    header = trim_header_blanks(header);
    const auto equals = header.find('=');
    if (equals == std::string_view::npos ||
        ascii_lower(trim_header_blanks(header.substr(0, equals))) != "bytes") {
        return whole;
    }
    const std::string_view range_set = trim_header_blanks(header.substr(equals + 1));
    if (range_set.find(',') != std::string_view::npos)
        return whole;
    const auto dash = range_set.find('-');
    if (dash == std::string_view::npos)
        return whole;
    const std::string_view first_text = trim_header_blanks(range_set.substr(0, dash));
    const std::string_view last_text = trim_header_blanks(range_set.substr(dash + 1));

    ByteRange range;
    range.kind = RangeKind::partial;
    if (first_text.empty()) {
        std::uint64_t suffix = 0;
        if (!parse_position(last_text, suffix))
            return whole;
        // No byte can be sent in either case, and for an empty file the size - 1 below would wrap
        // to a huge number.
        if (suffix == 0 || size == 0) {
            range.kind = RangeKind::unsatisfiable;
            return range;
        }
        // With 1000 bytes, "bytes=-200" gives 800..999, and "bytes=-5000" asks for more than there
        // is and gives 0..999.
        range.first = suffix >= size ? 0 : size - suffix;
        range.last = size - 1;
        return range;
    }
    if (!parse_position(first_text, range.first))
        return whole;
    if (last_text.empty()) {
        range.last = size == 0 ? 0 : size - 1;
    } else if (!parse_position(last_text, range.last) || range.last < range.first) {
        return whole;
    }
    // An empty file always ends here, even for "bytes=0-", so the size - 1 below cannot wrap.
    if (range.first >= size) {
        range.kind = RangeKind::unsatisfiable;
        return range;
    }
    if (range.last >= size)
        range.last = size - 1;
    return range;
}

}  // namespace vexmoor::storage_server
