// Which texts may be handed to the system's browser launcher.
#pragma once

#include <string_view>

namespace vexmoor {

// Only http and https addresses without control characters: the launcher would otherwise run a
// local program or file, or read an option, from a text that may come from a server.
bool is_openable_web_url(std::string_view url);

}  // namespace vexmoor
