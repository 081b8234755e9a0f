// Rules about source items on disk: exclusions, the remote label of a source, "~" for the home
// folder, the device name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/path_syntax.h"

namespace vexmoor {

// Trimmed, case-folded name is one of the excluded folder / file names.
bool backup_excluded_dir_name(std::string_view name);
bool backup_excluded_file_name(std::string_view name);

// True when any component of the path, its drive or root included, is an excluded folder name.
bool path_contains_backup_excluded_dir(const std::filesystem::path& path);
// The same with the path read by the given syntax.
bool path_contains_backup_excluded_dir(const std::filesystem::path& path, PathSyntax syntax);

// The name of a source's top folder on the storage (Docs, D_Drive, Root ...).
std::string source_label(const std::filesystem::path& path);

// The label of a path that is already absolute and resolved, read by the given syntax (so the
// Windows rules can be exercised anywhere).
std::string source_label_for_resolved(std::string_view resolved_path, PathSyntax syntax);

// A source item as a path: "~" and "~/..." (also "~\..." with Windows syntax) lead to the home
// folder; "~name", and everything when the home folder is unknown, is taken as written.
std::filesystem::path expand_home(const std::string& item, PathSyntax syntax);

// safe_segment(host name, "Windows-PC") + " Backup".
std::string default_device_name();

}  // namespace vexmoor
