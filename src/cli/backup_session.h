// One run of vexmoor-backup: the runner on a worker thread, its events drained on this one.
#pragma once

#include <functional>
#include <string>

#include "cli/exit_status.h"
#include "cli/run_screen.h"
#include "core/backup_config.h"
#include "engine/backup_runner.h"

namespace vexmoor::cli {

// Runs the backup and returns the exit status: 0 "done" without failures, 1 "done" with
// failures, 2 "error". stop_requested is asked between event batches; once it answers true
// the run's stop flag is set.
int run_backup_session(BackupConfig config, std::string username, std::string password,
                       BackupRunnerOptions options, const SessionOutput& output,
                       const std::function<bool()>& stop_requested);

}  // namespace vexmoor::cli
