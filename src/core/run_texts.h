// The texts by which the end of a run and a stop request are shown, in the window and on the
// command line alike.
#pragma once

#include <string>
#include <string_view>

#include "core/worker_events.h"

namespace vexmoor {

inline constexpr std::string_view STOP_REQUESTED_TEXT =
    "Stop requested. Waiting for current file request to finish...";

// "uploaded {u}; skipped {s}; failed {f}": the last-backup summary of a finished run.
std::string backup_counts_summary(const DoneEvent& done);

// "Backup complete. Uploaded {u}; skipped {s}; failed {f}."
std::string backup_complete_text(const DoneEvent& done);

// "Backup error: {message}"
std::string backup_error_text(std::string_view message);

}  // namespace vexmoor
