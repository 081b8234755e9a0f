// The application data folder, the one-time copy from the legacy folder, and the two file paths.
#include "core/app_paths.h"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/constants.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

constexpr const char* CONFIG_FILE_NAME = "config.json";
constexpr const char* STATE_FILE_NAME = "backup_state.sqlite3";

// Copies one legacy file when the new folder lacks it. The copy is written under a temporary
// name beside its target and renamed into place only when complete, so a copy cut off half way
// never passes for the real file and a later start simply tries again. Failures are ignored:
// the program then starts with defaults or an empty manifest.
void copy_legacy_file(const fs::path& legacy_folder, const fs::path& folder, const char* name) {
    std::error_code error;
    const fs::path source = legacy_folder / name;
    const fs::path target = folder / name;
    if (!fs::exists(source, error) || error)
        return;
    if (fs::exists(target, error) || error)
        return;

    const fs::path temporary = folder / ("." + std::string(name) + ".legacy-" +
                                         std::to_string(current_process_id()) + ".tmp");
    // The times are read before the copy, whose reading may move the access time.
    const std::optional<FileTimes> times = read_file_times(source);
    const bool copied =
        times.has_value() &&
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error) && !error &&
        write_file_times(temporary, *times);
    if (copied) {
        fs::rename(temporary, target, error);
        if (!error)
            return;
    }
    fs::remove(temporary, error);
}

struct FixedPaths {
    fs::path config;
    fs::path state;
};

const FixedPaths& fixed_paths() {
    static std::once_flag once;
    static FixedPaths paths;
    std::call_once(once, [] {
        const fs::path folder = app_data_dir();
        paths.config = folder / CONFIG_FILE_NAME;
        paths.state = folder / STATE_FILE_NAME;
    });
    return paths;
}

}  // namespace

fs::path app_data_dir() {
    const fs::path base = app_data_base_folder();
    const fs::path folder = base / std::string(APP_DATA_FOLDER_NAME);
    std::error_code error;
    fs::create_directories(folder, error);  // a failure shows when the files are used

    const fs::path legacy_folder = base / std::string(LEGACY_APP_DATA_FOLDER_NAME);
    if (fs::exists(legacy_folder, error)) {
        // The configuration first, then the manifest; one failing does not stop the other.
        copy_legacy_file(legacy_folder, folder, CONFIG_FILE_NAME);
        copy_legacy_file(legacy_folder, folder, STATE_FILE_NAME);
    }
    return folder;
}

const fs::path& CONFIG_PATH() {
    return fixed_paths().config;
}

const fs::path& STATE_PATH() {
    return fixed_paths().state;
}

}  // namespace vexmoor
