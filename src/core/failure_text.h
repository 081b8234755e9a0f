// The one rule for failures: each library raises its own type derived from std::runtime_error
// whose message is the one text for the user (BackupError of the engine, UpdateCheckError of the
// update check, DriveMappingError of the drive, HttpError of the transport), and whoever shows a
// caught failure, in the activity log, a box or the window, turns it into text here.
#pragma once

#include <exception>
#include <string>

namespace vexmoor {

// The message of a library's own error; for a failure of the operating system (a system_error),
// the system's own description ("Permission denied"), since the line already names the path.
std::string failure_text(const std::exception& error);

// The same for whatever is in flight inside a catch (...) block.
std::string current_failure_text();

}  // namespace vexmoor
