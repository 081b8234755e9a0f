// A refusal that becomes an HTTP status and a JSON body {"error": message}.
#pragma once

#include <stdexcept>
#include <string>

namespace vexmoor::storage_server {

class ApiError : public std::runtime_error {
  public:
    ApiError(unsigned status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    [[nodiscard]] unsigned status() const { return status_; }

  private:
    unsigned status_;
};

}  // namespace vexmoor::storage_server
