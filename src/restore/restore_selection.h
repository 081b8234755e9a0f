// What a restore is asked to bring back from a tree the user checked: whole folders and single
// files (with a version chosen by hand), and when a version was made, as the user reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "restore/file_versions.h"
#include "restore/local_time_stamp.h"
#include "restore/restore_request.h"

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

// A checked folder is one selection (its whole content, as of the chosen time) unless a file
// below it has a version chosen by hand: then its listed children stand in for it, so that the
// chosen version is not restored twice. A partly checked folder gives its checked descendants.
// Nothing checked gives an empty list (which a RestoreRequest would read as "everything": the
// caller refuses it).
std::vector<RestoreSelection> restore_selections(const std::vector<SelectionNode>& roots);

// The mark of a folder from its children's marks: all checked, none, or some.
CheckMark folder_mark(const std::vector<CheckMark>& children);

// When a version was made: its stamp, else the time the storage gives for it (local time).
std::optional<LocalTimeStamp> version_time(const FileVersion& version);

}  // namespace vexmoor
