// Peak resident memory of this process, for the window benchmarks.
#pragma once

#include <fstream>
#include <string>

namespace vexmoor::bench {

// VmHWM in KiB from /proc/self/status; -1 when it can't be read.
inline long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace vexmoor::bench
