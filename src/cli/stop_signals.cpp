// Ctrl-C and termination requests become the run's stop flag.
#include "cli/stop_signals.h"

#include <atomic>
#include <csignal>

namespace vexmoor::cli {

namespace {

// Only a lock-free atomic may be touched from a signal handler.
std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void note_stop_signal(int /*signal*/) {
    stop_requested.store(true);
}

}  // namespace

void install_stop_signal_handlers() {
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // The handler is reset after the first signal, so a second Ctrl-C ends a run that is
    // waiting for a slow request.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#else
    std::signal(SIGINT, note_stop_signal);
    std::signal(SIGTERM, note_stop_signal);
#endif
}

bool stop_signal_received() {
    return stop_requested.load();
}

}  // namespace vexmoor::cli
