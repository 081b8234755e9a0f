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

// trickle: answers with the fault's status and body, one byte of the body every delay_ms.
enum class FaultAction { status, expire_session, delay, drop, trickle };

struct Fault {
    std::string method;  // empty: any
    std::string path;    // empty: any; else the exact request path
    std::uint64_t nth = 1;
    std::uint64_t times = 1;
    FaultAction action = FaultAction::status;
    unsigned status = 503;
    std::string body;
    std::string content_type = "application/json";
    std::string reason;
    std::string location;  // a Location header for the answer (redirects)
    std::uint64_t delay_ms = 0;
    std::uint64_t matched = 0;  // matching requests seen since the fault was added
};

// Reads a fault from its JSON description; throws std::invalid_argument with the reason.
Fault parse_fault(const nlohmann::json& description);

std::string action_name(FaultAction action);

class FaultList {
  public:
    void add(Fault fault);
    // Counts the request against every matching fault and returns the fault that applies to
    // it (the earliest added, when several do).
    std::optional<Fault> match(const std::string& method, const std::string& path);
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
