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

}  // namespace

// Identities are compared, not texts, so two spellings with one identity count as the same source.
// The path's own identity is worked out once, before the pass.
bool BackupConfig::source_is_scheduled(std::string_view path) const {
    const PathSyntax syntax = native_path_syntax();
    const std::string key = source_identity(path, syntax);
    return std::any_of(
        scheduled_sources.begin(), scheduled_sources.end(),
        [&](const std::string& source) { return source_identity(source, syntax) == key; });
}

// Scheduled sources that share an identity collapse into one key, so the set can be smaller than
// the list.
std::unordered_set<std::string> BackupConfig::kept_identities() const {
    const PathSyntax syntax = native_path_syntax();
    std::unordered_set<std::string> keys;
    keys.reserve(scheduled_sources.size());
    for (const std::string& source : scheduled_sources)
        keys.insert(source_identity(source, syntax));
    return keys;
}

// The result has one mark per entry of folders even when nothing is scheduled; write_config_file
// refuses a list of another length.
std::vector<bool> BackupConfig::kept_marks() const {
    std::vector<bool> marks(folders.size(), false);
    if (scheduled_sources.empty())
        return marks;
    const PathSyntax syntax = native_path_syntax();
    const std::unordered_set<std::string> keys = kept_identities();
    for (std::size_t i = 0; i < folders.size(); ++i)
        marks[i] = keys.count(source_identity(folders[i], syntax)) != 0;
    return marks;
}

bool BackupConfig::has_kept_source() const {
    if (scheduled_sources.empty())
        return false;
    // Asked at every arming of the schedule: a folder written as a scheduled source is, which
    // settles the usual case without working out a single identity.
    const std::unordered_set<std::string_view> texts(scheduled_sources.begin(),
                                                     scheduled_sources.end());
    // Equal texts have equal identities, so a hit here is a sure yes. A miss proves nothing, since
    // another spelling may still match, and the full comparison below decides.
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const std::string& folder) { return texts.contains(folder); }))
        return true;
    const std::vector<bool> marks = kept_marks();
    return std::find(marks.begin(), marks.end(), true) != marks.end();
}

// Goes by folders, not by scheduled_sources: a scheduled source that is no longer among the
// folders is dropped, and two folders with the same identity are both kept.
std::vector<std::string> BackupConfig::scheduled_folders() const {
    const std::vector<bool> marks = kept_marks();
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (marks[i])
            kept.push_back(folders[i]);
    }
    return kept;
}

// The kept sources are worked out from this record and then used for both lists, so each source of
// the copy is marked Keep. With nothing kept, both lists are empty; all other settings carry over
// unchanged.
BackupConfig BackupConfig::copy_for_schedule() const {
    BackupConfig copy = *this;
    copy.folders = scheduled_folders();
    copy.scheduled_sources = copy.folders;
    return copy;
}

// The first use of CONFIG_PATH() in the process also creates the data folder and makes the legacy
// copy, so that happens before the file is read.
BackupConfig BackupConfig::load() {
    return read_config_file(CONFIG_PATH());
}

BackupConfig BackupConfig::load(const std::filesystem::path& file) {
    return read_config_file(file);
}

BackupConfig BackupConfig::load(const std::filesystem::path& file, std::string* ignored) {
    return read_config_file(file, ignored);
}

void BackupConfig::save() const {
    write_config_file(*this, CONFIG_PATH());
}

void BackupConfig::save(const std::filesystem::path& file) const {
    write_config_file(*this, file);
}

// The marks must be in the order of folders and equal in number, or write_config_file throws
// std::invalid_argument before it touches the file. They decide what is stored as scheduled;
// scheduled_sources is not consulted again.
void BackupConfig::save(const std::filesystem::path& file,
                        const std::vector<bool>& kept_marks) const {
    write_config_file(*this, kept_marks, file);
}

std::string BackupConfig::remote_root() const {
    return remote_root(default_device_name());
}

std::string BackupConfig::remote_root(std::string_view default_device) const {
    // A name set by the user wins over the default. Reading the settings clears a device name
    // equal to the machine's default, so an empty one is the normal state and follows the current
    // default.
    if (!device_name.empty())
        return remote_join(destination_root, device_name);
    return remote_join(destination_root,
                       default_device.empty() ? DEVICE_WITHOUT_HOST_NAME : default_device);
}

}  // namespace vexmoor
