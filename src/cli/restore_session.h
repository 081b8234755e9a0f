// One run of vexmoor-restore: a restore, verify or listing, reported on the terminal.
#pragma once

#include <functional>
#include <string>

#include "cli/run_screen.h"
#include "restore/manifest_index.h"
#include "restore/restore_request.h"

namespace vexmoor::cli {

using RestoreOutput = SessionOutput;

// The line as shown on a terminal: control characters (which a server's names may hold) as
// \xNN, so that no name can move the cursor or change the terminal.
std::string printable_line(std::string_view line);

// Runs the restore (or verify-only run) on a worker and returns the exit status: 0 done without
// failures, 1 done with failed, mismatched or missing files, 2 error or stopped.
int run_restore_session(RestoreRequest request, const RestoreOutput& output,
                        const std::function<bool()>& stop_requested);

// Prints the tree below `remote_rel` of the device folder with each file's versions; 0, or 2
// with "Restore error: {text}" when a listing failed.
int run_list_session(const StorageAccess& access, const std::string& device_root,
                     const std::string& remote_rel, const ManifestIndex& manifest,
                     const RestoreOutput& output, const std::function<bool()>& stop_requested);

}  // namespace vexmoor::cli
