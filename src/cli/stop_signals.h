// Ctrl-C and termination requests become the run's stop flag.
#pragma once

namespace vexmoor::cli {

// SIGINT and SIGTERM only note the request; a second one ends the process at once.
void install_stop_signal_handlers();

// True once a stop signal has arrived.
bool stop_signal_received();

}  // namespace vexmoor::cli
