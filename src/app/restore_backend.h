// What the restore dialog asks of the storage, on worker threads: the entries of one remote
// folder of this device, and a restore run with its events. Tests hand in a scripted one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/backup_config.h"
#include "core/stop_event.h"
#include "core/worker_events.h"
#include "restore/restore_selection.h"

namespace vexmoor {

// One entry of a remote folder. A file carries its versions, oldest first.
struct RemoteEntry {
    std::string name;  // as the user should see it
    bool folder = false;
    std::vector<VersionInfo> versions;
};

struct FolderListing {
    std::vector<RemoteEntry> entries;
    std::string error;  // not empty: the folder could not be listed, and why
};

struct RestoreRequest {
    std::vector<RestoreItem> items;
    LocalDateTime as_of{};
    std::optional<std::filesystem::path> target_folder;  // none: where each file came from
    bool overwrite = false;
};

// "done" of a restore run: its three counters.
struct RestoreDoneEvent {
    std::int64_t restored = 0;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
};

using RestoreEventPayload =
    std::variant<LogEvent, OverallEvent, FileEvent, RestoreDoneEvent, ErrorEvent>;

// Where a run posts its events; safe to call from the run's thread.
using RestoreEventSink = std::function<void(RestoreEventPayload)>;

class RestoreBackend {
  public:
    virtual ~RestoreBackend() = default;
    // Both are called on a worker thread and never throw. `remote_path` is below the device
    // folder ("" for its top, where the source labels are).
    virtual FolderListing list_folder(const std::string& remote_path, const StopEvent& stop) = 0;
    // Posts log, overall and file events, then exactly one RestoreDoneEvent or ErrorEvent.
    virtual void run(const RestoreRequest& request, const RestoreEventSink& post,
                     const StopEvent& stop) = 0;
};

// Everything a backend needs to reach this device's backups.
struct RestoreAccount {
    std::string storage_url;
    std::string ca_file;
    std::string username;
    std::string password;
    BackupConfig config;  // remote root and the source items (original locations)
    std::filesystem::path manifest_path;
};

using RestoreBackendFactory =
    std::function<std::shared_ptr<RestoreBackend>(const RestoreAccount& account)>;

}  // namespace vexmoor
