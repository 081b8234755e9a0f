// Runs a console program through the platform layer.
#include "core/console_command.h"

#include "platform/platform.h"

namespace vexmoor {

ConsoleResult run_console_command(const std::vector<std::string>& args, bool capture_output,
                                  std::optional<double> timeout_seconds) {
    return current_platform().run_console_command(args, capture_output, timeout_seconds);
}

}  // namespace vexmoor
