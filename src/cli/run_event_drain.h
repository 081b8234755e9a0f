// The loop of a command-line run: the worker's events drained on the main thread, and a stop
// request passed on to the run once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/run_screen.h"
#include "core/stop_event.h"

namespace vexmoor::cli {

inline constexpr std::size_t RUN_EVENT_BATCH = 200;
inline constexpr auto RUN_IDLE_WAIT = std::chrono::milliseconds(50);

// Takes events from `events` in batches until `handle` answers an exit status for one of them
// (the run's final event, which is always its last). stop_requested is asked between batches;
// once it answers true, `stop` is set and `stop_notice` shown.
template <typename Channel, typename Handle>
int drain_run_events(Channel& events, StopEvent& stop, const std::function<bool()>& stop_requested,
                     RunScreen& screen, std::string_view stop_notice, Handle&& handle) {
    bool stop_forwarded = false;
    while (true) {
        if (!stop_forwarded && stop_requested && stop_requested()) {
            stop.set();
            stop_forwarded = true;
            screen.notice(std::string(stop_notice));
        }
        const auto batch = events.take_up_to(RUN_EVENT_BATCH);
        if (batch.empty()) {
            std::this_thread::sleep_for(RUN_IDLE_WAIT);
            continue;
        }
        for (const auto& event : batch) {
            if (const std::optional<int> exit_status = handle(event)) {
                return *exit_status;
            }
        }
    }
}

}  // namespace vexmoor::cli
