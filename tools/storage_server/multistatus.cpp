// Writing the multistatus XML and its properties.
#include "multistatus.h"

#include <cstdio>

#include "dav_paths.h"
#include "http_date.h"

namespace vexmoor::storage_server {
namespace {

// Builds a WebDAV multistatus document from a list of resources, one response element each, in the
// order given. Names, hrefs and entity tags pass through an escaper that decodes UTF-8 one
// sequence at a time and replaces whatever XML can't carry, so odd bytes in a file name can't
// break the document. Entity tags come from an entry's metadata, without reading its content.
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text` (0 when there is none)
// and its code point.
std::size_t utf8_sequence(std::string_view text, char32_t& code) {
    // Reads the first byte unchecked, so `text` must not be empty; the loop in xml_text ensures
    // that.
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // `least` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. The upper bound matters
    // for lead F4, as F4 90 80 80 gives 0x110000.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool xml_character(char32_t code) {
    return code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

std::string hex(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::string entity_tag(const Entry& entry) {
    // Inode 255, size 16 and time 1 give "ff-10-1", quotes included. A negative time wraps to a
    // large unsigned value, which still fits the buffer in hex().
    return "\"" + hex(entry.inode) + "-" + hex(entry.size) + "-" +
           hex(static_cast<std::uint64_t>(entry.modified_ns)) + "\"";
}

std::string xml_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t code = 0;
        const std::size_t length = utf8_sequence(text, code);
        if (length == 0 || !xml_character(code)) {
            out += REPLACEMENT;
            // A malformed sequence costs one byte, so decoding resumes right after it: C3 41
            // becomes the replacement and "A". A well-formed but forbidden character is skipped
            // whole.
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        // The first byte is enough here, since multi-byte sequences start at 0xC2 or above.
        switch (text[0]) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                out += "&#13;";  // a raw CR would be read back as a line end
                break;
            default:
                out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

std::string multistatus_xml(const std::vector<DavResource>& resources) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    for (const auto& resource : resources) {
        const bool folder = resource.entry.kind == EntryKind::folder;
        xml += "<D:response><D:href>";
        xml += xml_text(dav_href(resource.segments, folder));
        xml += "</D:href><D:propstat><D:prop><D:displayname>";
        // An empty path has no last segment, and back() on an empty vector is undefined.
        xml += resource.segments.empty() ? "" : xml_text(resource.segments.back());
        xml += "</D:displayname>";
        if (folder) {
            xml += "<D:resourcetype><D:collection/></D:resourcetype>";
        } else {
            xml += "<D:resourcetype/><D:getcontentlength>" + std::to_string(resource.entry.size) +
                   "</D:getcontentlength>";
        }
        xml += "<D:getlastmodified>" + http_date(resource.entry.modified) +
               "</D:getlastmodified><D:getetag>" + xml_text(entity_tag(resource.entry)) +
               "</D:getetag></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
               "</D:response>\n";
    }
    xml += "</D:multistatus>\n";
    return xml;
}

}  // namespace vexmoor::storage_server
