// Lists one remote folder's children (WebDAV PROPFIND, Depth 1), for a lazy tree in a window.
#pragma once

#include <memory>
#include <string>

#include "restore/remote_entry.h"
#include "restore/storage_access.h"

namespace vexmoor {

class DavClient;
class StopEvent;

// One connection to the WebDAV folder, kept alive between listings. Blocking: use it on a
// worker thread, never on the window's. One thread at a time per lister; make one lister per
// worker.
class RemoteLister {
  public:
    // Raises BackupError when the access is unusable (not https, the HTTP client can't start).
    explicit RemoteLister(StorageAccess access);
    ~RemoteLister();
    RemoteLister(const RemoteLister&) = delete;
    RemoteLister& operator=(const RemoteLister&) = delete;

    // The children of `remote_path` (from the top of the storage space, "/"-joined, e.g.
    // "Backups/DESK-01 Backup/Docs"; empty: the top). Retries passing failures as the engine
    // does (the RETRY lines go to `log` when given). Raises StorageAuthError when the server
    // refuses the account (401/403), RemoteNotFoundError (a BackupError, dav_client.h) with
    // "Not found on the storage: {path}" on 404,
    // BackupError with a one-line text for any other failure (a bad or oversized answer, a
    // redirect, no connection), BackupStopped when `stop` is set before or between attempts.
    // Never returns a partial listing.
    RemoteListing list_children(const std::string& remote_path, const StopEvent* stop = nullptr,
                                const std::function<void(const std::string&)>& log = {});

  private:
    std::unique_ptr<DavClient> client_;
};

// The remote folder of one device: remote_join(destination_root, device_name), the device
// name being default_device_name when empty (the caller passes it, as BackupConfig does).
std::string device_remote_root(const std::string& destination_root, const std::string& device_name,
                               const std::string& default_device_name);

}  // namespace vexmoor
