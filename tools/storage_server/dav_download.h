// GET and HEAD on the WebDAV folder: a file's bytes, whole or from a Range, streamed from disk.
#pragma once

#include "dav_paths.h"
#include "http_exchange.h"

namespace vexmoor::storage_server {

// A file: 200 with the whole file, 206 with Content-Range for a satisfiable Range (honoured
// unless an If-Range names another version), 416 with "Content-Range: bytes */{size}" for a
// range past the end; ETag, Last-Modified and Accept-Ranges on each. A folder: a small HTML
// page of its children. 404 for a path that names nothing.
Response answer_download(const Request& request, int root_fd, const DavTarget& target);

}  // namespace vexmoor::storage_server
