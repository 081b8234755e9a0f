// Percent-coding and HTML escaping for the server's requests and pages.
#include "url_coding.h"

#include "api_error.h"

namespace vexmoor::storage_server {
namespace {

// Turns query strings into decoded pairs and codes text for URLs and HTML. parse_query splits the
// raw text first and decodes each part afterwards, so a coded "&" or "=" stays inside its name or
// value. A non-hex digit travels up as -1 here, as nullopt from percent_decode and as a 400
// ApiError from parse_query.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%4" is refused since 0 + 2 reaches its size of 2, while
            // "%41" passes and gives 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

QueryParams parse_query(std::string_view query) {
    QueryParams params;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        // Advances before any `continue`, so the loop ends. After a trailing "&", end + 1 equals
        // the size, which substr accepts as an empty rest.
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (pair.empty())
            continue;
        // Only the first "=" splits: "a=b=c" gives "a" and "b=c". Without one, the whole pair is
        // the name and the value is empty.
        const auto equals = pair.find('=');
        auto name = percent_decode(pair.substr(0, equals), true);
        auto value = percent_decode(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1), true);
        if (!name || !value)
            throw ApiError(400, "Malformed query string.");
        params.emplace_back(std::move(*name), std::move(*value));
    }
    return params;
}

// The first of several equal names wins. A name given without a value yields an empty string, not
// nullopt.
std::optional<std::string> query_value(const QueryParams& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// "/" is coded too, as %2F, so encode a path segment by segment if its slashes must remain.
std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would index HEX out of range;
        // as unsigned, 0xC3 gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
    return out;
}

// Escaping both quote characters makes the result fit quoted attribute values as well as text.
// Calling it twice would turn "&amp;" into "&amp;amp;".
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace vexmoor::storage_server
