// Threads nobody joins: started, then left to end on their own.
#pragma once

#include <functional>

namespace vexmoor {

// Runs `body` on a new thread that is never joined. Raises std::system_error when the system
// starts no thread. An exception that leaves `body` ends the process, as with std::thread.
//
// On Windows this does not go through std::thread::detach: MinGW's thread library can lose a
// thread detached before it first ran (it never runs, or it runs on freed state), which showed
// under Wine as a scan, a backup or a drive step that never started, about once in 200 starts.
void start_background_thread(std::function<void()> body);

}  // namespace vexmoor
