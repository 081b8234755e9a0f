// The JSON API under /api/: sign-in, folders, the upload check and chunk uploads.
#pragma once

#include "accounts.h"
#include "http_exchange.h"
#include "sessions.h"
#include "storage_area.h"
#include "upload_chunks.h"

namespace vexmoor::storage_server {

struct ApiServices {
    const Accounts& accounts;
    Sessions& sessions;
    const StorageArea& storage;
    UploadLocks& upload_locks;
};

// Answers a request whose path starts with "/api/". Refusals are JSON {"error": ...}.
Response handle_api(const ApiServices& services, const Request& request, BodyReader& body);

// Reads a whole JSON request body of at most `limit` bytes; throws ApiError 400 or 413.
nlohmann::json read_json_body(BodyReader& body, std::size_t limit);

}  // namespace vexmoor::storage_server
