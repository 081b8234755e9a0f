// A small libcurl client for tests of the reference storage server: one handle, so cookies and
// the kept-alive connection carry over between requests, as a real client's do.
//
//     Http http(server);                       // trusts server.ca_file()
//     Reply reply = http.request("GET", "/s/token");
//     http.set_basic_auth("ann", "secret");    // Basic credentials on every later request
//     reply = http.request("PROPFIND", "/dav/", "", "", {"Depth: 1"});
//     reply.status, reply.body, reply.header("ETag")
//
// Targets are sent as given (no "." or ".." folding), so tests can send what an attacker would.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/storage_server_fixture.h"

namespace vexmoor::testing {

struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;  // raw header block(s)

    [[nodiscard]] nlohmann::json object() const;
    // The value of the last header `name` (case-insensitive), or "".
    [[nodiscard]] std::string header(std::string name) const;
};

class Http {
  public:
    explicit Http(const StorageServer& server);
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    // Any method; a non-empty body (or any body with POST) goes with it.
    Reply request(const std::string& method, const std::string& target,
                  const std::string& body = "", const std::string& content_type = "",
                  const std::vector<std::string>& extra_headers = {});

    Reply post_json(const std::string& path, const nlohmann::json& body);
    Reply login(const std::string& user, const std::string& password);
    Reply upload_chunk(const std::string& query, const std::string& bytes);

    // POST whose body comes from a read callback, sent with chunked transfer encoding or a
    // Content-Length, and cut off (the connection aborted) after `abort_after` bytes when that
    // is below the body's size.
    Reply post_streamed(const std::string& target, const std::string& bytes, bool chunked,
                        std::size_t abort_after = std::string::npos);

    // HTTP Basic credentials for every later request; empty user: none.
    void set_basic_auth(const std::string& user, const std::string& password);

    // New connections made by the last request (0 when it reused one).
    [[nodiscard]] long new_connections() const;

  private:
    struct Stream {
        const std::string* bytes = nullptr;
        std::size_t sent = 0;
        std::size_t abort_after = 0;
    };

    static std::size_t read_stream(char* buffer, std::size_t size, std::size_t count, void* data);
    void prepare(const std::string& method, const std::string& target,
                 const std::string& content_type, const std::vector<std::string>& extra_headers);
    Reply perform();

    std::string base_;
    std::string ca_;
    std::string url_;
    std::string credentials_;
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    Stream stream_;
};

}  // namespace vexmoor::testing
