// The network drive inventory kept for a few seconds, shared by the window and the live scan.
#pragma once

#include <functional>
#include <mutex>

#include "core/network_drives.h"

namespace vexmoor {

inline constexpr double NETWORK_DRIVE_CACHE_SECONDS = 5.0;

// Thread-safe. An empty inventory is never served from the cache, and neither is one whose
// age can't be trusted (a time before the one it was stored at).
class NetworkDriveCache {
  public:
    // The kept inventory while it is younger than NETWORK_DRIVE_CACHE_SECONDS at `now_seconds`
    // (monotonic), else `fetch()`'s answer, which is kept. `fetch` runs without the lock held.
    NetworkDriveInventory get(double now_seconds,
                              const std::function<NetworkDriveInventory()>& fetch);
    // Forgets the kept inventory, so that the next get() asks the system again.
    void clear();

  private:
    std::mutex mutex_;
    NetworkDriveInventory inventory_;
    double stored_at_ = 0.0;
};

}  // namespace vexmoor
