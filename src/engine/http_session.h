// One persistent HTTPS session on libcurl: reused connections, in-memory cookies, time-outs.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexmoor {

struct HttpResponse {
    long status = 0;
    std::string reason;  // reason phrase of the final status line; empty when none was sent
    std::string body;
};

// The request never got an HTTP answer (connection, name lookup, TLS, time-out, drop ...);
// what() is the HTTP layer's own text.
class HttpSendError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HttpSession {
  public:
    // ca_file: extra trust anchors replacing the system store; empty: the system store.
    explicit HttpSession(const std::string& ca_file);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // POSTs size bytes from body (not copied; must stay valid during the call). headers are
    // whole "Name: value" lines. Raises HttpSendError when no answer arrived.
    HttpResponse post(const std::string& url, const char* body, std::size_t size,
                      const std::vector<std::string>& headers);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
