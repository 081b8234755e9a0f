// The pace and progress text the window's event pumps share.
#include "app/pump_rules.h"

#include <algorithm>

#include "core/text_rules.h"

namespace vexmoor {

int next_drain_delay_ms(std::size_t taken) {
    return taken >= UI_EVENT_DRAIN_LIMIT ? DRAIN_BUSY_DELAY_MS : DRAIN_IDLE_DELAY_MS;
}

double percent_of(std::int64_t current, std::int64_t total) {
    return std::clamp(static_cast<double>(current) / static_cast<double>(total) * 100.0, 0.0,
                      100.0);
}

std::string file_progress_text(const std::string& path, std::int64_t current, std::int64_t total) {
    // Either kind of separator ends a component.
    const std::size_t cut = path.find_last_of("/\\");
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    return name + ": " + format_bytes(current) + " / " + format_bytes(total);
}

}  // namespace vexmoor
