// Start with Windows: the Run value under the current user's key that starts the program at logon.
#pragma once

#include <string>
#include <string_view>

#include "core/constants.h"
#include "platform/platform.h"

namespace vexmoor {

inline constexpr std::string_view STARTUP_REG_PATH =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view STARTUP_REG_NAME = APP_NAME;
inline constexpr const char* START_MINIMIZED_ARGUMENT = "--start-minimized";

// The command line Windows runs at logon: the program and, for a hidden start, the flag,
// joined by the Windows quoting rules (a path with a blank is quoted).
std::string startup_command(const std::string& executable, bool start_minimized);

// The text of the box shown when the Run value can't be changed.
std::string startup_error_text(const std::string& error);

// Writes the Run value with the present program and option (on), or deletes it (off; a value
// that is not there is no error). Elsewhere than on Windows nothing is asked of the registry.
// The program's own location is asked of the platform at each call, so a moved program is
// written where it now is.
SystemOutcome sync_startup_entry(Platform& platform, bool start_with_windows,
                                  bool start_minimized);

}  // namespace vexmoor
