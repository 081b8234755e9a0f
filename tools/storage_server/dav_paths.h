// Request paths of the WebDAV folder and the hrefs it answers with.
#pragma once

#include <string>
#include <string_view>

#include "remote_segments.h"

namespace vexmoor::storage_server {

inline constexpr std::string_view DAV_PREFIX = "/dav/";

struct DavTarget {
    Segments segments;            // below the account's root; none for the root itself
    bool trailing_slash = false;  // the request named a folder ("/dav/a/")
};

// Reads an undecoded request path ("/dav", "/dav/", "/dav/a%20b/c.txt"). The path is split at
// its "/" before the segments are decoded, so an encoded "/" stays inside its name. Throws
// ApiError 400 for a broken escape and for a segment that is empty or "." or ".." or holds a
// "/" or NUL once decoded: nothing can climb out of the account's root. Other bytes ("\",
// control characters) are left to the disk, which has the name or not.
DavTarget parse_dav_path(std::string_view raw_path);

// The absolute href of a resource: "/dav/" and each segment percent-encoded, a folder's with a
// trailing "/" ("/dav/Docs/Tax%20files/").
std::string dav_href(const Segments& segments, bool folder);

}  // namespace vexmoor::storage_server
