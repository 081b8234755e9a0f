// The PROPFIND answer reader on expat: namespaces by URI, no DTD, no entities, a size cap.
#include "restore/multistatus_reader.h"

#include <expat.h>

#include <memory>
#include <optional>

#include "core/ascii_text.h"
#include "restore/dav_paths.h"
#include "restore/remote_path_parts.h"

namespace vexmoor {
namespace {

// expat joins an element's namespace URI and local name with this separator.
constexpr char NS_SEPARATOR = '\x01';
constexpr std::string_view DAV = "DAV:";
// Deeper nesting than any Multi-Status answer needs is refused.
constexpr std::size_t MAX_DEPTH = 64;

// Gives a name in the form expat passes to the handlers: "response" becomes "DAV:", the byte 0x01,
// then "response". Every comparison goes through this, so the prefix a server picked plays no
// part.
std::string dav_name(std::string_view local) {
    return std::string(DAV) + NS_SEPARATOR + std::string(local);
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Shared by all handlers through expat's user data pointer. `response` holds a value only while an
// element response directly below the root is open. Properties gather in `propstat` first, because
// the status that decides whether they count may come after them.
struct ReadState {
    XML_Parser parser = nullptr;
    std::vector<std::string> stack;  // namespaced names of the open elements
    std::vector<MultistatusResponse> responses;
    std::optional<MultistatusResponse> response;
    MultistatusResponse propstat;  // the properties of the propstat being read
    bool propstat_collection = false;
    std::string propstat_status;
    std::string text;  // text of the innermost element being collected
    // Not empty once reading was given up; the handlers then return early and read_multistatus
    // throws this text.
    std::string refusal;

    // The first reason is kept. The stop can't be resumed, so XML_Parse comes back with an error
    // and the caller looks here for the reason.
    void refuse(std::string why) {
        if (refusal.empty()) {
            refusal = std::move(why);
        }
        XML_StopParser(parser, XML_FALSE);
    }

    // Counts from the innermost open element, which is 0; its parent is 1. With multistatus,
    // response and href open, inside("response", 1) looks at index 3 - 1 - 1 = 1 and holds. The
    // size test keeps the index from wrapping below zero.
    [[nodiscard]] bool inside(std::string_view local, std::size_t from_top) const {
        return stack.size() > from_top && stack[stack.size() - 1 - from_top] == dav_name(local);
    }
};

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char** /*attributes*/) {
    auto* state = static_cast<ReadState*>(user);
    // expat may still call handlers after a stop; they do nothing then.
    if (!state->refusal.empty()) {
        return;
    }
    const std::string element(name);
    // The stack is empty only at the root element, so this tests the document's top and nothing
    // else.
    if (state->stack.empty() && element != dav_name("multistatus")) {
        state->refuse("the answer is not a DAV:multistatus document");
        return;
    }
    // Tested before the push: with 64 elements open, the 65th is refused.
    if (state->stack.size() >= MAX_DEPTH) {
        state->refuse("the answer nests too deeply");
        return;
    }
    // Pushed before the tests below, which count the new element itself: a response below the root
    // makes a size of 2, and inside(…, 1) asks for its parent.
    state->stack.push_back(element);
    state->text.clear();
    if (element == dav_name("response") && state->stack.size() == 2) {
        state->response.emplace();
    } else if (element == dav_name("propstat") && state->response) {
        // A response may hold several propstats; clearing all three fields keeps one's values and
        // status out of the next.
        state->propstat = MultistatusResponse{};
        state->propstat_collection = false;
        state->propstat_status.clear();
    } else if (element == dav_name("collection") && state->inside("resourcetype", 1)) {
        // Noted only for the propstat, since its status may still show that the property doesn't
        // count.
        state->propstat_collection = true;
    }
}

// A propstat counts when its status is 2xx, or when it names none.
bool status_is_success(std::string_view status) {
    if (status.empty()) {
        return true;
    }
    // In "HTTP/1.1 200 OK" the first space is at 8, so the character at 9 decides: '2' counts, the
    // '4' of a 404 does not. A text with no space, or nothing after it, is no success.
    const auto space = status.find(' ');
    if (space == std::string_view::npos || space + 1 >= status.size()) {
        return false;
    }
    return status[space + 1] == '2';
}

// Indented answers put line breaks around values; an all-blank text becomes empty, which on_end
// treats as not given.
std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Values are taken when their element closes, because only then is the text complete. The closing
// element is still on the stack during all tests here, so inside(…, 1) means its parent.
void XMLCALL on_end(void* user, const XML_Char* name) {
    auto* state = static_cast<ReadState*>(user);
    if (!state->refusal.empty() || state->stack.empty()) {
        return;
    }
    const std::string element(name);
    const std::string text = trimmed(state->text);
    // Cleared so that a child's text can't become part of its parent's.
    state->text.clear();
    if (state->response) {
        MultistatusResponse& props = state->propstat;
        // The parent is checked because WebDAV properties can hold href elements too; those must
        // not replace the entry's own.
        if (element == dav_name("href") && state->inside("response", 1)) {
            state->response->href = text;
        } else if (element == dav_name("status") && state->inside("propstat", 1)) {
            state->propstat_status = text;
        } else if (state->inside("prop", 1)) {
            if (element == dav_name("displayname")) {
                props.display_name = text;
            } else if (element == dav_name("getcontentlength")) {
                props.content_length = text;
            } else if (element == dav_name("getlastmodified")) {
                props.last_modified = text;
            } else if (element == dav_name("getetag")) {
                props.etag = text;
            }
        } else if (element == dav_name("propstat") && state->inside("response", 1)) {
            // The propstat is complete only here, so this is where its status can decide. Servers
            // report properties they don't have in a propstat with status 404, which is dropped
            // whole.
            if (status_is_success(state->propstat_status)) {
                MultistatusResponse& r = *state->response;
                // Several successful propstats add up: a later one can't take back the collection
                // flag, and its empty values leave earlier ones standing.
                r.collection = r.collection || state->propstat_collection;
                if (!props.display_name.empty())
                    r.display_name = props.display_name;
                if (!props.content_length.empty())
                    r.content_length = props.content_length;
                if (!props.last_modified.empty())
                    r.last_modified = props.last_modified;
                if (!props.etag.empty())
                    r.etag = props.etag;
            }
        } else if (element == dav_name("response") && state->stack.size() == 2) {
            // Moving the response out and resetting it ends the entry; until the next one opens,
            // on_end picks up no values.
            state->responses.push_back(std::move(*state->response));
            state->response.reset();
        }
    }
    // Popped last, since the tests above need the closing element in place.
    state->stack.pop_back();
}

// expat may deliver one text in several calls, so pieces are appended; on_start and on_end clear
// the buffer at each tag.
void XMLCALL on_text(void* user, const XML_Char* data, int length) {
    auto* state = static_cast<ReadState*>(user);
    if (!state->refusal.empty()) {
        return;
    }
    // Only short leaf texts are kept; a megabyte of text in one element is not a property.
    if (state->text.size() + static_cast<std::size_t>(length) > 64 * 1024) {
        state->refuse("a text in the answer is too long");
        return;
    }
    state->text.append(data, static_cast<std::size_t>(length));
}

void XMLCALL on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<ReadState*>(user)->refuse("the answer carries a document type declaration");
}

// Entity declarations live inside a document type, which on_doctype refuses as well; whichever
// handler runs first sets the reason.
void XMLCALL on_entity_declaration(void* user, const XML_Char*, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
    static_cast<ReadState*>(user)->refuse("the answer declares an entity");
}

// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 and 2024, but
// 28 in 1900.
int day_of_month_limit(int month, int year) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end. January and February
    // belong to the year before: 1970-01-01 is worked out with y = 1969.
    y -= m <= 2;
    // Rounds down for negative years too, so yoe stays within 0 to 399. For 1969 the era is 4 and
    // yoe is 369.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year with 1 March as 0. January is month 10 here: (153 * 10 + 2) / 5 = 306, so 1
    // January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For that date
    // doe is 134685 + 92 - 3 + 306 = 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Digits only, without sign or blanks; at most four of them, so the value can't overflow. "06"
// gives 6.
std::optional<int> digits(std::string_view text) {
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::vector<MultistatusResponse> read_multistatus(std::string_view xml) {
    if (xml.size() > MAX_MULTISTATUS_BYTES) {
        throw MultistatusError("the folder listing is larger than " +
                               std::to_string(MAX_MULTISTATUS_BYTES / (1024 * 1024)) + " MB");
    }
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
        XML_ParserCreateNS(nullptr, NS_SEPARATOR));
    if (!parser) {
        throw MultistatusError("out of memory reading the folder listing");
    }
    // expat keeps a bare pointer to this, so it must live through every XML_Parse call below.
    ReadState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), on_start, on_end);
    XML_SetCharacterDataHandler(parser.get(), on_text);
    XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
    XML_SetEntityDeclHandler(parser.get(), on_entity_declaration);
    // No external entity or DTD is ever fetched.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Parsed in steps: expat takes an int length.
    constexpr std::size_t STEP = 1 << 20;
    std::size_t at = 0;
    // Runs once even for empty input, so that expat reports the missing root element instead of an
    // empty list being returned.
    do {
        const std::size_t step = std::min(STEP, xml.size() - at);
        // Only the final piece carries the end flag, which makes expat report a document that
        // breaks off. 2.5 MiB go in as 1, 1 and 0.5 MiB.
        const bool last = at + step == xml.size();
        if (XML_Parse(parser.get(), xml.data() + at, static_cast<int>(step),
                      last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            // A stop by a handler also arrives as a parse error; the stored reason says more than
            // expat's text for it.
            if (!state.refusal.empty()) {
                throw MultistatusError(state.refusal);
            }
            throw MultistatusError(std::string("the folder listing is not readable XML (") +
                                   XML_ErrorString(XML_GetErrorCode(parser.get())) + ")");
        }
        at += step;
    } while (at < xml.size());
    if (!state.refusal.empty()) {
        throw MultistatusError(state.refusal);
    }
    return std::move(state.responses);
}

