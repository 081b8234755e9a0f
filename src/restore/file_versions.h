// A file's versions from the names a backup gives them, and the version in force at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "restore/local_time_stamp.h"
#include "restore/remote_entry.h"

namespace vexmoor {

// One stored version of a file.
struct FileVersion {
    RemoteEntry entry;                    // as listed; entry.name is the stored name
    std::optional<LocalTimeStamp> stamp;  // no value: the plain name, the first version
};

// A file of a remote folder with its versions, oldest first: the plain name (when stored)
// first, then the stamped names ordered by their stamp.
struct VersionedFile {
    std::string name;  // the plain stored name ("report.pdf")
    std::vector<FileVersion> versions;
};

// A folder listing seen as a restore sees it: sub-folders and files with their versions.
struct GroupedListing {
    std::vector<RemoteEntry> folders;  // in the listing's order
    std::vector<VersionedFile> files;  // ordered by name
};

// Tells whether a stamped name is really a file of its own (the user named it so). Given the
// stamped stored name; the restore answers from the manifest.
using OwnFileRule = std::function<bool(const std::string& stamped_name)>;

// Groups a folder's entries into files with their versions. A name of the form the backup gives
// a changed file ("report__20240309-143005.pdf") is a version of its plain name
// ("report.pdf") when that plain name is listed in the same folder as a file and `own_file`
// (when given) does not claim it; otherwise it is a file of its own under its full name. A name
// of both a folder and a file keeps both; the restore refuses the pair. Pure; any thread.
GroupedListing group_versions(const std::vector<RemoteEntry>& entries,
                              const OwnFileRule& own_file = {});

// The version in force at a point in time: the one with the newest stamp at or before it, else
// the plain one, else (only stamped versions, all later) no value. Without a point in time,
// the newest version. Pure.
const FileVersion* version_at(const VersionedFile& file, const std::optional<LocalTimeStamp>& when);

// The version of that stored name, or no value. Pure.
const FileVersion* version_named(const VersionedFile& file, std::string_view stored_name);

}  // namespace vexmoor
