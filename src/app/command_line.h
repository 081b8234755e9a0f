// The program's command line: --start-minimized counts only as a whole argument.
#pragma once

#include <cstring>

#include "core/startup_entry.h"

namespace vexmoor {

// argv[1..argc-1] holds the exact text "--start-minimized" (not --start-minimized=1).
inline bool start_minimized_requested_by(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] != nullptr && std::strcmp(argv[i], START_MINIMIZED_ARGUMENT) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace vexmoor
