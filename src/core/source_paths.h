// Rules about source items on disk: exclusions, the remote label of a source, the device name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vexmoor {

// Trimmed, case-folded name is one of the excluded folder / file names.
bool backup_excluded_dir_name(std::string_view name);
bool backup_excluded_file_name(std::string_view name);

// True when any component of the path, its drive or root included, is an excluded folder name.
bool path_contains_backup_excluded_dir(const std::filesystem::path& path);

// The name of a source's top folder on the storage (Docs, D_Drive, Root ...).
std::string source_label(const std::filesystem::path& path);

// safe_segment(host name, "Windows-PC") + " Backup".
std::string default_device_name();

}  // namespace vexmoor
