// Resolution of /dav/ targets: links and special files are simply not there.
#include "dav_resolve.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "api_error.h"

namespace vexmoor::storage_server {
namespace {

[[noreturn]] void not_found() {
    throw ApiError(404, "Not found.");
}

// open_folder's 409 for a file or link in the path becomes the same 404 as a missing level. Other
// errors, such as 403 for a denied folder, pass through unchanged.
UniqueFd open_level(int root_fd, const Segments& segments) {
    try {
        return open_folder(root_fd, segments, false);
    } catch (const ApiError& error) {
        if (error.status() == 404 || error.status() == 409)
            not_found();
        throw;
    }
}

}  // namespace

ResolvedTarget resolve_dav_target(int root_fd, const DavTarget& target) {
    ResolvedTarget resolved;
    resolved.segments = target.segments;
    if (target.segments.empty()) {
        // The result owns a descriptor of its own, so it can be closed without affecting root_fd.
        resolved.folder.reset(::fcntl(root_fd, F_DUPFD_CLOEXEC, 0));
        if (!resolved.folder.valid())
            throw std::system_error(errno, std::generic_category(), "dup");
        resolved.entry = stat_open(resolved.folder.get());
        return resolved;
    }
    const Segments parent(target.segments.begin(), target.segments.end() - 1);
    UniqueFd parent_fd = open_level(root_fd, parent);
    const std::string& name = target.segments.back();
    const Entry entry = stat_entry(parent_fd.get(), name);
    if (entry.kind == EntryKind::folder) {
        // Opened relative to the parent already held, not by walking from the root again. The
        // entry is then read anew from the open folder, since the name may have changed hands
        // after the stat.
        resolved.folder = open_level(parent_fd.get(), Segments{name});
        resolved.entry = stat_open(resolved.folder.get());
        if (resolved.entry.kind != EntryKind::folder)
            not_found();
        return resolved;
    }
    // A folder is accepted with or without the slash, but "/dav/a.txt/" asks for a folder where a
    // file is and gets 404.
    if (entry.kind != EntryKind::file || target.trailing_slash)
        not_found();
    resolved.entry = entry;
    resolved.folder = std::move(parent_fd);
    resolved.name = name;
    return resolved;
}

}  // namespace vexmoor::storage_server
