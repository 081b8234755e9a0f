// Lenient UTF-8 stepping: whole code points where the bytes are valid, one byte at a time where
// not.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexmoor {

// One character of a UTF-8 text. An invalid byte counts as one character of its own, so any
// byte sequence can be walked, counted and cut without failing.
struct Utf8Char {
    char32_t code_point = 0;  // meaningful only when valid
    std::size_t size = 1;     // bytes taken, at least 1
    bool valid = false;
};

// The character that starts at byte `pos` (pos < text.size()).
Utf8Char utf8_char_at(std::string_view text, std::size_t pos) noexcept;

// Unicode White_Space (tabs, line breaks, blanks, no-break and ideographic spaces ...).
bool is_unicode_white_space(char32_t code_point) noexcept;

// Whether the character at `pos` is white space; invalid bytes never are.
bool white_space_at(std::string_view text, std::size_t pos, std::size_t* size) noexcept;

}  // namespace vexmoor
