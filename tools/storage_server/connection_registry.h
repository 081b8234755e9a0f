// The open connections: a deadline per connection that a watchdog enforces by shutting the
// socket down (blocking socket calls have no time-out of their own), and shutdown of all at stop.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace vexmoor::storage_server {

class ConnectionRegistry {
  public:
    class Slot {
      public:
        explicit Slot(int fd) : fd_(fd) {}
        // The next blocking step must finish within `timeout`, or the socket is shut down.
        void arm(std::chrono::seconds timeout);
        void disarm() { deadline_ms_.store(0); }

      private:
        friend class ConnectionRegistry;
        int fd_;
        std::atomic<std::int64_t> deadline_ms_{0};
    };

    // Registers a connection's socket; it must be removed before the socket is closed.
    std::shared_ptr<Slot> add(int fd);
    void remove(const std::shared_ptr<Slot>& slot);

    // Shuts down every socket whose deadline has passed; the watchdog calls it every second.
    void expire_overdue();
    // Shuts down every socket, now and as they are added from here on.
    void shutdown_all();

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Slot>> slots_;
    bool stopping_ = false;
};

}  // namespace vexmoor::storage_server
