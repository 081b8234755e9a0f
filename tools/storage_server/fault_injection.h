// Test control: faults injected into matching requests, and a log of every request seen.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexmoor::storage_server {

// What a matching request gets:
//   status          the fault's status, reason, content type, body and Location in place of the
//                   real answer
//   expire_session  its session ended first, then the real answer
//   delay           the real answer, delay_ms late
//   drop            the connection closed without an answer
//   trickle         the fault's status and body, one byte of the body every delay_ms, then close
//   short_body      the real answer with `bytes` fewer body bytes than its length
//   long_body       the real answer with `bytes` of filler after its body
//                   (both: Content-Length tells the real length and the connection closes after
//                   the body, or with announce "sent" Content-Length counts the bytes sent)
//   slow_body       the real answer, its body sent `bytes` at a time with delay_ms before each
//   not_xml         207 Multi-Status in application/xml whose body is not XML
//   xml_bomb        207 whose document type declares nested entities (a "billion laughs")
//   xml_external_entity  207 whose document type declares an external entity (a local file)
//   huge_multistatus     207 with a well-formed multistatus of at least `bytes` bytes, made as
//                        it is sent
//   redirect_http   a redirect (`status`, default 302) to the same target over plain http:
//   unauthorized    401 with the WebDAV folder's Basic challenge, as for a wrong password
enum class FaultAction {
    status,
    expire_session,
    delay,
    drop,
    trickle,
    short_body,
    long_body,
    slow_body,
    not_xml,
    xml_bomb,
    xml_external_entity,
    huge_multistatus,
    redirect_http,
    unauthorized,
};

struct Fault {
    std::string method;       // empty: any
    std::string path;         // empty: any; else the request path, as sent or percent-decoded
    std::string path_prefix;  // empty: any; else how the path starts, as sent or decoded
    std::string query;        // empty: any; else a text the raw query must contain
    std::uint64_t nth = 1;
    std::uint64_t times = 1;
    FaultAction action = FaultAction::status;
    unsigned status = 503;
    std::string body;
    std::string content_type = "application/json";
    std::string reason;
    std::string location;  // a Location header for the answer (redirects)
    std::uint64_t delay_ms = 0;
    std::uint64_t bytes = 0;     // short_body, long_body, slow_body, huge_multistatus
    bool announce_sent = false;  // short_body, long_body: announce "sent"
    std::uint64_t matched = 0;   // matching requests seen since the fault was added
};

// Reads a fault from its JSON description; throws std::invalid_argument with the reason.
Fault parse_fault(const nlohmann::json& description);

std::string action_name(FaultAction action);

class FaultList {
  public:
    void add(Fault fault);
    // Counts the request against every matching fault and returns the fault that applies to
    // it (the earliest added, when several do).
    std::optional<Fault> match(const std::string& method, const std::string& path,
                               const std::string& query);
    void clear();

  private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::string content_type;
    bool has_session_cookie = false;
    std::string user_agent;
    std::string range;  // the Range header, when sent
    std::string depth;  // the Depth header, when sent
};

// Requests in the order they arrived; an entry is completed (body size, fault) before its
// answer is sent, so a client that got the answer sees the whole entry.
class RequestLog {
  public:
    // Bounded so a long run with test control on can't grow without end.
    static constexpr std::size_t MAX_ENTRIES = 100000;

    std::uint64_t begin(const LoggedRequest& request);
    void finish(std::uint64_t id, std::uint64_t body_bytes, const std::string& fault);
    [[nodiscard]] nlohmann::json entries();
    void clear();

  private:
    std::mutex mutex_;
    std::uint64_t first_id_ = 0;
    std::deque<nlohmann::json> entries_;
};

}  // namespace vexmoor::storage_server
