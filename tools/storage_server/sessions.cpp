// Session tokens from OpenSSL's random generator, expiring after a fixed lifetime.
#include "sessions.h"

#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace vexmoor::storage_server {

std::string Sessions::start(const std::string& user) {
    std::array<unsigned char, 32> random{};
    // RAND_bytes reports success with 1. On any other result the sign-in fails, since the buffer
    // may not hold random data.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        throw std::runtime_error("no random bytes for a session token");
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : random) {
        // High half first: byte 0xA7 becomes "a7", so 32 bytes give 64 digits.
        token.push_back(HEX[byte >> 4]);
        token.push_back(HEX[byte & 0x0F]);
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Sessions nobody asks about again would otherwise stay in the map for good; each new sign-in
    // clears them out.
    drop_expired(now);
    sessions_[token] = Session{user, now + lifetime_};
    return token;
}

// A session is over at the very moment it expires, and is erased when found so. The name is
// returned as a copy, because the entry may go once the lock is released.
std::optional<std::string> Sessions::user_of(std::string_view token) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(std::string(token));
    if (found == sessions_.end())
        return std::nullopt;
    if (found->second.expires <= now) {
        sessions_.erase(found);
        return std::nullopt;
    }
    return found->second.user;
}

// An unknown or already ended token changes nothing.
void Sessions::end(std::string_view token) {
    std::lock_guard lock(mutex_);
    sessions_.erase(std::string(token));
}

// Takes no lock, as it reads just the lifetime, which no method changes. Max-Age uses that same
// lifetime, so browser and server forget the session at about the same time.
std::string Sessions::cookie_for(const std::string& token, bool secure) const {
    std::string cookie =
        std::string(SESSION_COOKIE) + "=" + token +
        "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(lifetime_.count());
    if (secure)
        cookie += "; Secure";
    return cookie;
}

// The caller must hold mutex_. Locking here would deadlock, since start already has it and
// std::mutex is not recursive.
void Sessions::drop_expired(std::chrono::steady_clock::time_point now) {
    std::erase_if(sessions_, [now](const auto& item) { return item.second.expires <= now; });
}

}  // namespace vexmoor::storage_server
