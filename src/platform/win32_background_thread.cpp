// Background threads on Windows: a C runtime thread whose handle is closed at once, so the
// thread's own state belongs to the thread alone from its first instruction.
#include <windows.h>
// After windows.h.
#include <process.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/background_thread.h"

namespace vexmoor {
namespace {

unsigned __stdcall run_body(void* argument) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    try {
        (*body)();
    } catch (...) {
        std::terminate();
    }
    // The body's captures go here, on the thread, before it ends.
    return 0;
}

}  // namespace

void start_background_thread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, run_body, owned.get(), 0, nullptr);
    if (handle == 0)
        throw std::system_error(errno, std::generic_category(), "Could not start a thread");
    owned.release();  // the thread owns it now
    ::CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace vexmoor