std::optional<std::int64_t> parse_http_date(std::string_view text) {
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    static constexpr std::string_view MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto comma = text.find(", ");
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(comma + 2);
    // day month year hh:mm:ss GMT
    std::vector<std::string_view> words;
    // Splits at single spaces, so a doubled space yields an empty word and the date fails the
    // checks below.
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        words.push_back(rest.substr(0, space));
        if (space == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(space + 1);
    }
    // The length of the time word is tested before its characters are indexed.
    if (words.size() != 5 || words[4] != "GMT" || words[3].size() != 8 || words[3][2] != ':' ||
        words[3][5] != ':') {
        return std::nullopt;
    }
    int month = 0;
    for (int i = 0; i < 12; ++i) {
        if (words[1] == MONTHS[i]) {
            month = i + 1;
        }
    }
    const auto day = digits(words[0]);
    const auto year = digits(words[2]);
    const auto hour = digits(words[3].substr(0, 2));
    const auto minute = digits(words[3].substr(3, 2));
    const auto second = digits(words[3].substr(6, 2));
    // The order matters: a missing month or number ends the test before it is used as an index or
    // dereferenced. Second 60 is let through for leap seconds and counts as the first second of
    // the next minute.
    if (month == 0 || !day || !year || !hour || !minute || !second || *year < 1970 || *day < 1 ||
        *day > day_of_month_limit(month, *year) || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    // For the date above: 9075 days * 86400 + 8 * 3600 + 49 * 60 + 37 = 784111777. The day count
    // is 64-bit, which carries the whole sum.
    return days_from_civil(*year, static_cast<unsigned>(month), static_cast<unsigned>(*day)) *
               86400 +
           *hour * 3600 + *minute * 60 + *second;
}

RemoteListing listing_from_multistatus(const std::vector<MultistatusResponse>& responses,
                                       std::string_view mount_path, std::string_view folder_path) {
    RemoteListing listing;
    listing.remote_path = std::string(folder_path);
    const std::vector<std::string> folder = path_segments(folder_path);
    const std::vector<std::string> mount = path_segments(mount_path);
    // Each response becomes an entry, a line in `refused`, or nothing when it is the folder
    // itself; a bad one doesn't stop the rest.
    for (const MultistatusResponse& response : responses) {
        std::string_view href = response.href;
        if (href.empty()) {
            listing.refused.emplace_back("an answer entry without an href");
            continue;
        }
        // An absolute URL: only its path counts (the host is the one asked).
        if (equals_ignoring_ascii_case(href.substr(0, 8), "https://") ||
            equals_ignoring_ascii_case(href.substr(0, 7), "http://")) {
            const auto authority = href.find("//") + 2;
            const auto path_start = href.find('/', authority);
            // A URL that ends after its host stands for the root.
            href = path_start == std::string_view::npos ? std::string_view("/")
                                                        : href.substr(path_start);
        }
        if (href.front() != '/' || href.find_first_of("?#") != std::string_view::npos) {
            listing.refused.push_back("an href that is not a plain path: " + response.href);
            continue;
        }
        std::vector<std::string> segments;
        bool decodable = true;
        // Split first, decoded second: "a%2Fb" stays one segment named "a/b" and can't pass for
        // two levels.
        for (const std::string& raw : path_segments(href)) {
            std::optional<std::string> decoded = percent_decoded(raw);
            if (!decoded) {
                decodable = false;
                break;
            }
            segments.push_back(std::move(*decoded));
        }
        // The length is tested first because std::equal reads as many segments as the mount has.
        const bool under_mount = decodable && segments.size() >= mount.size() &&
                                 std::equal(mount.begin(), mount.end(), segments.begin());
        if (!under_mount) {
            listing.refused.push_back("an href outside the storage's folder: " + response.href);
            continue;
        }
        // From here on the segments count from the storage top, as those of `folder` do.
        segments.erase(segments.begin(), segments.begin() + static_cast<long>(mount.size()));
        if (segments == folder) {
            continue;  // the listed folder itself
        }
        // Exactly one segment more than the folder: for "Backups/Docs", "Backups/Docs/a" is a
        // child and "Backups/Docs/a/b" is not.
        const bool child = segments.size() == folder.size() + 1 &&
                           std::equal(folder.begin(), folder.end(), segments.begin());
        if (!child) {
            listing.refused.push_back("an href outside the listed folder: " + response.href);
            continue;
        }
        RemoteEntry entry;
        entry.name = segments.back();
        entry.folder = response.collection;
        entry.etag = response.etag;
        entry.modified_unix_seconds = parse_http_date(response.last_modified);
        if (!entry.folder) {
            const std::string& length = response.content_length;
            // 18 digits stay below the 64-bit limit of about 9.2 * 10^18. Once `number` is false
            // it stays false and the sum stops growing, so a longer text can't overflow either.
            bool number = !length.empty() && length.size() <= 18;
            std::int64_t size = 0;
            for (const char c : length) {
                number = number && c >= '0' && c <= '9';
                size = number ? size * 10 + (c - '0') : 0;
            }
            if (!number) {
                listing.refused.push_back("a file without a length: " + response.href);
                continue;
            }
            entry.size = size;
        }
        listing.entries.push_back(std::move(entry));
    }
    return listing;
}

}  // namespace vexmoor
