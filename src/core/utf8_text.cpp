// Lenient UTF-8 stepping and the Unicode white space set.
#include "core/utf8_text.h"

namespace vexmoor {
namespace {

// Bytes 0x80 to 0xBF, of the form 10xxxxxx, whose low six bits carry data.
bool continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

}  // namespace

Utf8Char utf8_char_at(std::string_view text, std::size_t pos) noexcept {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    const unsigned char lead = at(0);
    if (lead < 0x80U)
        return {lead, 1, true};

    // Well-formed sequences as Unicode defines them: no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    std::size_t size = 0;
    // Range allowed for the second byte, narrowed for four leads: 0xE0 and 0xF0 raise the lower
    // end to shut out overlong forms, 0xED lowers the upper end to shut out surrogates, and 0xF4
    // lowers it to stop at U+10FFFF.
    unsigned char low = 0x80U;
    unsigned char high = 0xBFU;
    char32_t value = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2U && lead <= 0xDFU) {
        size = 2;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        size = 3;
        value = lead & 0x0FU;
        if (lead == 0xE0U)
            low = 0xA0U;
        if (lead == 0xEDU)
            high = 0x9FU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        size = 4;
        value = lead & 0x07U;
        if (lead == 0xF0U)
            low = 0x90U;
        if (lead == 0xF4U)
            high = 0x8FU;
    } else {
        // The default result is invalid with size 1, so a caller adding the size steps over one
        // byte and tries again at the next.
        return {};
    }
    // Must come before the later bytes are read: a sequence cut off by the end of the text would
    // be read past it.
    if (left < size)
        return {};
    const unsigned char second = at(1);
    if (second < low || second > high)
        return {};
    // Each further byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    value = (value << 6U) | (second & 0x3FU);
    for (std::size_t i = 2; i < size; ++i) {
        if (!continuation(at(i)))
            return {};
        value = (value << 6U) | (at(i) & 0x3FU);
    }
    return {value, size, true};
}

bool is_unicode_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The size is stored whatever the answer, so callers can advance by it either way.
bool white_space_at(std::string_view text, std::size_t pos, std::size_t* size) noexcept {
    const Utf8Char ch = utf8_char_at(text, pos);
    if (size != nullptr)
        *size = ch.size;
    return ch.valid && is_unicode_white_space(ch.code_point);
}

}  // namespace vexmoor
