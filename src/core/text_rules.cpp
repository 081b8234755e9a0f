// Small text rules: time stamps, URL and name cleaning, one-line error texts, byte counts.
#include "core/text_rules.h"

#include <array>
#include <charconv>
#include <ctime>

#include "core/ascii_text.h"
#include "core/constants.h"
#include "core/utf8_text.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

// Byte offset just past the first `count` characters (or the text's size).
std::size_t offset_after_chars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        pos += utf8_char_at(text, pos).size;
    }
    return pos;
}

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count)
        pos += utf8_char_at(text, pos).size;
    return count;
}

std::string trim_right_white_space(std::string_view text) {
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t size = 1;
        const bool blank = white_space_at(text, pos, &size);
        pos += size;
        if (!blank)
            end = pos;
    }
    return std::string(text.substr(0, end));
}

bool is_reserved_name_char(unsigned char c) {
    switch (c) {
        case '<':
        case '>':
        case ':':
        case '"':
        case '\\':
        case '|':
        case '?':
        case '*':
            return true;
        default:
            return c <= 0x1FU;
    }
}

// Whether an error body looks like an HTML page; only its beginning is looked at.
bool looks_like_html(std::string_view text) {
    const std::string head = ascii_lowercase(text.substr(0, offset_after_chars(text, 300)));
    return head.find("<html") != std::string::npos || head.find("<!doctype") != std::string::npos;
}

// Every "<...>" with at least one character inside becomes one blank.
std::string strip_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '<') {
            const std::size_t close = text.find('>', pos + 1);
            if (close != std::string_view::npos && close > pos + 1) {
                out += ' ';
                pos = close + 1;
                continue;
            }
        }
        out += text[pos++];
    }
    return out;
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t size = 1;
        if (white_space_at(text, pos, &size)) {
            pending_blank = true;
        } else {
            if (pending_blank && !out.empty())
                out += ' ';
            pending_blank = false;
            out.append(text.substr(pos, size));
        }
        pos += size;
    }
    return out;
}

}  // namespace

std::string trim_text(std::string_view value) {
    // Most texts start and end with a visible ASCII character: nothing to take off, and no need
    // to step through every character to find the last one that is not blank.
    const auto visible_ascii = [](char c) {
        return static_cast<unsigned char>(c) > 0x20U && static_cast<unsigned char>(c) < 0x80U;
    };
    if (!value.empty() && visible_ascii(value.front()) && visible_ascii(value.back()))
        return std::string(value);
    std::size_t begin = 0;
    while (begin < value.size()) {
        std::size_t size = 1;
        if (!white_space_at(value, begin, &size))
            break;
        begin += size;
    }
    return trim_right_white_space(value.substr(begin));
}

std::string now_text() {
    const std::tm local = local_time(std::time(nullptr)).value_or(std::tm{});
    std::array<char, 32> buffer{};
    const std::size_t length =
        std::strftime(buffer.data(), buffer.size(), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer.data(), length);
}

std::string normalize_url(std::string_view value) {
    std::string url = trim_text(value);
    if (url.empty())
        url = std::string(DEFAULT_STORAGE_URL);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string safe_segment(std::string_view value, std::string_view fallback) {
    std::string text = trim_text(value);
    for (char& c : text) {
        if (is_reserved_name_char(static_cast<unsigned char>(c)))
            c = '_';
    }
    const auto edge = [](char c) { return c == ' ' || c == '.'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && edge(text[begin]))
        ++begin;
    while (end > begin && edge(text[end - 1]))
        --end;
    if (begin == end)
        return std::string(fallback);
    return text.substr(begin, end - begin);
}

std::string compact_error_text(std::string_view value, std::size_t limit) {
    std::string text = trim_text(value);
    if (text.empty())
        return text;
    if (looks_like_html(text))
        text = strip_tags(text);
    text = collapse_white_space(text);
    if (count_chars(text) <= limit)
        return text;
    // Below three there is no room for the ellipsis and any text; keep within the limit anyway.
    if (limit < 3)
        return std::string(limit, '.');
    return trim_right_white_space(
               std::string_view(text).substr(0, offset_after_chars(text, limit - 3))) +
           "...";
}

std::string format_bytes(std::int64_t value) {
    static constexpr std::array<const char*, 5> UNITS = {"B", "KB", "MB", "GB", "TB"};
    double size = static_cast<double>(value);
    for (std::size_t unit = 0; unit < UNITS.size(); ++unit) {
        if (size < 1024.0 || unit + 1 == UNITS.size()) {
            if (unit == 0)
                return std::to_string(value) + " B";
            // to_chars: a "." whatever locale the GUI toolkit has switched to.
            std::array<char, 64> buffer{};
            const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), size,
                                               std::chars_format::fixed, 1);
            return std::string(buffer.data(), written.ptr) + " " + UNITS[unit];
        }
        size /= 1024.0;
    }
    return {};  // not reached: the last unit always returns
}

std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t line_end = text.find('\n', pos);
        if (line_end == std::string_view::npos)
            line_end = text.size();
        lines.push_back(text.substr(pos, line_end - pos));
        pos = line_end + 1;
    }
    return lines;
}

}  // namespace vexmoor
