// Header fields of an answer: case-insensitive lookup and the reading of raw header lines.
#include "http/http_types.h"

#include "core/ascii_text.h"

namespace vexmoor {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Strips spaces and tabs only, so line ends must already be gone. The result is a view into the
// caller's text, empty when the text is all blanks.
std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

void HttpHeaders::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

// Without a stored field the text is dropped, as for a folded line directly after the status line.
void HttpHeaders::extend_last(std::string_view more) {
    if (!fields_.empty()) {
        fields_.back().value += ' ';
        fields_.back().value += more;
    }
}

bool HttpHeaders::contains(std::string_view name) const {
    for (const HttpHeader& field : fields_) {
        if (equals_ignoring_ascii_case(field.name, name)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const HttpHeader& field : fields_) {
        if (equals_ignoring_ascii_case(field.name, name)) {
            found.push_back(field.value);
        }
    }
    return found;
}

// Joins repeated fields in arrival order: "a" and "b" give "a, b". An absent name and a field with
// an empty value both give ""; contains() tells them apart.
std::string HttpHeaders::combined(std::string_view name) const {
    std::string joined;
    bool first = true;
    for (const HttpHeader& field : fields_) {
        if (equals_ignoring_ascii_case(field.name, name)) {
            // A flag rather than a test of joined, so an empty first value still gets its
            // separator: "" and "b" give ", b".
            if (!first) {
                joined += ", ";
            }
            joined += field.value;
            first = false;
        }
    }
    return joined;
}

void read_header_line(std::string_view line, HttpResponse& response) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 200 OK": the reason is what follows the status code.
        std::string_view reason;
        const auto first_space = line.find(' ');
        // "HTTP/2 200" has no second space, so the reason stays empty and the retry log falls back
        // to the status number.
        if (first_space != std::string_view::npos) {
            const auto second_space = line.find(' ', first_space + 1);
            if (second_space != std::string_view::npos) {
                reason = line.substr(second_space + 1);
            }
        }
        response.reason.assign(trim_blanks(reason));
        // A status line starts a new answer. After a redirect or an interim answer, only the last
        // one's fields and body may remain.
        response.headers.clear();
        response.body.clear();
        return;
    }
    if (line.empty()) {
        return;
    }
    if (is_blank(line.front())) {
        // An obsolete folded line continues the previous field's value after one blank.
        const std::string_view more = trim_blanks(line);
        if (!more.empty()) {
            response.headers.extend_last(more);
        }
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return;
    }
    const std::string_view name = line.substr(0, colon);
    if (is_blank(name.back())) {
        return;  // "Name :" is malformed; a field name never ends in white space
    }
    response.headers.add(std::string(name), std::string(trim_blanks(line.substr(colon + 1))));
}

}  // namespace vexmoor
