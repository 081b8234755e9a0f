// What the restore dialog asks of the storage, on worker threads: the entries of one remote
// folder of this device with each file's versions, and a restore run posting to its channel.
// The real one stands on the restore library; tests hand in a scripted one.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/backup_config.h"
#include "core/stop_event.h"
#include "restore/file_versions.h"
#include "restore/restore_events.h"
#include "restore/restore_request.h"

namespace vexmoor {

struct FolderListing {
    GroupedListing grouped;
    std::string error;  // not empty: the folder could not be listed, and why (one line)
};

// The dialog's part of a request; the backend adds the account, the device and the manifest.
struct RestoreChoice {
    std::vector<RestoreSelection> selections;  // never empty
    LocalTimeStamp as_of;
    std::optional<std::filesystem::path> target_folder;  // none: where each file came from
    bool overwrite = false;
};

class RestoreBackend {
  public:
    virtual ~RestoreBackend() = default;
    // Called on a worker thread; never throws. `remote_path` is below the device folder ("" for
    // its top, where the source labels are).
    virtual FolderListing list_folder(const std::string& remote_path, const StopEvent& stop) = 0;
    // Called on a worker thread; never throws. Posts log, overall and file events, then exactly
    // one RestoreDoneEvent or ErrorEvent.
    virtual void run(const RestoreChoice& choice, RestoreEventChannel& events,
                     const StopEvent& stop) = 0;
};

// Everything a backend needs to reach this device's backups.
struct RestoreAccount {
    std::string storage_url;
    std::string ca_file;
    std::string username;
    std::string password;
    BackupConfig config;  // destination root, device name and the source items
    std::filesystem::path manifest_path;
};

using RestoreBackendFactory =
    std::function<std::shared_ptr<RestoreBackend>(const RestoreAccount& account)>;

// The backend on the restore library: WebDAV listings with a sign-in refused once tried anew,
// and RestoreRun for the run.
std::shared_ptr<RestoreBackend> make_storage_restore_backend(const RestoreAccount& account);

}  // namespace vexmoor
