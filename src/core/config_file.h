// config.json: reading it leniently into a BackupConfig, and replacing it whole and atomically.
#pragma once

#include <filesystem>

#include "core/backup_config.h"

namespace vexmoor {

// Never fails: a missing, unreadable or unusable file gives the defaults.
BackupConfig read_config_file(const std::filesystem::path& file);

// Replaces the file whole and atomically; a failure raises std::filesystem::filesystem_error
// and leaves the previous file whole.
void write_config_file(const BackupConfig& config, const std::filesystem::path& file);

}  // namespace vexmoor
