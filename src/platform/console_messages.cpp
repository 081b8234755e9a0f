// The texts of console command failures.
#include "platform/console_messages.h"

#include <cmath>
#include <sstream>

namespace vexmoor {

// Builds the failure texts; the time-out goes through the clamp first, so -2.5 reads as "within 0
// s".
std::string console_timeout_message(const std::string& program, double timeout_seconds) {
    std::ostringstream text;
    text << '"' << program << "\" did not finish within " << clamp_console_timeout(timeout_seconds)
         << " s and was stopped";
    return text.str();
}

std::string console_start_failure_message(const std::string& program) {
    return "cannot start \"" + program + "\"";
}

double clamp_console_timeout(double timeout_seconds) {
    // NaN needs its own test: NaN < 0 is false, so it would otherwise be returned unchanged.
    if (std::isnan(timeout_seconds) || timeout_seconds < 0)
        return 0;
    return timeout_seconds;
}

}  // namespace vexmoor
