// Mapped network drives on Windows through the WNet API (mpr.dll), without any console command.
#pragma once

#include <string>

#include "platform/platform.h"

namespace vexmoor {

// `drive_letter` is one letter ("Z", "z" or "Z:"). The mapping is remembered for later log-ons
// (CONNECT_UPDATE_PROFILE). Failures carry the system's or the network provider's text.
SystemOutcome win32_map_network_drive(const std::string& drive_letter,
                                      const std::string& remote_name, const std::string& user_name,
                                      const std::string& password);
SystemOutcome win32_cancel_network_drive(const std::string& drive_letter);

}  // namespace vexmoor
