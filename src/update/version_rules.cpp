// Version texts as four whole numbers, and which of two versions is newer.
#include "update/version_rules.h"

namespace vexmoor {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

VersionNumber::VersionNumber(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    digits_ = digits.empty() ? std::string("0") : std::string(digits);
}

std::strong_ordering VersionNumber::operator<=>(const VersionNumber& other) const {
    // Without leading zeros, the longer run of digits is the greater number.
    if (digits_.size() != other.digits_.size())
        return digits_.size() <=> other.digits_.size();
    const int order = digits_.compare(other.digits_);
    return order < 0 ? std::strong_ordering::less
                     : (order > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

VersionTuple version_tuple(std::string_view text) {
    VersionTuple tuple;
    std::size_t filled = 0;
    std::size_t pos = 0;
    while (pos < text.size() && filled < tuple.size()) {
        if (!is_digit(text[pos])) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        while (pos < text.size() && is_digit(text[pos]))
            ++pos;
        tuple[filled++] = VersionNumber(text.substr(begin, pos - begin));
    }
    return tuple;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
    return version_tuple(candidate) > version_tuple(current);
}

}  // namespace vexmoor
