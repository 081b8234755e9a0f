// Console commands on POSIX systems: posix_spawnp, pipes read with poll, optional time-out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace vexmoor {

// Runs args[0] (looked up on PATH) with the other args, no shell, standard input from
// /dev/null. The child leads a process group of its own so a time-out kills what it started too.
// The exit code is the program's own; a child ended by a signal gives 128 + the signal number,
// as shells report it. Raises ConsoleTimeoutError on time-out (after killing and reaping the
// child) and std::system_error with the system's errno when the program can't be started.
ConsoleResult run_posix_console_command(const std::vector<std::string>& args, bool capture_output,
                                        std::optional<double> timeout_seconds);

}  // namespace vexmoor
