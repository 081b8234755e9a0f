// File access below a root folder descriptor that never follows a symbolic link, so no path and
// no link planted in the tree can reach anything outside the root.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote_segments.h"
#include "unique_fd.h"

namespace vexmoor::storage_server {

enum class EntryKind { missing, file, folder, other };  // other: a link, device, socket, ...

struct Entry {
    EntryKind kind = EntryKind::missing;
    std::uint64_t size = 0;
    std::int64_t modified = 0;     // seconds since the Unix epoch
    std::int64_t modified_ns = 0;  // the same in nanoseconds
    std::uint64_t inode = 0;
};

struct NamedEntry {
    std::string name;
    Entry entry;
};

// Opens (and with `create` makes, mode 0700) the folder `name` directly inside `parent_fd`.
// Throws std::system_error.
UniqueFd open_child_root(int parent_fd, const std::string& name, bool create);

// What `name` inside `dir_fd` is, without following a link.
Entry stat_entry(int dir_fd, const std::string& name);

// Opens the folder at `segments` below `root_fd` (the root itself for none). With `create`,
// missing levels are made. Throws ApiError: 404 when a level is missing (without `create`),
// 409 when a level is a file, a link or anything else that is not a folder.
UniqueFd open_folder(int root_fd, const Segments& segments, bool create);

// The first level of `segments` that exists and is not a folder, as "a/b", or the empty text
// when every level is a folder or missing (so creating them would work).
std::string folder_obstacle(int root_fd, const Segments& segments);

// Opens a regular file for reading; throws ApiError 404 for anything else.
UniqueFd open_file_for_reading(int dir_fd, const std::string& name, std::uint64_t& size);
// The same, with what the open file is (size, times, inode) taken from the open descriptor.
UniqueFd open_file_for_reading(int dir_fd, const std::string& name, Entry& entry);

// What the open folder or file `fd` is.
Entry stat_open(int fd);

// The entries of an open folder, without "." and "..".
std::vector<NamedEntry> list_folder(int dir_fd);

}  // namespace vexmoor::storage_server
