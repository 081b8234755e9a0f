// Password protection for the configuration file: DPAPI through the platform, Base64 text form.
#include "core/secret_protection.h"

#include <cstdint>
#include <exception>
#include <vector>

#include "core/base64.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// Turns a password into text that a configuration file can hold, and back again. Protecting passes
// the bytes to the platform and writes the result as Base64 behind a prefix; unprotecting checks
// that prefix, reverses both steps and accepts the bytes only if they are valid UTF-8. Both
// directions need Windows, and each reports failure as the empty text, so callers get no reason
// and no exception derived from std::exception.
constexpr std::string_view PROTECTED_PREFIX = "dpapi:";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(const std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        // The range allowed for the second byte, narrowed below for four lead bytes. For example,
        // ED A0 80 would encode the surrogate U+D800; lead ED lowers the limit to 9F, so A0 is
        // refused.
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;  // overlong
            if (lead == 0xED)
                high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;  // overlong
            if (lead == 0xF4)
                high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Has to come before the reads below, which index up to i + length - 1. A sequence cut off
        // by the end of the input is invalid.
        if (bytes.size() - i < length)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::string protect_local_secret(std::string_view value) {
    if (value.empty())
        return {};
    try {
        Platform& platform = current_platform();
        if (!platform.is_windows())
            return {};
        const std::vector<std::uint8_t> plain(value.begin(), value.end());
        const auto protected_bytes = platform.protect_data(plain);
        if (!protected_bytes)
            return {};
        return std::string(PROTECTED_PREFIX) + base64_encode(*protected_bytes);
    } catch (const std::exception&) {
        return {};
    }
}

std::string unprotect_local_secret(std::string_view value) {
    // substr clamps its length, so a value shorter than the prefix compares unequal instead of
    // throwing.
    if (value.substr(0, PROTECTED_PREFIX.size()) != PROTECTED_PREFIX)
        return {};
    try {
        Platform& platform = current_platform();
        if (!platform.is_windows())
            return {};
        const auto protected_bytes = base64_decode(value.substr(PROTECTED_PREFIX.size()));
        if (!protected_bytes)
            return {};
        const auto plain = platform.unprotect_data(*protected_bytes);
        if (!plain || !is_valid_utf8(*plain))
            return {};
        return std::string(plain->begin(), plain->end());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace vexmoor
