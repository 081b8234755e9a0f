// The restore run's own event channel: log, overall, file, done, error, like the backup's.
#pragma once

#include <cstdint>
#include <variant>

#include "core/event_queue.h"
#include "core/worker_events.h"

namespace vexmoor {

// "done" of a restore: the run is over. A restore fills the first three, a verify-only run the
// last three.
struct RestoreDoneEvent {
    std::int64_t restored = 0;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
    std::int64_t verified = 0;
    std::int64_t mismatched = 0;
    std::int64_t missing = 0;
    bool verify_only = false;
};

// LogEvent: activity lines, one an event here ("RESTORED: …", "SKIP identical: …", "ERROR …",
// "RETRY …", "VERIFIED: …", "MISMATCH: …", "MISSING: …"). OverallEvent: bytes of the run so far of
// all (total 0 while planning). FileEvent: the file being fetched (name = its remote path).
// ErrorEvent: what ended the run ("Restore stopped." after a stop).
using RestoreEventPayload =
    std::variant<LogEvent, OverallEvent, FileEvent, RestoreDoneEvent, ErrorEvent>;

// Many producers, one consumer; posting never waits. Shared-owned by the window and the run.
using RestoreEventChannel = EventQueue<RestoreEventPayload>;

}  // namespace vexmoor
