// The plan of a restore: every chosen remote file, its version and where it lands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "restore/local_time_stamp.h"
#include "restore/manifest_index.h"
#include "restore/remote_entry.h"
#include "restore/restore_request.h"

namespace vexmoor {

class DavClient;
class StopEvent;

struct PlannedFile {
    std::string remote_path;  // of the chosen version, from the storage top
    RemoteEntry entry;        // its listing entry (length, ETag)
    std::optional<LocalTimeStamp> stamp;
    std::filesystem::path target;          // the final local path, below the target folder
    std::string expected_sha256;           // empty when the manifest does not know this version
    std::optional<std::int64_t> mtime_ns;  // from the manifest, else from the stamp
};

struct RestorePlan {
    std::vector<PlannedFile> files;
    std::int64_t refused = 0;  // entries written as "ERROR" lines while planning
};

using PlanLine = std::function<void(std::string line)>;

// Walks the chosen remote folders (one Depth 1 listing per folder) and builds every target
// path from checked names: a name refused for the target system, a name that collides with
// another of the same folder (letter case on Windows), a folder and a file of one name, or a
// label without an original place are each an "ERROR {remote path}: {why}" line and the walk
// goes on. Raises what the listings raise for the device folder or a chosen path (a refused
// account, a stop, an unreadable answer).
RestorePlan plan_restore(const RestoreRequest& request, const ManifestIndex& manifest,
                         DavClient& client, const StopEvent& stop, const PlanLine& write);

}  // namespace vexmoor
