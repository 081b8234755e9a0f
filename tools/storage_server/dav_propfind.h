// PROPFIND on the WebDAV folder: the properties of a file or folder and, with Depth 1, of the
// folder's children.
#pragma once

#include "dav_paths.h"
#include "http_exchange.h"

namespace vexmoor::storage_server {

// The largest PROPFIND body read; its content is not needed (every request gets all properties).
inline constexpr std::size_t MAX_PROPFIND_BODY_BYTES = 64 * 1024;

// Answers 207 for Depth 0 or 1, 403 (propfind-finite-depth) for "infinity" or no Depth header,
// 400 for any other Depth, 413 for a body past the cap and 404 for a path that names nothing.
Response answer_propfind(const Request& request, BodyReader& body, int root_fd,
                         const DavTarget& target);

}  // namespace vexmoor::storage_server
