// Starting programs and opening addresses through the Windows shell.
#pragma once

#include "platform/platform.h"

namespace vexmoor {

// ShellExecuteExW "open" without waiting for what it starts and without the shell's own error
// box; a failure carries the system's text ("The system cannot find the file specified.").
SystemOutcome win32_shell_open(const wchar_t* file, const wchar_t* parameters);

}  // namespace vexmoor
