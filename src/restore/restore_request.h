// What a restore is asked to do: which remote files, as of when, to where, and how.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/path_syntax.h"
#include "restore/local_time_stamp.h"
#include "restore/storage_access.h"

namespace vexmoor {

inline constexpr std::size_t DEFAULT_RESTORE_FILES_IN_FLIGHT = 8;
inline constexpr std::size_t MAX_RESTORE_FILES_IN_FLIGHT = 32;

// One chosen remote path, relative to the device folder ("Docs", "Docs/Tax/a.txt"; empty: the
// whole device, every label). A folder is walked to its end; a file is its plain stored name.
struct RestoreSelection {
    std::string remote_rel;
    // For a file: the stored name of the version to bring back ("a__20240309-143005.txt"),
    // overriding the point in time. Ignored for folders.
    std::optional<std::string> version;
};

enum class RestoreTargetKind {
    folder,    // {folder}/{label}/{path below the label}
    original,  // where the file came from: the manifest's root for its label, else the
               // configuration's source item of that label; a label with neither is refused
};

struct RestoreRequest {
    StorageAccess storage;
    // remote_join(destination root, device) — see device_remote_root.
    std::string device_root;
    std::vector<RestoreSelection> selections;  // empty: the whole device
    // The versions in force then (local time); no value: the newest of each file.
    std::optional<LocalTimeStamp> as_of;
    RestoreTargetKind target = RestoreTargetKind::folder;
    std::filesystem::path target_folder;  // for RestoreTargetKind::folder; created when missing
    // For RestoreTargetKind::original: the configuration's source items, each as given there;
    // used for a label the manifest does not know (the label is source_label of the item).
    std::vector<std::string> source_items;
    // A local file with other content is replaced (atomically) instead of being kept and the
    // restored copy written beside it as "{stem} (restored YYYY-MM-DD HHMMSS){ext}".
    bool overwrite = false;
    std::size_t files_in_flight = DEFAULT_RESTORE_FILES_IN_FLIGHT;  // 1 .. 32
    // Read back every chosen file the manifest records and compare its SHA-256; write nothing.
    bool verify_only = false;
    // The backup's manifest: expected SHA-256s, modification times and original names. Empty
    // or missing file: restore by stored names and lengths alone. Only read, never created.
    std::filesystem::path manifest_path;
    // The rules of the system the files land on (reserved names, case, separators).
    PathSyntax path_syntax = PathSyntax::posix;
};

}  // namespace vexmoor
