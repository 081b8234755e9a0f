// Runs the scan of a backup run over the given source items once and prints how many files it
// listed; meant for instruction counts under callgrind. Usage: vexmoor-scan-bench ITEM...
#include <cstdio>
#include <string>
#include <vector>

#include "core/stop_event.h"
#include "engine/backup_scan.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ITEM...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> items(argv + 1, argv + argc);
    std::size_t lines = 0;
    const auto entries = vexmoor::scan_sources(
        items, vexmoor::file_system_path_syntax(), vexmoor::StopEvent{},
        [&lines](const std::string&) { ++lines; }, [](const vexmoor::WorkerEventPayload&) {});
    std::printf("%zu files, %zu log lines\n", entries.size(), lines);
    return 0;
}
