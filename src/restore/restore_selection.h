// What a restore is asked to bring back: the checked part of a remote tree reduced to whole
// folders and single files, and which version of a file a point in time stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/schedule_rules.h"

namespace vexmoor {

enum class CheckMark { unchecked, partial, checked };

// One row of the tree as the user left it. `children` holds what has been listed so far; a
// folder that was never opened has none.
struct SelectionNode {
    std::string remote_path;  // below the device folder, "/"-joined
    bool folder = false;
    CheckMark mark = CheckMark::unchecked;
    // A file's version chosen by hand (its stored name); none: the one in force at "as of".
    std::optional<std::string> pinned_version;
    std::vector<SelectionNode> children;
};

struct RestoreItem {
    std::string remote_path;
    bool folder = false;
    std::optional<std::string> version;  // files only: the chosen version's stored name

    bool operator==(const RestoreItem&) const = default;
};

// A checked folder is one item (its whole content, as of the chosen time) unless something
// below it has a version chosen by hand: then its listed children stand in for it, so that the
// chosen version is not restored twice. A partly checked folder gives its checked descendants.
std::vector<RestoreItem> restore_items(const std::vector<SelectionNode>& roots);

// The mark of a folder from its children's marks: all checked, none, or some.
CheckMark folder_mark(const std::vector<CheckMark>& children);

struct VersionInfo {
    std::string stored_name;
    std::optional<LocalDateTime> stamp;  // none: the first upload, under the plain name
    std::int64_t size = 0;
    std::optional<LocalDateTime> modified;  // when the storage wrote it, in local time
};

// When a version was made, as the user reads it: its stamp, else the storage's time.
std::optional<LocalDateTime> version_time(const VersionInfo& version);

// YYYY-MM-DD HH:MM:SS, zero-padded, 24-hour clock.
std::string local_seconds_text(LocalDateTime when);

// The version in force at `at`: the newest stamp at or before it, else the first one (the plain
// name, or the oldest stamp when the plain name is missing). `versions` may be in any order.
// No value for an empty list.
std::optional<std::size_t> version_in_force(const std::vector<VersionInfo>& versions,
                                            LocalDateTime at);

}  // namespace vexmoor
