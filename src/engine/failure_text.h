// The one-line text by which a caught failure is shown in the activity log.
#pragma once

#include <exception>
#include <string>

namespace vexmoor {

// The message of an engine error; for a failure of the operating system, the system's own
// description ("Permission denied"), since the line already names the path.
std::string failure_text(const std::exception& error);

// The same for whatever is in flight inside a catch (...) block.
std::string current_failure_text();

}  // namespace vexmoor
