// One HTTP exchange as the handlers see it: the request head, a body to pull, and the answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "unique_fd.h"

namespace vexmoor::storage_server {

// A header field value or list item without the blanks and tabs around it.
std::string_view trim_header_blanks(std::string_view text);

// ASCII letters in lower case, every other byte as it is (header names, tokens, schemes); the
// same whatever the locale.
std::string ascii_lower(std::string_view text);

// The peer went away or broke the framing while its body was being read.
class BodyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Pulls a request body from the connection in pieces of the caller's size, so a large upload
// goes from the socket to its file without being held whole.
class BodyReader {
  public:
    virtual ~BodyReader() = default;
    // Reads up to `size` bytes into `data`; 0 means the body is complete. Throws BodyError.
    virtual std::size_t read(char* data, std::size_t size) = 0;
    // Moves up to `size` bytes straight from the socket into the file `fd` at its position,
    // without copying them through user memory. No value when this body can't do that now
    // (TLS, chunked, bytes already buffered): then use read(). 0 means the body is complete.
    // Throws BodyError for the connection and std::system_error for the file.
    virtual std::optional<std::size_t> read_into_file(int /*fd*/, std::size_t /*size*/) {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::uint64_t bytes_read() const = 0;
    // The Content-Length of the request, when it sent one.
    [[nodiscard]] virtual std::optional<std::uint64_t> declared_length() const = 0;
    [[nodiscard]] virtual bool finished() const = 0;
};

struct Request {
    std::string method;  // as sent, e.g. "POST"
    std::string target;  // path and query, undecoded
    std::string path;    // target up to "?", undecoded
    std::string query;   // target after "?", undecoded, without the "?"
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    bool secure = false;                                       // came over TLS

    // The first value of a header (name in lower case), or the empty text.
    [[nodiscard]] std::string header(std::string_view lower_name) const;
    // The value of a cookie from the Cookie headers, when present.
    [[nodiscard]] std::optional<std::string> cookie(std::string_view name) const;
};

// A body of known length produced piece by piece, for answers too large to hold in memory.
class BodySource {
  public:
    virtual ~BodySource() = default;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Fills up to `capacity` bytes and returns how many; 0 only once size() bytes were given.
    virtual std::size_t read(char* data, std::size_t capacity) = 0;
};

// A deliberately wrong body (fault injection): `delta` bytes more (filler after the real body) or
// fewer (the real body cut short) than the real length. Content-Length announces the real length,
// or with `announce_sent` the bytes actually sent.
struct BodyMismatch {
    std::int64_t delta = 0;
    bool announce_sent = false;
};

// A body sent `bytes` at a time with a pause of `delay_ms` before each piece: a slow but live
// link (fault injection).
struct BodyPacing {
    std::uint64_t bytes = 0;  // 0: all at once
    std::uint64_t delay_ms = 0;
};

struct Response {
    unsigned status = 200;
    std::string reason;  // empty: the standard phrase for the status
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A file to send as the body in place of `body` (downloads): file_size bytes from
    // file_offset on, read from the disk as they are sent.
    UniqueFd file;
    std::uint64_t file_offset = 0;
    std::uint64_t file_size = 0;
    // A generated body in place of `body` (when set and there is no file).
    std::unique_ptr<BodySource> source;
    BodyMismatch mismatch;
    BodyPacing pacing;
    bool close_connection = false;
    // Close the connection without sending anything.
    bool drop = false;
    // Send the body one byte at a time with this pause before each (0: all at once), then close.
    std::uint64_t trickle_ms = 0;
};

Response json_response(unsigned status, const nlohmann::json& body);
Response error_response(unsigned status, std::string_view message);

}  // namespace vexmoor::storage_server
