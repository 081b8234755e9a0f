// Live backup's state steps: baseline, changes, settling on the monotonic clock, failed scans,
// and changes that stay pending until a run has saved them cleanly.
#include "core/live_backup_state.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/schedule_plan.h"

namespace vexmoor {
namespace {

using namespace std::chrono;
using Clock = steady_clock;

// A wall-clock change must not move the settle time, so it is kept on the monotonic clock.
static_assert(
    std::is_same_v<decltype(LiveBackupState::dirty_since)::value_type, steady_clock::time_point>);

const LiveSnapshot ONE_FILE{{"/data/a.txt", {100, 5}}};
const LiveSnapshot FILE_CHANGED{{"/data/a.txt", {200, 6}}};
const LiveSnapshot FILE_ADDED{{"/data/a.txt", {100, 5}}, {"/data/b.txt", {100, 1}}};

LiveScanDoneEvent scanned(const LiveSnapshot& snapshot) {
    return LiveScanDoneEvent{snapshot, ""};
}

// Runs scans at the given seconds after t0 and gives the texts and started runs.
struct Scan {
    int at;
    LiveSnapshot snapshot;
    const char* text;
    bool start_run;
};

void run_scans(LiveBackupState& state, Clock::time_point t0, std::initializer_list<Scan> scans) {
    for (const auto& scan : scans) {
        const auto step = live_scan_step(state, scanned(scan.snapshot), t0 + seconds{scan.at});
        EXPECT_EQ(step.next_run, scan.text) << "scan at " << scan.at << " s";
        EXPECT_EQ(step.start_run, scan.start_run) << "scan at " << scan.at << " s";
    }
}

TEST(LiveBackupState, StepsThroughBaselineChangesAndSettling) {
    const auto t0 = Clock::time_point{} + hours{1};
    {
        SCOPED_TRACE("baseline, then one change settles at the second unchanged scan");
        LiveBackupState state;
        run_scans(state, t0,
                  {{0, ONE_FILE, "Live backup watching for changes.", false},
                   {20, ONE_FILE, "Live backup watching for changes.", false},
                   {40, FILE_CHANGED, "Live backup: changes detected.", false},
                   {60, FILE_CHANGED, "Live backup watching for changes.", false},
                   {80, FILE_CHANGED, "Live backup: starting.", true},
                   {100, FILE_CHANGED, "Live backup watching for changes.", false}});
    }
    {
        SCOPED_TRACE("empty results take no baseline; the first file is the baseline");
        LiveBackupState state;
        run_scans(state, t0,
                  {{0, {}, "Live backup watching for changes.", false},
                   {20, {}, "Live backup watching for changes.", false},
                   {40, ONE_FILE, "Live backup watching for changes.", false},
                   {60, ONE_FILE, "Live backup watching for changes.", false},
                   {80, FILE_ADDED, "Live backup: changes detected.", false}});
    }
    {
        SCOPED_TRACE("changes at every scan postpone the run; the first change's age counts");
        LiveBackupState state;
        run_scans(state, t0,
                  {{0, ONE_FILE, "Live backup watching for changes.", false},
                   {20, FILE_CHANGED, "Live backup: changes detected.", false},
                   {40, FILE_ADDED, "Live backup: changes detected.", false},
                   {60, ONE_FILE, "Live backup: changes detected.", false},
                   {80, ONE_FILE, "Live backup: starting.", true}});
    }
    {
        SCOPED_TRACE("settled at exactly 30 s, not at 29");
        LiveBackupState state;
        run_scans(state, t0,
                  {{0, ONE_FILE, "Live backup watching for changes.", false},
                   {1, FILE_CHANGED, "Live backup: changes detected.", false},
                   {30, FILE_CHANGED, "Live backup watching for changes.", false},
                   {31, FILE_CHANGED, "Live backup: starting.", true}});
    }
}

TEST(LiveBackupState, FailedScanChangesNothing) {
    const auto t0 = Clock::time_point{} + hours{1};
    LiveBackupState state;
    run_scans(state, t0,
              {{0, ONE_FILE, "Live backup watching for changes.", false},
               {20, FILE_CHANGED, "Live backup: changes detected.", false}});
    const auto stored = state.snapshot;
    const auto dirty = state.dirty_since;
    const auto step = live_scan_step(state, LiveScanDoneEvent{std::nullopt, "Access is denied."},
                                     t0 + seconds{60});
    EXPECT_EQ(step.next_run, "Live scan failed: Access is denied.");
    EXPECT_FALSE(step.start_run);
    EXPECT_EQ(state.snapshot, stored);
    EXPECT_EQ(state.dirty_since, dirty);
    run_scans(state, t0, {{80, FILE_CHANGED, "Live backup: starting.", true}});
}

TEST(LiveBackupState, TrustsTheScanThreadsComparisonOnlyForTheSnapshotItComparedWith) {
    const auto t0 = Clock::time_point{} + hours{1};
    LiveBackupState state;
    run_scans(state, t0, {{0, ONE_FILE, "Live backup watching for changes.", false}});

    // Same contents, but the scan thread found a difference from the snapshot it was given.
    LiveScanDoneEvent compared{ONE_FILE, "", state.snapshot, true};
    EXPECT_EQ(live_scan_step(state, compared, t0 + seconds{20}).next_run,
              "Live backup: changes detected.");

    // A flag computed against an older snapshot is not trusted: the contents decide.
    const auto older = std::make_shared<const LiveSnapshot>(FILE_ADDED);
    LiveScanDoneEvent stale{ONE_FILE, "", older, true};
    EXPECT_EQ(live_scan_step(state, stale, t0 + seconds{30}).next_run,
              "Live backup watching for changes.");

    // The live state was cleared while the scan ran: its result is the new baseline.
    LiveScanDoneEvent late{FILE_CHANGED, "", state.snapshot, true};
    clear_live_state(state);
    const auto step = live_scan_step(state, late, t0 + seconds{60});
    EXPECT_EQ(step.next_run, "Live backup watching for changes.");
    EXPECT_FALSE(step.start_run);
    EXPECT_EQ(*state.snapshot, FILE_CHANGED);
    EXPECT_FALSE(state.dirty_since);
}

TEST(LiveBackupState, ChangesStayPendingUntilACleanRunAndAreRetriedAfterFiveMinutes) {
    const auto t0 = Clock::time_point{} + hours{1};
    LiveBackupState state;
    run_scans(state, t0,
              {{0, ONE_FILE, "Live backup watching for changes.", false},
               {20, FILE_CHANGED, "Live backup: changes detected.", false},
               {60, FILE_CHANGED, "Live backup: starting.", true}});

    // The run is refused (signed out, say): the changes are still waiting, and say so.
    live_run_started(state, false, t0 + seconds{60});
    run_scans(state, t0,
              {{80, FILE_CHANGED, "Live backup: changes detected.", false},
               {359, FILE_CHANGED, "Live backup: changes detected.", false},
               {360, FILE_CHANGED, "Live backup: starting.", true}});

    // This try is accepted but ends with a failed file: tried again five minutes after its end.
    live_run_started(state, true, t0 + seconds{360});
    live_run_ended(state, false, t0 + seconds{400});
    run_scans(state, t0,
              {{420, FILE_CHANGED, "Live backup: changes detected.", false},
               {700, FILE_CHANGED, "Live backup: starting.", true}});

    // Clearing the live state (a source change, say) does not forget them either.
    live_run_started(state, false, t0 + seconds{700});
    clear_live_state(state);
    run_scans(state, t0,
              {{720, FILE_CHANGED, "Live backup watching for changes.", false},
               {740, FILE_CHANGED, "Live backup: changes detected.", false},
               {1000, FILE_CHANGED, "Live backup: starting.", true}});

    // A clean run saves them: from then on an unchanged scan is just watching.
    live_run_started(state, true, t0 + seconds{1000});
    live_run_ended(state, true, t0 + seconds{1010});
    run_scans(state, t0,
              {{1020, FILE_CHANGED, "Live backup watching for changes.", false},
               {1400, FILE_CHANGED, "Live backup watching for changes.", false}});
}

TEST(LiveBackupState, ARunThatLiveBackupDidNotAskForLeavesItAlone) {
    const auto t0 = Clock::time_point{} + hours{1};
    LiveBackupState state;
    run_scans(state, t0, {{0, ONE_FILE, "Live backup watching for changes.", false}});
    live_run_ended(state, false, t0 + seconds{10});
    run_scans(state, t0, {{400, ONE_FILE, "Live backup watching for changes.", false}});
}

}  // namespace
}  // namespace vexmoor
