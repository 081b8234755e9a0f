// Where a local file lands on the storage, and the time-stamped name of a changed file.
#pragma once

#include <cstdint>
#include <filesystem>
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

}  // namespace vexmoor
