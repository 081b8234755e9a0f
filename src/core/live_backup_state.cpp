// Live backup's state steps.
#include "core/live_backup_state.h"

#include <utility>

#include "core/schedule_plan.h"

namespace vexmoor {

// Turns repeated scan results into decisions to start a backup run. The first snapshot becomes the
// baseline, a differing one replaces it and marks the state dirty, and a later scan without
// differences asks for the run once the settle time has passed. The start and end of that run are
// then reported back, which decides whether its changes stay pending for a retry.
void clear_live_state(LiveBackupState& state) {
    state.snapshot.reset();
    state.dirty_since.reset();
}

LiveStep live_scan_step(LiveBackupState& state, LiveScanDoneEvent result,
                        std::chrono::steady_clock::time_point now) {
    if (!result.error.empty())
        return {std::string(LIVE_SCAN_FAILED_PREFIX) + result.error, false};

    auto fresh = std::make_shared<const LiveSnapshot>(result.snapshot ? std::move(*result.snapshot)
                                                                      : LiveSnapshot{});
    if (!state.snapshot || state.snapshot->empty()) {
        state.snapshot = std::move(fresh);
        state.dirty_since.reset();
        return {std::string(LIVE_WATCHING_TEXT), false};
    }
    // The scan compared with what is stored unless the state moved on while it ran.
    const bool differs =
        result.compared_with == state.snapshot ? result.differs : *fresh != *state.snapshot;
    if (differs) {
        state.snapshot = std::move(fresh);
        // Later changes keep the first time, so the wait isn't restarted; but a differing scan
        // returns before the settle test, so a run needs one scan without changes.
        if (!state.dirty_since)
            state.dirty_since = now;
        return {std::string(LIVE_CHANGES_TEXT), false};
    }
    if (state.dirty_since && now - *state.dirty_since >= LIVE_SETTLE_TIME) {
        state.dirty_since.reset();
        return {std::string(LIVE_STARTING_TEXT), true};
    }
    if (state.unsaved_changes && !state.run_in_flight) {
        if (state.retry_not_before && now >= *state.retry_not_before)
            return {std::string(LIVE_STARTING_TEXT), true};
        return {std::string(LIVE_CHANGES_TEXT), false};
    }
    return {std::string(LIVE_WATCHING_TEXT), false};
}

void live_run_started(LiveBackupState& state, bool accepted,
                      std::chrono::steady_clock::time_point now) {
    // Set even for a refused run: the settle step has already cleared dirty_since, so this flag
    // alone keeps the changes pending.
    state.unsaved_changes = true;
    state.run_in_flight = accepted;
    if (accepted) {
        state.retry_not_before.reset();
    } else {
        state.retry_not_before = now + LIVE_RETRY_DELAY;
    }
}

void live_run_ended(LiveBackupState& state, bool clean, std::chrono::steady_clock::time_point now) {
    state.run_in_flight = false;
    if (clean) {
        state.unsaved_changes = false;
        state.retry_not_before.reset();
    } else if (state.unsaved_changes) {
        // A failed run with nothing pending sets no retry time.
        state.retry_not_before = now + LIVE_RETRY_DELAY;
    }
}

}  // namespace vexmoor
