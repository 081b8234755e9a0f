// URL references as RFC 3986 reads them: parts, resolution against a base, percent and form coding.
#include "core/url_rules.h"

#include "core/ascii_text.h"

namespace vexmoor {
namespace {

// Splits a URL text once into scheme, authority, path, query and fragment, and builds the other
// URL functions on that split. The accessors for scheme, host, port and path segments take the
// whole URL and parse it afresh on each call, so nothing is shared between calls. Resolution
// parses base and reference, picks parts from each, cleans the path and joins the result again.
// The percent and form functions work on single components, and a query must be cut into pairs
// before it is decoded.
bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hex digit, which lets form_decode test and convert with
// the same function.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct HostAndPort {
    std::string host;
    std::string port;
};

// The authority without its user part, split into host and port.
HostAndPort host_and_port(std::string_view url) {
    const UrlReference parts = parse_url_reference(url);
    if (!parts.authority)
        return {};
    std::string_view authority = *parts.authority;
    // The last "@" ends the user part, so "a@b@host" gives "host" and an "@" inside the user part
    // does not end up in the host.
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::size_t host_end = authority.find(':');
    HostAndPort out;
    // A bracketed host contains colons of its own, so the port is looked for only behind the "]".
    // For "[::1]:8080" the bracket closes at 4, the host is "::1", host_end is 5 and the port
    // "8080". Without a closing bracket the rest is all host and the port stays empty.
    if (authority.starts_with("[")) {
        const std::size_t close = authority.find(']');
        out.host = std::string(close == std::string_view::npos ? authority.substr(1)
                                                               : authority.substr(1, close - 1));
        host_end = close == std::string_view::npos ? authority.size() : close + 1;
    } else {
        out.host = std::string(authority.substr(0, host_end));
    }
    if (host_end < authority.size() && authority[host_end] == ':')
        out.port = std::string(authority.substr(host_end + 1));
    return out;
}

// RFC 3986 section 5.2.4.
std::string remove_dot_segments(std::string_view input) {
    // Moves one segment at a time from input to output. For "/a/b/../c" the output grows to
    // "/a/b", then "/../c" cuts it back to "/a" and leaves "/c", giving "/a/c". Each pass shortens
    // the input, so the loop ends.
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            // Only two of the three characters go: the second slash stays as the start of the next
            // segment.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Size 3 is the bare "/..", which still has to leave a closing "/". When the output
            // has no slash left it is emptied, so extra ".." segments cannot climb above the root.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The search skips a leading slash, so a segment is moved together with the slash
            // before it, and at least one character is taken.
            const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

// RFC 3986 section 5.2.3.
std::string merge_paths(const UrlReference& base, std::string_view reference_path) {
    if (base.authority && base.path.empty())
        return "/" + std::string(reference_path);
    // Everything after the last slash of the base is replaced: "/a/b" with "c" gives "/a/c".
    const std::size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return std::string(reference_path);
    return base.path.substr(0, slash + 1) + std::string(reference_path);
}

}  // namespace

// Only the syntax decides, so "localhost:8080" counts as having the scheme "localhost".
bool starts_with_url_scheme(std::string_view text) {
    if (text.empty() || !ascii_letter(text.front()))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return true;
        if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

UrlReference parse_url_reference(std::string_view text) {
    UrlReference url;
    if (starts_with_url_scheme(text)) {
        const std::size_t colon = text.find(':');
        url.scheme = std::string(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    if (text.starts_with("//")) {
        text.remove_prefix(2);
        const std::size_t end = text.find_first_of("/?#");
        url.authority = std::string(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    // The fragment must come off before the query is looked for, because a "?" behind the "#"
    // belongs to the fragment: "a#b?c" has no query.
    const std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        url.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    const std::size_t question = text.find('?');
    if (question != std::string_view::npos) {
        url.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    url.path = std::string(text);
    return url;
}

// Tests whether a part is present, not whether it has text, so a parsed text comes back unchanged,
// "a?" included.
std::string recompose_url(const UrlReference& url) {
    std::string out;
    if (url.scheme)
        out += *url.scheme + ":";
    if (url.authority)
        out += "//" + *url.authority;
    out += url.path;
    if (url.query)
        out += "?" + *url.query;
    if (url.fragment)
        out += "#" + *url.fragment;
    return out;
}

std::string resolve_url(std::string_view base_text, std::string_view reference_text) {
    const UrlReference base = parse_url_reference(base_text);
    const UrlReference reference = parse_url_reference(reference_text);
    UrlReference target;
    // A reference with a scheme takes nothing from the base, even when both schemes are equal.
    if (reference.scheme) {
        target = reference;
        target.path = remove_dot_segments(reference.path);
    } else {
        if (reference.authority) {
            target.authority = reference.authority;
            target.path = remove_dot_segments(reference.path);
            target.query = reference.query;
        } else {
            if (reference.path.empty()) {
                target.path = base.path;
                target.query = reference.query ? reference.query : base.query;
            } else {
                target.path = reference.path.front() == '/'
                                  ? remove_dot_segments(reference.path)
                                  : remove_dot_segments(merge_paths(base, reference.path));
                target.query = reference.query;
            }
            target.authority = base.authority;
        }
        target.scheme = base.scheme;
    }
    // The fragment comes from the reference alone; one on the base is dropped.
    target.fragment = reference.fragment;
    return recompose_url(target);
}

std::string url_scheme(std::string_view url) {
    const UrlReference parts = parse_url_reference(url);
    return parts.scheme ? ascii_lowercase(*parts.scheme) : std::string();
}

std::string url_host(std::string_view url) {
    return ascii_lowercase(host_and_port(url).host);
}

std::string url_port(std::string_view url) {
    return std::string(host_and_port(url).port);
}

bool is_https_url(std::string_view url) {
    const UrlReference parts = parse_url_reference(url);
    if (!parts.scheme || ascii_lowercase(*parts.scheme) != "https" || url_host(url).empty())
        return false;
    for (const char c : url) {
        // Where plain char is signed, bytes from 0x80 up would be negative and fall under 0x20.
        // The cast lets them pass, so only control characters, blanks and backslashes are refused,
        // anywhere in the URL.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ' ' || c == '\\')
            return false;
    }
    return true;
}

std::string percent_encode(std::string_view text, BlankAs blank) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (ascii_letter(c) || ascii_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (c == ' ' && blank == BlankAs::plus) {
            out += '+';
        } else {
            // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". The unsigned value keeps both
            // table indexes within 0 to 15.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            // Both digits must lie inside the text, so a trailing "%4" is copied as it is. "%41"
            // gives 4 * 16 + 1 = 65, "A". Decoded characters are not looked at again: "%2B" yields
            // a "+", not a blank.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Expects the query without its "?", which would otherwise become part of the first name. Pairs
// are split before decoding, so an encoded "%26" in a value does not end it. A name without "="
// gives an empty value, not an absent one.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name) {
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (form_decode(pair.substr(0, equals)) == name) {
            return equals == std::string_view::npos ? std::string()
                                                    : form_decode(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos)
            return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// "/a//b/" gives "a" and "b". Nothing is decoded, so a "%2F" stays inside its segment.
std::vector<std::string> url_path_segments(std::string_view url) {
    const std::string path = parse_url_reference(url).path;
    std::vector<std::string> segments;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t slash = path.find('/', pos);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > pos)
            segments.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return segments;
}

}  // namespace vexmoor
