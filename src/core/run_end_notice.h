// Which ends of a backup run the tray tells the user about, and with which text.
#pragma once

#include <optional>
#include <string>

#include "core/worker_events.h"

namespace vexmoor {

struct RunEndFacts {
    bool started_by_schedule = false;  // the schedule or live backup started it, not the user
    std::optional<DoneEvent> done;     // the counts of a run that finished; none: it ended in error
    std::string error;                 // the error of a run that did not finish
    bool window_hidden = false;        // hidden in the tray or minimised when it ended
    bool notify_on_failure = true;     // the user's option
    bool leaving = false;              // the program is on its way out
    // The text of the last failure told since the last clean run; empty: none.
    std::string last_failure_told;
};

struct RunEndNotice {
    std::string text;  // the run's summary line
    bool failure = false;
};

// A run that failed (failed files or an error) is told when the schedule started it or the
// window was hidden, unless the user turned failure notices off; a clean run only when the window
// was hidden. Nothing is told while the program leaves, and a failure is not told again in the
// same words until a run has ended cleanly (a live backup tries again and again while the service
// is away, and one notice says it). The text is the summary the activity log
// gets: "Backup complete. Uploaded {u}; skipped {s}; failed {f}." or "Backup error: {text}" (the
// error on one bounded line).
std::optional<RunEndNotice> run_end_notice(const RunEndFacts& facts);

}  // namespace vexmoor
