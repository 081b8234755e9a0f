// The configuration record: its derived values, and loading and saving through config_file.
#include "core/backup_config.h"

#include <algorithm>
#include <unordered_set>

#include "core/app_paths.h"
#include "core/config_file.h"
#include "core/path_rules.h"
#include "core/remote_path.h"
#include "core/source_paths.h"

namespace vexmoor {
namespace {

// What default_device_name() gives on a machine without a host name.
constexpr std::string_view DEVICE_WITHOUT_HOST_NAME = "Windows-PC Backup";

// The Keep keys, built once per call and looked up for every path.
std::unordered_set<std::string> scheduled_keys(const std::vector<std::string>& scheduled_sources) {
    const PathSyntax syntax = native_path_syntax();
    std::unordered_set<std::string> keys;
    keys.reserve(scheduled_sources.size());
    for (const std::string& source : scheduled_sources)
        keys.insert(source_identity(source, syntax));
    return keys;
}

}  // namespace

bool BackupConfig::source_is_scheduled(std::string_view path) const {
    return scheduled_keys(scheduled_sources).count(source_identity(path)) != 0;
}

std::vector<std::string> BackupConfig::scheduled_folders() const {
    const std::unordered_set<std::string> keys = scheduled_keys(scheduled_sources);
    const PathSyntax syntax = native_path_syntax();
    std::vector<std::string> kept;
    std::copy_if(folders.begin(), folders.end(), std::back_inserter(kept),
                 [&](const std::string& folder) {
                     return keys.count(source_identity(folder, syntax)) != 0;
                 });
    return kept;
}

BackupConfig BackupConfig::copy_for_schedule() const {
    BackupConfig copy = *this;
    copy.folders = scheduled_folders();
    copy.scheduled_sources = copy.folders;
    return copy;
}

BackupConfig BackupConfig::load() {
    return read_config_file(CONFIG_PATH());
}

BackupConfig BackupConfig::load(const std::filesystem::path& file) {
    return read_config_file(file);
}

void BackupConfig::save() const {
    write_config_file(*this, CONFIG_PATH());
}

void BackupConfig::save(const std::filesystem::path& file) const {
    write_config_file(*this, file);
}

std::string BackupConfig::remote_root() const {
    return remote_root(default_device_name());
}

std::string BackupConfig::remote_root(std::string_view default_device) const {
    if (!device_name.empty())
        return remote_join(destination_root, device_name);
    return remote_join(destination_root,
                       default_device.empty() ? DEVICE_WITHOUT_HOST_NAME : default_device);
}

}  // namespace vexmoor
