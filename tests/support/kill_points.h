// How many points a kill test stops its program at: VEXMOOR_KILL_POINTS, else 4.
#pragma once

#include <cstdlib>

namespace vexmoor::testing {

inline int kill_points() {
    const char* text = std::getenv("VEXMOOR_KILL_POINTS");
    const int points = text != nullptr ? std::atoi(text) : 0;
    return points > 0 ? points : 4;
}

}  // namespace vexmoor::testing
