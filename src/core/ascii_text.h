// ASCII case and hex digits: the one home of these small helpers, locale-free on purpose. Header
// only, so that the libraries below the core (platform, http) use the same ones.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexmoor {

constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// A-Z as a-z (or a-z as A-Z); every other byte as it was.
inline std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

inline std::string ascii_uppercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_upper(c);
    return out;
}

// Whether `lower_word` (written in lower case) stands at `pos` of `text`, ASCII case ignored.
constexpr bool matches_ignoring_ascii_case_at(std::string_view text, std::size_t pos,
                                              std::string_view lower_word) {
    if (pos > text.size() || text.size() - pos < lower_word.size())
        return false;
    for (std::size_t i = 0; i < lower_word.size(); ++i) {
        if (ascii_lower(text[pos + i]) != lower_word[i])
            return false;
    }
    return true;
}

// The first place at or after `from` where `lower_word` stands, ASCII case ignored; npos when
// there is none.
constexpr std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view lower_word,
                                               std::size_t from = 0) {
    for (std::size_t pos = from; pos <= text.size() && text.size() - pos >= lower_word.size();
         ++pos) {
        if (matches_ignoring_ascii_case_at(text, pos, lower_word))
            return pos;
    }
    return std::string_view::npos;
}

constexpr bool contains_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
    return find_ignoring_ascii_case(text, lower_word) != std::string_view::npos;
}

enum class HexCase { lower, upper };

// Two hex digits per byte.
inline std::string hex_encode(const unsigned char* bytes, std::size_t size,
                              HexCase letters = HexCase::lower) {
    const char* digits = letters == HexCase::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace vexmoor
