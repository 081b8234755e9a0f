// Receiving a file in chunks: appended in order to a partial file, moved into place at the end.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "http_exchange.h"
#include "storage_area.h"
#include "url_coding.h"

namespace vexmoor::storage_server {

// Partial files in use by a request, so two requests never write one partial file at once.
class UploadLocks {
  public:
    class Hold {
      public:
        Hold(UploadLocks& owner, std::string name);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        UploadLocks& owner_;
        std::string name_;
    };

  private:
    std::mutex mutex_;
    std::set<std::string> busy_;
};

// Handles one POST /api/upload_chunk_raw for `user` with the request's query parameters,
// streaming the body to the partial file. Returns the answer; throws ApiError for refusals.
nlohmann::json receive_chunk(const StorageArea& storage, UploadLocks& locks,
                             const std::string& user, const QueryParams& params, BodyReader& body);

}  // namespace vexmoor::storage_server
