// An interruptible wait that looks at the stop flag every 0.25 s.
#include "core/sleep_with_stop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/errors.h"
#include "core/stop_event.h"

namespace vexmoor {

void sleep_with_stop(double delay_seconds, const StopEvent* stop_event) {
    // Also true for NaN: nothing to wait for.
    if (!(delay_seconds > 0.0))
        return;
    // Measured on the monotonic clock, so a change of the system time neither stretches nor
    // cuts the wait.
    using Seconds = std::chrono::duration<double>;
    const auto start = std::chrono::steady_clock::now();
    constexpr double STEP_SECONDS = 0.25;
    while (true) {
        const double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= delay_seconds)
            return;
        if (stop_event != nullptr && stop_event->is_set()) {
            throw BackupStopped();
        }
        std::this_thread::sleep_for(Seconds(std::min(STEP_SECONDS, delay_seconds - elapsed)));
    }
}

}  // namespace vexmoor
