// A folder's files with their versions, and which version was in force at a time.
#include "restore/file_versions.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/remote_names.h"

namespace vexmoor {

// Turns a flat folder listing into files with their versions and picks a version by time or by
// stored name. Grouping first collects the plain file names, then attaches each stamped name to
// its plain one, then sorts the versions. The lookups return pointers into the given
// VersionedFile, so it must outlive them, and version_at relies on the sorted order.
GroupedListing group_versions(const std::vector<RemoteEntry>& entries,
                              const OwnFileRule& own_file) {
    GroupedListing grouped;
    // Filled in a pass of its own because a stamped name may be listed before its plain name.
    // Folders are left out, so a folder "report.pdf" does not turn a stamped file into a version.
    std::set<std::string> plain_files;
    for (const RemoteEntry& entry : entries) {
        if (entry.folder) {
            grouped.folders.push_back(entry);
        } else {
            plain_files.insert(entry.name);
        }
    }
    // The map's key order is what puts the resulting files in order by name.
    std::map<std::string, VersionedFile> files;
    for (const RemoteEntry& entry : entries) {
        if (entry.folder) {
            continue;
        }
        const std::optional<VersionedName> split = split_versioned_name(entry.name);
        // A stamped name is a version only beside its plain name: a user's own
        // "report__20240309-143005.pdf" without a "report.pdf" stays a file of its own.
        const bool is_version =
            split && plain_files.contains(split->plain_name) && !(own_file && own_file(entry.name));
        const std::string& name = is_version ? split->plain_name : entry.name;
        VersionedFile& file = files[name];
        file.name = name;
        FileVersion version{entry, std::nullopt};
        if (is_version) {
            version.stamp = parse_version_stamp(split->stamp);
        }
        file.versions.push_back(std::move(version));
    }
    for (auto& [name, file] : files) {
        // Plain first, then by stamp; equal stamps keep the listing's order.
        std::stable_sort(file.versions.begin(), file.versions.end(),
                         [](const FileVersion& a, const FileVersion& b) {
                             // Two entries without a stamp compare as equal, which keeps this a
                             // valid ordering for the sort.
                             if (!a.stamp || !b.stamp) {
                                 return !a.stamp && b.stamp;
                             }
                             return *a.stamp < *b.stamp;
                         });
        grouped.files.push_back(std::move(file));
    }
    return grouped;
}

const FileVersion* version_at(const VersionedFile& file,
                              const std::optional<LocalTimeStamp>& when) {
    if (file.versions.empty()) {
        return nullptr;
    }
    if (!when) {
        return &file.versions.back();
    }
    const FileVersion* chosen = nullptr;
    // The last match wins. With a plain version and stamps of 9 March and 1 April, asking for 31
    // March gives the 9 March one, and asking for 1 March gives the plain one.
    for (const FileVersion& version : file.versions) {
        if (!version.stamp) {
            if (chosen == nullptr) {
                chosen = &version;
            }
        } else if (*version.stamp <= *when) {
            chosen = &version;
        }
    }
    return chosen;
}

const FileVersion* version_named(const VersionedFile& file, std::string_view stored_name) {
    for (const FileVersion& version : file.versions) {
        if (version.entry.name == stored_name) {
            return &version;
        }
    }
    return nullptr;
}

}  // namespace vexmoor
