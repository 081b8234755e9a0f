// Live backup's state and its steps: a scan result, the start and the end of a run it asked for.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "core/worker_events.h"

namespace vexmoor {

struct LiveBackupState {
    // The last scan's snapshot; none or empty: no baseline yet. Shared read-only with the scan
    // thread, which compares its result with it.
    std::shared_ptr<const LiveSnapshot> snapshot;
    // When the first change since the baseline or the last run was seen. Monotonic, so that a
    // change of the wall clock neither starts a run early nor holds it back.
    std::optional<std::chrono::steady_clock::time_point> dirty_since;
    // Changes handed to a run that has not yet ended cleanly: they stay pending until one does.
    bool unsaved_changes = false;
    bool run_in_flight = false;
    // After a refused or failed run: no new try before this.
    std::optional<std::chrono::steady_clock::time_point> retry_not_before;
};

// Back to "no baseline": the next scan only takes one. Changes that a run has not yet backed up
// stay pending.
void clear_live_state(LiveBackupState& state);

struct LiveStep {
    std::string next_run;
    bool start_run = false;
};

// One scan result. A failed scan leaves the state as it is.
LiveStep live_scan_step(LiveBackupState& state, LiveScanDoneEvent result,
                        std::chrono::steady_clock::time_point now);

// The run that live backup asked for was started (accepted) or refused.
void live_run_started(LiveBackupState& state, bool accepted,
                      std::chrono::steady_clock::time_point now);

// A run ended; clean means it finished with no failed file. A clean run saved every pending
// change; otherwise they are tried again after LIVE_RETRY_DELAY.
void live_run_ended(LiveBackupState& state, bool clean, std::chrono::steady_clock::time_point now);

}  // namespace vexmoor
