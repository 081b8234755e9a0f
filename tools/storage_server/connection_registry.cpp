// Deadlines and stop for blocking per-connection threads, by shutdown(2) of their sockets.
#include "connection_registry.h"

#include <sys/socket.h>

#include <algorithm>

namespace vexmoor::storage_server {
namespace {

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void ConnectionRegistry::Slot::arm(std::chrono::seconds timeout) {
    deadline_ms_.store(now_ms() + std::chrono::milliseconds(timeout).count());
}

std::shared_ptr<ConnectionRegistry::Slot> ConnectionRegistry::add(int fd) {
    auto slot = std::make_shared<Slot>(fd);
    std::lock_guard lock(mutex_);
    if (stopping_)
        ::shutdown(fd, SHUT_RDWR);
    slots_.push_back(slot);
    return slot;
}

void ConnectionRegistry::remove(const std::shared_ptr<Slot>& slot) {
    std::lock_guard lock(mutex_);
    std::erase(slots_, slot);
}

void ConnectionRegistry::expire_overdue() {
    const std::int64_t now = now_ms();
    std::lock_guard lock(mutex_);
    for (const auto& slot : slots_) {
        const std::int64_t deadline = slot->deadline_ms_.load();
        // The fd is still open: slots leave the registry before their socket is closed.
        if (deadline != 0 && deadline < now)
            ::shutdown(slot->fd_, SHUT_RDWR);
    }
}

void ConnectionRegistry::shutdown_all() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& slot : slots_)
        ::shutdown(slot->fd_, SHUT_RDWR);
}

}  // namespace vexmoor::storage_server
