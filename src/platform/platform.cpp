// The platform of this process and the test override.
#include "platform/platform.h"

#include <atomic>

namespace vexmoor {

// Defined by the implementation built for this system (POSIX or Win32).
Platform& system_platform();

namespace {
std::atomic<Platform*> platform_override{nullptr};
}  // namespace

Platform& current_platform() {
    if (Platform* overridden = platform_override.load(std::memory_order_acquire)) {
        return *overridden;
    }
    return system_platform();
}

ScopedPlatformOverride::ScopedPlatformOverride(Platform& platform)
    : previous_(platform_override.exchange(&platform, std::memory_order_acq_rel)) {}

ScopedPlatformOverride::~ScopedPlatformOverride() {
    platform_override.store(previous_, std::memory_order_release);
}

}  // namespace vexmoor
