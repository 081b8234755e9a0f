// config.json: reading it leniently into a BackupConfig, and replacing it whole and atomically.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/backup_config.h"

namespace vexmoor {

// Never fails: a missing, unreadable or unusable file gives the defaults.
// `ignored`, when given, gets the notice of added settings that were left at their defaults.
BackupConfig read_config_file(const std::filesystem::path& file, std::string* ignored = nullptr);

// Replaces the file whole and atomically; a failure raises std::filesystem::filesystem_error
// and leaves the previous file whole.
void write_config_file(const BackupConfig& config, const std::filesystem::path& file);
// The same with config.kept_marks() already worked out by the caller.
void write_config_file(const BackupConfig& config, const std::vector<bool>& kept_marks,
                       const std::filesystem::path& file);

}  // namespace vexmoor
