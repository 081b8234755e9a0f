// Which texts may be handed to the system's browser launcher.
#include "platform/web_url.h"

#include <algorithm>

#include "core/ascii_text.h"

namespace vexmoor {
namespace {

// Locale-free: the prefixes are ASCII, and a locale must not change what counts as "https".
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    return matches_ignoring_ascii_case_at(text, 0, lower_prefix);
}

}  // namespace

bool is_openable_web_url(std::string_view url) {
    std::string_view rest;
    if (starts_with_ignoring_case(url, "https://")) {
        rest = url.substr(8);
    } else if (starts_with_ignoring_case(url, "http://")) {
        rest = url.substr(7);
    } else {
        return false;
    }
    if (rest.empty() || rest.front() == '/')
        return false;  // no host
    return std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass as below 0x20
        // without the cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

}  // namespace vexmoor
