// The network drive inventory kept for a few seconds.
#include "core/network_drive_cache.h"

namespace vexmoor {

// Serves a recent inventory or fetches a new one; as the fetch is unlocked, two threads may fetch
// at once and the last to store wins.
NetworkDriveInventory NetworkDriveCache::get(double now_seconds,
                                             const std::function<NetworkDriveInventory()>& fetch) {
    {
        std::lock_guard lock(mutex_);
        const double age = now_seconds - stored_at_;
        if (!inventory_.empty() && age >= 0.0 && age < NETWORK_DRIVE_CACHE_SECONDS) {
            return inventory_;
        }
    }
    NetworkDriveInventory fresh = fetch();
    std::lock_guard lock(mutex_);
    inventory_ = fresh;
    // Time from before the fetch: one that took 2 s is served for 3 s more.
    stored_at_ = now_seconds;
    return fresh;
}

void NetworkDriveCache::clear() {
    std::lock_guard lock(mutex_);
    inventory_.clear();
    stored_at_ = 0.0;
}

}  // namespace vexmoor
