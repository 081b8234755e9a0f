// Standard Base64 with "=" padding; decoding passes over characters outside the alphabet.
#include "core/base64.h"

#include <array>

namespace vexmoor {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t NOT_IN_ALPHABET = 0xFF;

constexpr auto DECODE_TABLE = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(NOT_IN_ALPHABET);
    for (std::size_t i = 0; i < ALPHABET.size(); ++i) {
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

}  // namespace

std::string base64_encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text += ALPHABET[(group >> 18) & 0x3F];
        text += ALPHABET[(group >> 12) & 0x3F];
        text += ALPHABET[(group >> 6) & 0x3F];
        text += ALPHABET[group & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        text += ALPHABET[(group >> 18) & 0x3F];
        text += ALPHABET[(group >> 12) & 0x3F];
        text += "==";
    } else if (left == 2) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        text += ALPHABET[(group >> 18) & 0x3F];
        text += ALPHABET[(group >> 12) & 0x3F];
        text += ALPHABET[(group >> 6) & 0x3F];
        text += '=';
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t group = 0;
    int quad_pos = 0;  // characters of the current group of four seen so far
    int pads = 0;      // closing "=" seen for the current group
    for (const char c : text) {
        if (c == '=') {
            // "=" closes a group only after two or three characters of it; elsewhere it is noise.
            if (quad_pos >= 2 && quad_pos + ++pads >= 4)
                return bytes;
            continue;
        }
        const std::uint8_t value = DECODE_TABLE[static_cast<unsigned char>(c)];
        if (value == NOT_IN_ALPHABET)
            continue;
        pads = 0;
        group = (group << 6) | value;
        ++quad_pos;
        if (quad_pos == 2) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 4));
        } else if (quad_pos == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 2));
        } else if (quad_pos == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group));
            quad_pos = 0;
            group = 0;
        }
    }
    // A lone character is a wrong length; two or three need their closing "=".
    if (quad_pos != 0)
        return std::nullopt;
    return bytes;
}

}  // namespace vexmoor
