// Runs a console program hidden from the user, with captured output and an optional time-out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace vexmoor {

// args: program first, then its arguments, no shell. A non-zero exit code is not a failure.
// Raises ConsoleTimeoutError when the time-out passes (the child is killed) and
// std::system_error when the program can't be started.
ConsoleResult run_console_command(const std::vector<std::string>& args, bool capture_output = true,
                                  std::optional<double> timeout_seconds = std::nullopt);

}  // namespace vexmoor
