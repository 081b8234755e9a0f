// The WebDAV folder /dav/: answers the capability probe that decides whether a drive can be mapped.
#pragma once

#include "http_exchange.h"

namespace vexmoor::storage_server {

// Answers a request for "/dav" or anything below it.
Response handle_webdav(const Request& request);

}  // namespace vexmoor::storage_server
