// Console commands on Windows: hidden child, overlapped pipes, time-out through a job object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"

namespace vexmoor {

// Runs args[0] with the other args, joined by the Windows quoting rule, no shell; no console
// window appears (CREATE_NO_WINDOW, SW_HIDE) and standard input is the NUL device. Output is read
// in the console's OEM code page and handed back as UTF-8. On time-out the child and everything
// it started are terminated and ConsoleTimeoutError is raised; a program that can't be started
// raises std::system_error with GetLastError() in the system category.
ConsoleResult run_win32_console_command(const std::vector<std::string>& args, bool capture_output,
                                        std::optional<double> timeout_seconds);

}  // namespace vexmoor
