// What the HTTPS transport answers and its limits: the response, its header fields, the errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// Connect: until the TLS session stands. Read: the longest stretch without a byte moving
// either way; a slow but moving transfer never times out. Whole seconds, both above zero
// (libcurl reads zero as its own 300 s connect limit and as no read limit at all).
struct HttpTimeouts {
    std::chrono::seconds connect{10};
    std::chrono::seconds read{300};
};

// GET and OPTIONS refuse an answer body beyond this unless the call sets its own cap.
inline constexpr std::size_t DEFAULT_MAX_BODY_BYTES = 16 * 1024 * 1024;

struct HttpHeader {
    std::string name;
    std::string value;
};

// The header fields of one answer in the order received; a field sent several times keeps
// every value. Names are compared without regard to ASCII letter case.
class HttpHeaders {
  public:
    void add(std::string name, std::string value);
    void clear() { fields_.clear(); }
    // Continues the last field's value after one blank (a folded header line).
    void extend_last(std::string_view more);

    [[nodiscard]] bool contains(std::string_view name) const;
    // Every value of the field, in order.
    [[nodiscard]] std::vector<std::string> values(std::string_view name) const;
    // The values joined by ", ", the one reading HTTP allows for list fields such as Allow;
    // empty when the field is absent.
    [[nodiscard]] std::string combined(std::string_view name) const;
    [[nodiscard]] const std::vector<HttpHeader>& fields() const { return fields_; }

  private:
    std::vector<HttpHeader> fields_;
};

struct HttpResponse {
    long status = 0;
    std::string reason;  // reason phrase of the final status line; empty when none was sent
    HttpHeaders headers;
    std::string body;
    std::string url;  // where the answer came from, after any redirects
};

// Reads one raw header line, as the transport receives it, into the response: a status line
// starts a new answer (an interim 100 Continue leaves nothing behind), a "Name: value" line adds
// a field, a folded continuation line extends the last value, anything else is passed over.
void read_header_line(std::string_view line, HttpResponse& response);

// Every failure of the transport itself.
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The request never got a whole HTTP answer (connection, name lookup, TLS, time-out, drop ...);
// what() is the HTTP layer's own text.
class HttpSendError : public HttpError {
  public:
    using HttpError::HttpError;
};

// The answer body grew past the call's cap; the transfer was cut off there.
class HttpBodyTooLargeError : public HttpSendError {
  public:
    using HttpSendError::HttpSendError;
};

}  // namespace vexmoor
