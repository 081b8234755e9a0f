// Header and cookie look-up of a request, and the JSON answers every handler uses.
#include "http_exchange.h"

namespace vexmoor::storage_server {

// Finds header and cookie values in a parsed request and builds JSON answers. Both look-ups scan
// the header list in stored order and compare names byte for byte, so they rely on names already
// being in lower case. Cookie parsing cuts pieces out with the trimming helper, which only narrows
// a view, so the viewed text must outlive the result.
std::string_view trim_header_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string Request::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers) {
        if (name == lower_name)
            return value;
    }
    return {};
}

std::optional<std::string> Request::cookie(std::string_view cookie_name) const {
    for (const auto& [name, value] : headers) {
        if (name != "cookie")
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            const auto end = rest.find(';');
            const std::string_view pair = trim_header_blanks(rest.substr(0, end));
            // Advance before the checks below, since their `continue` would otherwise retry the
            // same pair forever. The last pair needs its own case: npos + 1 wraps to 0, and
            // substr(0) would start over.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos)
                continue;
            // Only the first "=" splits, so "a=b=c" yields the value "b=c" for "a".
            if (trim_header_blanks(pair.substr(0, equals)) == cookie_name) {
                return std::string(trim_header_blanks(pair.substr(equals + 1)));
            }
        }
    }
    return std::nullopt;
}

Response json_response(unsigned status, const nlohmann::json& body) {
    Response response;
    response.status = status;
    // Names from the disk or the request may not be valid UTF-8; never let that abort an answer.
    response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

Response error_response(unsigned status, std::string_view message) {
    return json_response(status, nlohmann::json{{"error", message}});
}

}  // namespace vexmoor::storage_server
