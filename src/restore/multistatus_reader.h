// Reads a WebDAV 207 Multi-Status answer (PROPFIND) into entries, refusing what is unsafe.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "restore/remote_entry.h"

namespace vexmoor {

// A PROPFIND answer larger than this is refused unread (a folder of some 30,000 entries).
inline constexpr std::size_t MAX_MULTISTATUS_BYTES = 16 * 1024 * 1024;

// The answer is not a Multi-Status document this reader accepts: not XML, a document type
// declaration, an entity other than the five predefined ones, larger than the cap, no DAV:
// multistatus element at the top.
class MultistatusError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One DAV:response with its properties of the 200 propstat.
struct MultistatusResponse {
    std::string href;  // as sent: percent-encoded path or absolute URL
    bool collection = false;
    std::string display_name;
    std::string content_length;  // text as sent; empty when missing
    std::string last_modified;   // RFC 1123 date as sent
    std::string etag;
};

// Parses with expat: elements matched by namespace URI ("DAV:"), never by prefix. Raises
// MultistatusError. Pure; any thread.
std::vector<MultistatusResponse> read_multistatus(std::string_view xml);

// An HTTP date (RFC 1123, as getlastmodified carries it) -> seconds since 1970 UTC; no value
// when unreadable. Pure.
std::optional<std::int64_t> parse_http_date(std::string_view text);

// Makes the listing of `folder_path` (remote path from the storage top) out of the answer to
// PROPFIND `{mount_path}{folder_path}/`: hrefs are decoded, must lie under mount_path, the one
// naming the folder itself is left out, and any that is not a direct child of it goes to
// `refused`. Pure.
RemoteListing listing_from_multistatus(const std::vector<MultistatusResponse>& responses,
                                       std::string_view mount_path, std::string_view folder_path);

}  // namespace vexmoor
