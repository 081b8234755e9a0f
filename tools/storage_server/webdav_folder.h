// The WebDAV folder /dav/, read-only: the capability probe, PROPFIND, GET and HEAD, each account
// behind HTTP Basic authentication and confined to its own storage space.
#pragma once

#include "accounts.h"
#include "http_exchange.h"
#include "storage_area.h"

namespace vexmoor::storage_server {

inline constexpr const char* DAV_REALM_CHALLENGE =
    "Basic realm=\"Vexmoor Storage\", charset=\"UTF-8\"";
// What the folder answers to; every other method (PUT, DELETE, MKCOL, ...) gets 405.
inline constexpr const char* DAV_ALLOWED_METHODS = "OPTIONS, GET, HEAD, PROPFIND";

struct WebdavServices {
    const Accounts& accounts;
    const StorageArea& storage;
};

// The answer to an authentication failure: 401 with the Basic challenge.
Response dav_unauthorized();

// Answers a request for "/dav" or anything below it.
Response handle_webdav(const WebdavServices& services, const Request& request, BodyReader& body);

}  // namespace vexmoor::storage_server
