// The stop flag: set by the UI thread, read by the backup worker and the live scanner.
#pragma once

#include <atomic>

namespace vexmoor {

class StopEvent {
public:
    void set() noexcept { flag_.store(true, std::memory_order_release); }
    void clear() noexcept { flag_.store(false, std::memory_order_release); }
    [[nodiscard]] bool is_set() const noexcept { return flag_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> flag_{false};
};

}  // namespace vexmoor
