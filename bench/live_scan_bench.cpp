// Times the live scan of a folder the way live backup runs it: walk, then compare with the
// previous snapshot. Usage: vexmoor-live-scan-bench FOLDER [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/live_scanner.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    vexmoor::BackupConfig cfg;
    cfg.folders = {argv[1]};
    cfg.scheduled_sources = cfg.folders;
    // A ROUNDS text that is not a number gives 0 from atoi; the loop is then skipped and the
    // program ends with 0, printing nothing.
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::optional<vexmoor::LiveSnapshot> previous;
    for (int round = 1; round <= rounds; ++round) {
        const auto start = steady_clock::now();
        auto snapshot = vexmoor::scan_live_snapshot(cfg, {}, vexmoor::StopEvent{});
        const auto walked = steady_clock::now();
        // Round 1 has no previous snapshot, so the test stops at its first half: the round is
        // marked as differing and its compare time holds no real comparison. Judge the comparison
        // from round 2 on.
        const bool differs = !previous || *previous != *snapshot;
        const auto compared = steady_clock::now();
        std::printf(
            "round %d: %zu files, scan %.1f ms, compare %.1f ms%s\n", round,
            snapshot ? snapshot->size() : 0, duration<double, std::milli>(walked - start).count(),
            duration<double, std::milli>(compared - walked).count(), differs ? " (differs)" : "");
        // Moved only after the printf, which still reads the snapshot's size, and outside both
        // timed spans.
        previous = std::move(snapshot);
    }
    return 0;
}
