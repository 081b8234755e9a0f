// How a restore reaches the storage's WebDAV folder: address, account, trust, retry waits.
#pragma once

#include <functional>
#include <string>

namespace vexmoor {

class StopEvent;

// The storage account as the JSON API uses it; the WebDAV folder takes the same with HTTP
// Basic over HTTPS. The password lives here in memory only and is never logged.
struct StorageAccess {
    std::string storage_url;  // https base URL, no path (as BackupConfig::storage_url)
    std::string username;
    std::string password;
    std::string ca_file;  // extra trust anchors; empty: the system store alone
    // Waits between retries of a request that failed in passing (empty: sleep_with_stop, the
    // engine's); a stop cuts the wait and raises BackupStopped.
    std::function<void(double seconds, const StopEvent* stop)> sleeper;
};

}  // namespace vexmoor
