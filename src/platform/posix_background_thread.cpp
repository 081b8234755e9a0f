// Background threads on POSIX systems: the C++ library's own detached threads.
#include <thread>
#include <utility>

#include "platform/background_thread.h"

namespace vexmoor {

void start_background_thread(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}

}  // namespace vexmoor
