// Signed-in sessions: random tokens carried in a cookie, each tied to one account until it ends.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vexmoor::storage_server {

inline constexpr std::string_view SESSION_COOKIE = "vexmoor_session";

class Sessions {
  public:
    explicit Sessions(std::chrono::seconds lifetime) : lifetime_(lifetime) {}

    // A new session for `user`; returns its token (64 hex digits of 256 random bits).
    std::string start(const std::string& user);
    // The account of a live session.
    [[nodiscard]] std::optional<std::string> user_of(std::string_view token);
    void end(std::string_view token);

    // The Set-Cookie value that carries `token` (Secure when the connection is TLS).
    [[nodiscard]] std::string cookie_for(const std::string& token, bool secure) const;

  private:
    struct Session {
        std::string user;
        std::chrono::steady_clock::time_point expires;
    };
    void drop_expired(std::chrono::steady_clock::time_point now);

    std::chrono::seconds lifetime_;
    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;
};

}  // namespace vexmoor::storage_server
