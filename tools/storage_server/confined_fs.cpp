// Descriptor-relative folder walks with O_NOFOLLOW at every level.
#include "confined_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "api_error.h"

namespace vexmoor::storage_server {
namespace {

// O_NOFOLLOW guards just the last component of a path, so these flags confine a walk only when
// each openat gets a single name relative to an already open folder.
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Turns the errno of a failed level into an HTTP status, with the path down to that level in the
// message: for a/b/c and level 1 it names "a/b". `level` must be a valid index into `segments`.
[[noreturn]] void fail_level(int error, const Segments& segments, std::size_t level) {
    const Segments upto(segments.begin(), segments.begin() + static_cast<long>(level) + 1);
    const std::string where = join_segments(upto);
    if (error == ENOENT)
        throw ApiError(404, "Folder not found: " + where);
    // Opening a link with O_NOFOLLOW can fail with either code, so links and plain files get the
    // same answer.
    if (error == ENOTDIR || error == ELOOP)
        throw ApiError(409, "\"" + where + "\" is not a folder.");
    if (error == EACCES || error == EPERM)
        throw ApiError(403, "Access denied: " + where);
    throw ApiError(
        500, "Cannot open folder \"" + where + "\": " + std::generic_category().message(error));
}

// Links count as `other` only if the caller's stat did not follow them, as stat_entry makes sure.
Entry entry_of(const struct stat& info) {
    Entry entry;
    entry.kind = S_ISREG(info.st_mode)   ? EntryKind::file
                 : S_ISDIR(info.st_mode) ? EntryKind::folder
                                         : EntryKind::other;
    entry.size = static_cast<std::uint64_t>(info.st_size);
    entry.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    // 5 seconds and 7 nanoseconds become 5000000007. The whole value must fit a signed 64-bit
    // number, which holds until the year 2262.
    entry.modified_ns =
        entry.modified * 1000000000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    entry.inode = static_cast<std::uint64_t>(info.st_ino);
    return entry;
}

}  // namespace

UniqueFd open_child_root(int parent_fd, const std::string& name, bool create) {
    UniqueFd fd(::openat(parent_fd, name.c_str(), FOLDER_FLAGS));
    if (!fd.valid() && errno == ENOENT && create) {
        // EEXIST means someone else made the name since the first open. That is no failure: the
        // second open decides whether it is a usable folder.
        if (::mkdirat(parent_fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::system_error(errno, std::generic_category(), "mkdir " + name);
        }
        fd.reset(::openat(parent_fd, name.c_str(), FOLDER_FLAGS));
    }
    if (!fd.valid())
        throw std::system_error(errno, std::generic_category(), "open " + name);
    return fd;
}

Entry stat_entry(int dir_fd, const std::string& name) {
    struct stat info {};
    // Every failure, not just an absent name, comes back as the default Entry, whose kind is
    // `missing`.
    if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return entry_of(info);
}

Entry stat_open(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return entry_of(info);
}

UniqueFd open_folder(int root_fd, const Segments& segments, bool create) {
    // The walk starts from a duplicate, so root_fd stays open and remains the caller's; with no
    // segments the duplicate itself is the result.
    UniqueFd current(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
    if (!current.valid())
        throw std::system_error(errno, std::generic_category(), "dup");
    for (std::size_t level = 0; level < segments.size(); ++level) {
        const char* name = segments[level].c_str();
        // Each name is looked up in the folder opened one step before, so renaming or replacing an
        // upper level during the walk cannot redirect it.
        UniqueFd next(::openat(current.get(), name, FOLDER_FLAGS));
        if (!next.valid() && errno == ENOENT && create) {
            // A concurrent request may create the same level first; EEXIST then leads on to the
            // open below, which still refuses anything but a folder.
            if (::mkdirat(current.get(), name, 0755) != 0 && errno != EEXIST) {
                fail_level(errno, segments, level);
            }
            next.reset(::openat(current.get(), name, FOLDER_FLAGS));
        }
        if (!next.valid())
            fail_level(errno, segments, level);
        current = std::move(next);
    }
    return current;
}

// Walks like open_folder but creates nothing and reports the blocking level instead of throwing
// for it; only a failed duplication throws.
std::string folder_obstacle(int root_fd, const Segments& segments) {
    UniqueFd current(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
    if (!current.valid())
        throw std::system_error(errno, std::generic_category(), "dup");
    for (std::size_t level = 0; level < segments.size(); ++level) {
        const Entry entry = stat_entry(current.get(), segments[level]);
        // Nothing can exist below a missing level, so the rest needs no look.
        if (entry.kind == EntryKind::missing)
            return {};
        if (entry.kind != EntryKind::folder) {
            return join_segments(Segments(segments.begin(), segments.begin() + level + 1));
        }
        UniqueFd next(::openat(current.get(), segments[level].c_str(), FOLDER_FLAGS));
        // A folder that cannot be opened, for lack of permission or because it was replaced after
        // the stat, counts as an obstacle too.
        if (!next.valid()) {
            return join_segments(Segments(segments.begin(), segments.begin() + level + 1));
        }
        current = std::move(next);
    }
    return {};
}

UniqueFd open_file_for_reading(int dir_fd, const std::string& name, Entry& entry) {
    UniqueFd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // The type is checked on the open descriptor, not on the name, so it holds for the very file
    // that will be read. A denied or failed open gives the same 404 as an absent file.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw ApiError(404, "File not found.");
    }
    // O_NONBLOCK only kept a planted FIFO from hanging the open; reads of a file never block.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    entry = entry_of(info);
    return fd;
}

UniqueFd open_file_for_reading(int dir_fd, const std::string& name, std::uint64_t& size) {
    Entry entry;
    UniqueFd fd = open_file_for_reading(dir_fd, name, entry);
    size = entry.size;
    return fd;
}

std::vector<NamedEntry> list_folder(int dir_fd) {
    std::vector<NamedEntry> entries;
    // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a copy
    // and dir_fd stays usable. The copy shares its read position with dir_fd; without the rewind
    // below, a second listing of the same descriptor would start where the first one ended.
    const int copy = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        throw std::system_error(errno, std::generic_category(), "dup");
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(copy);
        throw std::system_error(error, std::generic_category(), "fdopendir");
    }
    ::rewinddir(dir);
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        // An entry deleted since readdir stays in the list with kind `missing`, so callers must
        // filter by kind. The order is whatever the file system returns.
        entries.push_back({name, stat_entry(dir_fd, name)});
    }
    ::closedir(dir);
    return entries;
}

}  // namespace vexmoor::storage_server
