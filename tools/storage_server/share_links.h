// Public share links: /s/{token} lists a published folder, /s/{token}/download?path= serves a file.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "http_exchange.h"

namespace vexmoor::storage_server {

class ShareLinks {
  public:
    void add(const std::string& token, const std::filesystem::path& folder);

    // Answers GET or HEAD of a path starting with "/s/".
    [[nodiscard]] Response handle(const Request& request) const;

  private:
    std::map<std::string, std::filesystem::path, std::less<>> folders_;
};

// Whether the Accept header ranks application/json above text/html.
bool prefers_json(std::string_view accept);

}  // namespace vexmoor::storage_server
