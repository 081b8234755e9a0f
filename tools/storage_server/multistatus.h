// The 207 Multi-Status body of a PROPFIND answer, in namespace "DAV:".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "confined_fs.h"
#include "remote_segments.h"

namespace vexmoor::storage_server {

inline constexpr const char* MULTISTATUS_CONTENT_TYPE = "application/xml; charset=\"utf-8\"";

// One file or folder of a listing: where it is below the account's root and what it is.
struct DavResource {
    Segments segments;
    Entry entry;  // kind file or folder
};

// The entity tag of a file or folder: changes whenever its content may have (inode, size and
// modification time in nanoseconds), quoted as a strong tag.
std::string entity_tag(const Entry& entry);

// Text for an XML element: "&", "<" and ">" escaped; bytes that are not UTF-8, and characters
// that XML 1.0 cannot carry at all (most control characters), become U+FFFD.
std::string xml_text(std::string_view text);

// The multistatus document: for each resource its href, displayname, getlastmodified, getetag,
// resourcetype and, for a file, getcontentlength.
std::string multistatus_xml(const std::vector<DavResource>& resources);

}  // namespace vexmoor::storage_server
