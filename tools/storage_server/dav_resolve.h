// Finding what a /dav/ path names inside an account's root, without following links.
#pragma once

#include <string>

#include "confined_fs.h"
#include "dav_paths.h"

namespace vexmoor::storage_server {

struct ResolvedTarget {
    Segments segments;
    Entry entry;       // kind file or folder
    UniqueFd folder;   // a folder: the folder itself; a file: the folder that holds it
    std::string name;  // a file: its name inside `folder`
};

// Opens the folder levels of `target` below `root_fd` with confined_fs. Throws ApiError 404 when
// the path names nothing, passes through a file or a link, names a link or a special file, or
// names a file with a trailing "/".
ResolvedTarget resolve_dav_target(int root_fd, const DavTarget& target);

}  // namespace vexmoor::storage_server
