// An interruptible wait: looks at the stop flag every 0.25 s.
#pragma once

namespace vexmoor {

class StopEvent;

// Raises BackupError "Backup stopped." when it sees the flag set; a delay of 0 or less returns
// at once without looking at the flag.
void sleep_with_stop(double delay_seconds, const StopEvent* stop_event);

}  // namespace vexmoor
