// Runs the reference storage server (vexmoor-storage-server) for an integration test.
//
// Usage:
//     vexmoor::testing::StorageServer server;  // HTTPS on 127.0.0.1, one account "ann"
//     StorageClient client(server.base_url());  // trust server.ca_file() in the client
//     client.login(server.username(), server.password());
//     server.add_fault({{"method", "POST"}, {"path", "/api/upload_chunk_raw"},
//                       {"action", "status"}, {"status", 503}, {"times", 2}});
//     ... run the code under test ...
//     EXPECT_EQ(server.read_user_file("Backups/PC/a.txt"), "hello");
//     auto log = server.requests();  // [{"method","path","query",...}, ...] since start/reset
//
// Extra command-line arguments go to the server as they are, e.g.
//     StorageServer server({"--share", "updates=" + share_folder.string()});
//     StorageServer server({"--user", "bob:secret"});  // a second account, DATA/bob
//     StorageServer server({"--plain"});  // plain HTTP: base_url() is http://, ca_file() empty
//     StorageServer server({}, StorageServer::NO_TEST_CONTROL);  // /_control/ answers 404
//
// Fault actions: "status" (answer with status, body, content_type, reason and an optional
// "location" header), "delay" (delay_ms before the real answer), "expire_session", "drop" and
// "trickle" (status and body, one body byte every delay_ms, then the connection closes); for the
// WebDAV folder and any other path also "short_body" / "long_body" (the real answer with "bytes"
// fewer or more body bytes; "announce": "real" or "sent" picks what Content-Length says),
// "slow_body" ("bytes" every delay_ms), "not_xml", "xml_bomb", "xml_external_entity",
// "huge_multistatus" (a streamed 207 of at least "bytes", default 100 MiB), "redirect_http"
// (to the same target over http:) and "unauthorized" (401 with the Basic challenge).
// tools/storage_server/README.md describes each. The WebDAV folder takes the account by HTTP
// Basic authentication: base_url() + "/dav/", username(), password().
// A request's log entry carries its "user_agent", "range" and "depth" when it sent them.
//
// Faults (see add_fault) apply to the nth matching request counted from when the fault was
// added, for "times" requests in a row; a faulted request's log entry carries "fault": action.
// {"path": P} matches the request path as sent or percent-decoded, {"path_prefix": P} its start
// (every download: {"method", "GET"}, {"path_prefix", "/dav/"}).
// {"query": TEXT} narrows a fault to requests whose raw query holds TEXT (one file's chunks:
// {"query", "rel_path=Docs%2Fa.txt"}).
// Note that libcurl silently re-sends a request once on a new connection when a kept-alive
// connection closes without any answer, so a client sees a "drop" only when "times" >= 2 (or
// when the dropped request was on a fresh connection).
//
// The server runs with a fresh data folder, a freshly generated CA (ca_file()), the
// fault-injection control API enabled and the account's password in a users file (never on the
// command line). The destructor stops it (SIGTERM, then SIGKILL after a few seconds); the server
// is also told to end if the test process dies first.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace vexmoor::testing {

class StorageServer {
  public:
    static constexpr bool NO_TEST_CONTROL = false;

    explicit StorageServer(std::vector<std::string> extra_args = {}, bool test_control = true);
    ~StorageServer();
    StorageServer(const StorageServer&) = delete;
    StorageServer& operator=(const StorageServer&) = delete;

    // "https://127.0.0.1:{port}" (no trailing "/"), or http:// with --plain.
    [[nodiscard]] const std::string& base_url() const { return base_url_; }
    [[nodiscard]] int port() const { return port_; }
    // The server's process, e.g. to read its memory use from /proc.
    [[nodiscard]] pid_t pid() const { return pid_; }
    // The CA that signed the server certificate; empty with --plain.
    [[nodiscard]] std::filesystem::path ca_file() const;
    [[nodiscard]] std::filesystem::path data_dir() const { return data_dir_; }
    // The account's storage space: data_dir()/ann.
    [[nodiscard]] std::filesystem::path user_root() const { return data_dir_ / username(); }
    [[nodiscard]] std::string username() const { return "ann"; }
    [[nodiscard]] std::string password() const { return "correct horse battery"; }

    // POST /_control/faults; throws std::runtime_error when the server refuses the fault.
    void add_fault(const nlohmann::json& fault);
    // GET /_control/requests: every request seen since start or the last reset(), in order.
    [[nodiscard]] nlohmann::json requests();
    // POST /_control/reset: clears the faults and the request log.
    void reset();
    // Contents of a file in the account's storage space, by remote path ("a/b.txt");
    // throws std::runtime_error when there is no such file.
    [[nodiscard]] std::string read_user_file(std::string_view remote_path) const;

  private:
    std::string control_call(const std::string& method, const std::string& path,
                             const std::string& body);
    void stop();

    TempDir temp_;
    std::filesystem::path data_dir_;
    std::filesystem::path tls_dir_;
    bool plain_ = false;
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int port_ = 0;
    std::string base_url_;
};

}  // namespace vexmoor::testing
