// An unbounded first-in first-out queue of events: several producer threads, one consumer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vexmoor {

// Posting never waits for room: the lock is held only to link one event in or take a batch out.
// Events of one producer arrive in the order posted. Thread-safe.
template <typename Event>
class EventQueue {
  public:
    void post(Event event) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    // The oldest event, or nothing when the queue is empty.
    std::optional<Event> take() {
        const std::lock_guard lock(mutex_);
        if (events_.empty()) {
            return std::nullopt;
        }
        std::optional<Event> event(std::move(events_.front()));
        events_.pop_front();
        return event;
    }

    // Up to `limit` of the oldest events, in order.
    std::vector<Event> take_up_to(std::size_t limit) {
        std::vector<Event> batch;
        const std::lock_guard lock(mutex_);
        const std::size_t count = std::min(limit, events_.size());
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(events_.front()));
            events_.pop_front();
        }
        return batch;
    }

    [[nodiscard]] std::size_t size() const {
        const std::lock_guard lock(mutex_);
        return events_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::deque<Event> events_;
};

}  // namespace vexmoor
