// What the window's event pumps share: how many events a pass takes, when the next pass runs,
// and the progress text they show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexmoor {

// A pass takes at most this many events, so that the window keeps answering the user.
inline constexpr std::size_t UI_EVENT_DRAIN_LIMIT = 200;
inline constexpr int DRAIN_BUSY_DELAY_MS = 50;
inline constexpr int DRAIN_IDLE_DELAY_MS = 150;

// A full pass leaves more waiting, so the next one comes sooner.
int next_drain_delay_ms(std::size_t taken);

// current of total as a percentage in [0, 100]; total must be above zero.
double percent_of(std::int64_t current, std::int64_t total);

// "name: 5 B / 20 B" for the file being copied, name being the last component of path.
std::string file_progress_text(const std::string& path, std::int64_t current, std::int64_t total);

}  // namespace vexmoor
