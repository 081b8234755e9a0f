// One persistent HTTPS session on libcurl: reused connections, in-memory cookies, time-outs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_types.h"

namespace vexmoor {

class HttpSharedState;

struct HttpSessionOptions {
    // A PEM file of extra trust anchors, trusted in addition to the system store; empty: the
    // system store alone. Certificate and host name are always verified.
    std::string ca_file;
    std::string user_agent;  // empty: no User-Agent header
    HttpTimeouts timeouts;   // for every call that brings none of its own
    // Cookies and TLS sessions shared with other sessions (one sign-in for several
    // connections); empty: this session's own.
    std::shared_ptr<HttpSharedState> shared;
};

// An account sent with HTTP Basic on one call (only ever over verified HTTPS, as every call).
struct HttpBasicAuth {
    std::string username;
    std::string password;
};

// Where a streamed answer body goes: `write` gets the bytes of a 2xx answer as they arrive,
// with the answer's status and header fields so far; false ends the transfer (the call then
// raises HttpStreamStopped). The body of any other answer is kept in the response as usual.
struct HttpBodySink {
    std::function<bool(const HttpResponse& head, std::string_view bytes)> write;
};

// The sink refused bytes (a stop, a full disk, more than announced); what() says why when the
// sink's owner set `reason` before refusing.
class HttpStreamStopped : public HttpSendError {
  public:
    using HttpSendError::HttpSendError;
};

struct HttpCallOptions {
    std::vector<std::string> headers;      // whole "Name: value" lines
    std::optional<HttpTimeouts> timeouts;  // empty: the session's
    // A larger answer body ends the call with HttpBodyTooLargeError.
    std::size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
    // The whole call, answer body included, ends with HttpSendError once this has passed; for
    // answers that could trickle in a byte at a time and so never trip the read time-out.
    std::optional<std::chrono::milliseconds> deadline;
    // Follow up to MAX_REDIRECTS redirects, each only to an https address.
    bool follow_redirects = false;
    // Sent with HTTP Basic; the library forgets it again after the call.
    std::optional<HttpBasicAuth> basic_auth;
};

inline constexpr long MAX_REDIRECTS = 5;

// Called with the size of each piece of a request body before it goes out; it may wait, which
// paces the body (an upload speed limit). Empty: the body goes out as fast as the line takes it.
using BodyPacer = std::function<void(std::size_t bytes)>;

// HTTPS only, at first and after a redirect; redirects are followed only when a call asks. A
// session is used by one thread at a time; each keeps its own cookies.
class HttpSession {
  public:
    // Raises HttpError when the HTTP client cannot be set up.
    explicit HttpSession(const HttpSessionOptions& options);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // POSTs size bytes from body (not copied; must stay valid during the call) with the
    // session's time-outs. headers are whole "Name: value" lines. An answer body beyond
    // DEFAULT_MAX_BODY_BYTES is cut there, not refused: the storage service's answers are
    // small maps and a cut one reads as a failed answer. Raises HttpSendError when no answer
    // arrived. With a pacer the body is handed to the connection piece by piece through it.
    HttpResponse post(const std::string& url, const char* body, std::size_t size,
                      const std::vector<std::string>& headers, const BodyPacer& pacer = {});

    // Raise HttpSendError when no answer arrived, HttpBodyTooLargeError past the call's cap.
    HttpResponse get(const std::string& url, const HttpCallOptions& call = {});
    HttpResponse options(const std::string& url, const HttpCallOptions& call = {});

    // A request of any method ("PROPFIND", "HEAD" ...) with an optional body (sent when not
    // empty, with the call's headers). A HEAD asks for no body. Raises as get().
    HttpResponse request(std::string_view method, const std::string& url, std::string_view body,
                         const HttpCallOptions& call = {});

    // A GET whose 2xx body is handed to `sink` as it arrives instead of being kept (the
    // response's body then stays empty); headers such as "Range: bytes=N-" go in `call`. The
    // body of another answer is kept, up to the call's cap. Raises HttpSendError when no whole
    // answer arrived (a body shorter than its Content-Length included), HttpStreamStopped when
    // the sink refused bytes.
    HttpResponse get_streamed(const std::string& url, const HttpBodySink& sink,
                              const HttpCallOptions& call = {});

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
