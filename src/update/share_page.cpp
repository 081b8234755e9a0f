// The share page: build files and the manifest link found in the HTML a share link answers with.
// Hand-written scanners rather than regular expressions: the page comes from a server, and a
// backtracking matcher on a hostile page costs time and stack without bound.
#include "update/share_page.h"

#include <array>
#include <tuple>
#include <vector>

#include "core/ascii_text.h"
#include "core/url_rules.h"
#include "update/version_rules.h"

namespace vexmoor {
namespace {

// Finds builds and manifest links by scanning the raw page for a file name, then taking the first
// Download link in a bounded window that begins at that name. A link is then decoded, resolved
// against the base URL and checked for https, in that order. find_latest_drive_update goes through
// the whole page and keeps the best build, while find_drive_update_manifest_url stops at the first
// usable link. The link scanners return views into the page, so the page text has to outlive them.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Works on raw page bytes, before references are decoded, so neither a written-out "&nbsp;" nor
// the two-byte UTF-8 no-break space counts as a blank.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

constexpr bool matches_at(std::string_view text, std::size_t pos, std::string_view word) {
    return matches_ignoring_ascii_case_at(text, pos, word);
}

// The page from `begin` on, UPDATE_SCAN_WINDOW characters long (UTF-8 sequences count once).
std::string_view scan_window(std::string_view page, std::size_t begin) {
    std::size_t end = begin;
    std::size_t characters = 0;
    while (end < page.size()) {
        // Continuation bytes have the form 10xxxxxx and are not counted. In C3 A9 the first byte
        // counts and the second does not, so the pair is one character.
        if ((static_cast<unsigned char>(page[end]) & 0xC0) != 0x80) {
            // Stopping only where a new character starts keeps the last sequence whole: its
            // continuation bytes are still taken before the window ends.
            if (characters == UPDATE_SCAN_WINDOW)
                break;
            ++characters;
        }
        ++end;
    }
    return page.substr(begin, end - begin);
}

// Both offsets count from the start of the window, not of the page. `start` lets a caller retry
// just behind this href, `after` lets it go on behind the value.
struct HrefValue {
    std::string_view value;
    std::size_t start;  // where "href=" stands
    std::size_t after;  // just past the closing quote
};

// The double-quoted value of the next href= at or after `from`.
std::optional<HrefValue> next_href(std::string_view window, std::size_t from) {
    while (true) {
        const std::size_t found = find_ignoring_ascii_case(window, "href=\"", from);
        if (found == std::string_view::npos)
            return std::nullopt;
        const std::size_t begin = found + 6;
        const std::size_t close = window.find('"', begin);
        if (close == std::string_view::npos)
            return std::nullopt;
        if (close > begin)
            return HrefValue{window.substr(begin, close - begin), found, close + 1};
        from = found + 1;
    }
}

// href="..." then anything up to ">", blanks, "Download", blanks, "</a>": the first such link.
std::optional<std::string_view> first_download_link(std::string_view window) {
    std::size_t from = 0;
    while (const auto href = next_href(window, from)) {
        // Looking for ">" from behind the value allows further attributes between the href and the
        // end of the tag.
        std::size_t pos = window.find('>', href->after);
        if (pos != std::string_view::npos) {
            ++pos;
            while (pos < window.size() && is_blank(window[pos]))
                ++pos;
            if (matches_at(window, pos, "download")) {
                pos += 8;
                while (pos < window.size() && is_blank(window[pos]))
                    ++pos;
                // The closing tag has to follow the word directly, blanks aside: ">Download</a>"
                // matches, ">Download all</a>" does not. The value goes back as written on the
                // page, with its references still undecoded.
                if (matches_at(window, pos, "</a>"))
                    return href->value;
            }
        }
        from = href->start + 1;
    }
    return std::nullopt;
}

// `begin` and `end` are offsets into the page, `end` lying just past the extension. `kind` is
// lower case however the page spells it.
struct BuildName {
    std::size_t begin;
    std::size_t end;
    std::string version;
    std::string kind;  // "exe" or "zip"
};

// Vexmoor-Drive-{2 to 4 dot-separated numbers}-x64.{exe|zip} starting at pos.
std::optional<BuildName> build_name_at(std::string_view page, std::size_t pos) {
    static constexpr std::string_view PREFIX = "vexmoor-drive-";
    if (!matches_at(page, pos, PREFIX))
        return std::nullopt;
    std::size_t cursor = pos + PREFIX.size();
    const std::size_t version_begin = cursor;
    int numbers = 0;
    while (true) {
        const std::size_t digits_begin = cursor;
        while (cursor < page.size() && is_digit(page[cursor]))
            ++cursor;
        // Only the first round can fail here, when no digit follows the prefix. Later rounds start
        // only after a digit was seen behind the dot.
        if (cursor == digits_begin)
            return std::nullopt;
        ++numbers;
        // A dot is consumed only when a digit follows and fewer than four numbers were read.
        // "1.2.3.4.5-x64.exe" stops before ".5", where "-x64." is then missing, so it is no build
        // name.
        if (numbers < 4 && cursor + 1 < page.size() && page[cursor] == '.' &&
            is_digit(page[cursor + 1])) {
            ++cursor;
            continue;
        }
        break;
    }
    if (numbers < 2)
        return std::nullopt;
    const std::size_t version_end = cursor;
    if (!matches_at(page, cursor, "-x64."))
        return std::nullopt;
    cursor += 5;
    std::string kind;
    if (matches_at(page, cursor, "exe")) {
        kind = "exe";
    } else if (matches_at(page, cursor, "zip")) {
        kind = "zip";
    } else {
        return std::nullopt;
    }
    return BuildName{pos, cursor + 3,
                     std::string(page.substr(version_begin, version_end - version_begin)), kind};
}

// Where a manifest name ("Vexmoor-Drive-latest.json" or "latest.json") starts, at or after
// `from`, and where it ends.
std::optional<std::pair<std::size_t, std::size_t>> next_manifest_name(std::string_view page,
                                                                      std::size_t from) {
    static constexpr std::string_view LONG_PREFIX = "vexmoor-drive-";
    for (std::size_t pos = from; pos < page.size(); ++pos) {
        // The long form is tried first at each position, so the range covers the full 14 + 11 = 25
        // characters. The short form inside it would only turn up 14 characters later.
        if (matches_at(page, pos, LONG_PREFIX) &&
            matches_at(page, pos + LONG_PREFIX.size(), "latest.json")) {
            return std::make_pair(pos, pos + LONG_PREFIX.size() + 11);
        }
        if (matches_at(page, pos, "latest.json"))
            return std::make_pair(pos, pos + 11);
    }
    return std::nullopt;
}

// `name` is what stands between "&" and ";", and `text` is its replacement in UTF-8.
struct NamedReference {
    std::string_view name;
    std::string_view text;
};

// Names are compared with their letter case, and a name that is not in this table stays in the
// text unchanged.
constexpr std::array<NamedReference, 8> NAMED_REFERENCES{{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", "\xC2\xA0"},
    {"sol", "/"},
    {"num", "#"},
}};

void append_utf8(std::string& out, unsigned long code) {
    // Zero, values beyond the Unicode range and surrogate halves have no valid UTF-8 form here and
    // become the replacement character U+FFFD.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // The first byte carries the high bits and each following byte six more. 0xE9 gives 0xC0 |
        // 3 = C3, then 0x80 | 0x29 = A9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A numeric reference after "&#": its length up to and with ";" and its code point.
std::optional<std::pair<std::size_t, unsigned long>> numeric_reference(std::string_view rest) {
    std::size_t pos = 0;
    const bool hex = !rest.empty() && (rest[0] == 'x' || rest[0] == 'X');
    if (hex)
        ++pos;
    const std::size_t digits_begin = pos;
    unsigned long code = 0;
    while (pos < rest.size()) {
        const char c = rest[pos];
        int digit = -1;
        if (is_digit(c)) {
            digit = c - '0';
        } else if (hex && ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f') {
            digit = ascii_lower(c) - 'a' + 10;
        }
        if (digit < 0)
            break;
        // Once the value is above 0x10FFFF it stops growing, so a long run of digits cannot
        // overflow. The digits are still consumed, and append_utf8 turns the result into U+FFFD.
        code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
        ++pos;
    }
    // "&#;" and "&#x" hold no digits and are no reference; the caller then keeps the "&" as plain
    // text.
    if (pos == digits_begin)
        return std::nullopt;
    // The ";" is optional but belongs to the length when present: "38;" gives length 3 and code
    // 38.
    if (pos < rest.size() && rest[pos] == ';')
        ++pos;
    return std::make_pair(pos, code);
}

}  // namespace

// One pass from left to right, and decoded output is not read again: "&amp;lt;" becomes "&lt;",
// not "<".
std::string decode_html_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (c != '&') {
            out += c;
            ++pos;
            continue;
        }
        const std::string_view rest = text.substr(pos + 1);
        if (rest.starts_with("#")) {
            if (const auto numeric = numeric_reference(rest.substr(1))) {
                append_utf8(out, numeric->second);
                // Two for "&#", then the reference itself: "&#38;" moves on by 2 + 3 = 5.
                pos += 2 + numeric->first;
                continue;
            }
        } else {
            bool decoded = false;
            for (const auto& named : NAMED_REFERENCES) {
                // The size test has to come before the ";" is read, since the page may end right
                // behind the name.
                if (rest.starts_with(named.name) && rest.size() > named.name.size() &&
                    rest[named.name.size()] == ';') {
                    out += named.text;
                    pos += 1 + named.name.size() + 1;
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        // An "&" that opens no known reference is copied, and what follows it is read as ordinary
        // text.
        out += c;
        ++pos;
    }
    return out;
}

std::optional<UpdateInfo> find_latest_drive_update(std::string_view page_html,
                                                   std::string_view base_url) {
    struct Candidate {
        VersionTuple version;
        int priority;
        UpdateInfo info;
    };
    std::optional<Candidate> best;
    std::size_t pos = 0;
    while ((pos = find_ignoring_ascii_case(page_html, "vexmoor-drive-", pos)) !=
           std::string_view::npos) {
        const auto name = build_name_at(page_html, pos);
        if (!name) {
            ++pos;
            continue;
        }
        pos = name->end;
        const auto link = first_download_link(scan_window(page_html, name->begin));
        if (!link)
            continue;
        const std::string download_url = resolve_url(base_url, decode_html_references(*link));
        if (!is_https_url(download_url))
            continue;
        Candidate candidate{version_tuple(name->version), name->kind == "zip" ? 1 : 0,
                            UpdateInfo{name->version,
                                       decode_html_references(
                                           page_html.substr(name->begin, name->end - name->begin)),
                                       download_url, std::string(base_url)}};
        // Strictly greater only: among full ties the first one found stays.
        if (!best || std::tie(candidate.version, candidate.priority) >
                         std::tie(best->version, best->priority)) {
            best = std::move(candidate);
        }
    }
    if (!best)
        return std::nullopt;
    return best->info;
}

std::optional<std::string> find_drive_update_manifest_url(std::string_view page_html,
                                                          std::string_view base_url) {
    std::size_t from = 0;
    while (const auto name = next_manifest_name(page_html, from)) {
        from = name->second;
        const std::string_view window = scan_window(page_html, name->first);
        // Only https is fetched: a download link elsewhere counts as no link, and the window's
        // other links are looked at.
        if (const auto link = first_download_link(window)) {
            const std::string url = resolve_url(base_url, decode_html_references(*link));
            if (is_https_url(url))
                return url;
        }
        std::size_t href_from = 0;
        while (const auto href = next_href(window, href_from)) {
            href_from = href->after;
            const std::string decoded = decode_html_references(href->value);
            if (next_manifest_name(decoded, 0)) {
                const std::string url = resolve_url(base_url, decoded);
                if (is_https_url(url))
                    return url;
            }
        }
    }
    return std::nullopt;
}

}  // namespace vexmoor
