// Reading the storage service's answer bodies defensively: any body gives a usable map.
#include "engine/answer_object.h"

#include <algorithm>
#include <cstdint>

namespace vexmoor {
namespace {

// Turns a reply body into a JSON object and reads members from it, with malformed content handled
// by return values, not exceptions. parse_answer_object files text that is not JSON under "error",
// cleaned by valid_utf8_prefix, which walks it one utf8_sequence_length step at a time.
// answer_error_or later finds that text just as it finds an error the service sent as JSON, and
// member_is_set decides whether it counts. No state is kept between calls.
constexpr std::size_t ANSWER_ERROR_TEXT_CHARS = 500;
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of text, or 0 when it is not valid
// (overlong forms, surrogates and values above U+10FFFF count as invalid).
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall through to 0; the
    // overlong test below therefore needs only lengths 3 and 4.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
    } else {
        return 0;
    }
    // Must precede the loop, since byte() does no bounds check.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code_point = (code_point << 6) | (byte(i) & 0x3Fu);
    }
    const bool overlong =
        (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    // The lead byte alone can't rule these out: F4 90 80 80 gets this far and decodes to 0x110000.
    if (overlong || surrogate || code_point > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

std::string valid_utf8_prefix(std::string_view text, std::size_t max_code_points) {
    std::string out;
    out.reserve(std::min(text.size(), max_code_points * 4));
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size() && count < max_code_points) {
        const std::size_t length = utf8_sequence_length(text.substr(pos));
        if (length == 0) {
            out += REPLACEMENT_CHARACTER;
            // Advancing a single byte lets decoding resume at the next valid character: E2 82 41
            // becomes two replacements, then "A".
            pos += 1;
        } else {
            out.append(text, pos, length);
            pos += length;
        }
        ++count;
    }
    return out;
}

AnswerObject parse_answer_object(std::string_view body) {
    AnswerObject parsed = AnswerObject::parse(body, nullptr, /*allow_exceptions=*/false);
    // An empty body lands here too and gives an empty "error", which member_is_set treats as
    // unset, so answer_error_or returns its fallback.
    if (parsed.is_discarded()) {
        return AnswerObject{{"error", valid_utf8_prefix(body, ANSWER_ERROR_TEXT_CHARS)}};
    }
    if (parsed.is_object()) {
        return parsed;
    }
    return AnswerObject::object();
}

bool member_is_set(const AnswerObject& answer, std::string_view name) {
    if (!answer.is_object()) {
        return false;
    }
    const auto found = answer.find(name);
    if (found == answer.end()) {
        return false;
    }
    const AnswerObject& value = *found;
    switch (value.type()) {
        case AnswerObject::value_t::null:
            return false;
        case AnswerObject::value_t::boolean:
            return value.get<bool>();
        case AnswerObject::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case AnswerObject::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case AnswerObject::value_t::number_float:
            return value.get<double>() != 0.0;
        case AnswerObject::value_t::string:
            // json::empty() counts every string as one value, so look at the text itself.
            return !value.get_ref<const std::string&>().empty();
        case AnswerObject::value_t::array:
        case AnswerObject::value_t::object:
            return !value.empty();
        case AnswerObject::value_t::binary:
            return true;
        case AnswerObject::value_t::discarded:
            return false;
    }
    return false;
}

std::string answer_error_or(const AnswerObject& answer, std::string_view fallback) {
    if (!member_is_set(answer, "error")) {
        return std::string(fallback);
    }
    // at() can't throw here, because member_is_set has confirmed an object holding this key.
    const AnswerObject& error = answer.at("error");
    if (error.is_string()) {
        return error.get<std::string>();
    }
    // The default handler would throw on invalid UTF-8 inside a string; replace substitutes
    // U+FFFD. Indent -1 keeps the text on one line.
    return error.dump(-1, ' ', false, AnswerObject::error_handler_t::replace);
}

}  // namespace vexmoor
