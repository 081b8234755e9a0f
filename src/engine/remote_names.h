// Where a local file lands on the storage, and the time-stamped name of a changed file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/path_syntax.h"

namespace vexmoor {

// remote_join(source_label(root), components of file_path below root). Raises BackupError when
// file_path does not lie inside root.
std::string remote_rel_for_file(const std::filesystem::path& root,
                                const std::filesystem::path& file_path);

// The same with the root's label already known (source_label resolves the root on disk, which a
// run over many files of one root does once, not once per file). With Windows syntax, names are
// compared without regard to case, as that file system does.
std::string remote_rel_for_file(const std::filesystem::path& root,
                                const std::filesystem::path& file_path, std::string_view root_label,
                                PathSyntax syntax = file_system_path_syntax());

// Docs/report.pdf -> Docs/report__YYYYmmdd-HHMMSS.pdf, from the local time of mtime_ns.
std::string versioned_remote_rel(std::string_view remote_rel, std::int64_t mtime_ns);

// The stamp in the last segment's name, where versioned_remote_rel puts it: in front of the last
// dot that is not the name's first character, else at the end.
std::string insert_version_stamp(std::string_view remote_rel, std::string_view stamp);

// The inverse of versioned_remote_rel on one name: "report__20240309-143005.pdf" -> plain
// "report.pdf" and stamp "20240309-143005". No value for a name versioned_remote_rel cannot
// make (no stamp, a stamp that is not a date and time, a dot after the stamp's extension). A
// user's own file may have such a name too: whether a stamped name is a version is decided
// where its folder is known (restore/file_versions).
struct VersionedName {
    std::string plain_name;
    std::string stamp;  // YYYYmmdd-HHMMSS
};
std::optional<VersionedName> split_versioned_name(std::string_view name);

}  // namespace vexmoor
