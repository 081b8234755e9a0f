// The application data folder, the one-time copy from the legacy folder, and the two file paths.
#include "core/app_paths.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/constants.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

constexpr const char* CONFIG_FILE_NAME = "config.json";
constexpr const char* STATE_FILE_NAME = "backup_state.sqlite3";

#ifdef _WIN32

std::optional<fs::path> environment_folder(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    if (value == nullptr || *value == L'\0')
        return std::nullopt;
    return fs::path(value);
}

fs::path home_folder() {
    if (auto profile = environment_folder(L"USERPROFILE"))
        return *profile;
    const auto drive = environment_folder(L"HOMEDRIVE");
    const auto path = environment_folder(L"HOMEPATH");
    if (drive && path)
        return fs::path(drive->native() + path->native());
    return fs::path(L".");
}

fs::path base_folder() {
    if (auto appdata = environment_folder(L"APPDATA"))
        return *appdata;
    if (auto local = environment_folder(L"LOCALAPPDATA"))
        return *local;
    return home_folder();
}

// Access and modification times of a file, to carry them over to its copy.
struct FileTimes {
    FILETIME accessed{};
    FILETIME written{};
};

std::optional<FileTimes> read_file_times(const fs::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FileTimes times;
    const BOOL read = GetFileTime(handle, nullptr, &times.accessed, &times.written);
    CloseHandle(handle);
    if (!read)
        return std::nullopt;
    return times;
}

bool apply_file_times(const fs::path& file, const FileTimes& times) {
    HANDLE handle = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const BOOL set = SetFileTime(handle, nullptr, &times.accessed, &times.written);
    CloseHandle(handle);
    return set != 0;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

#else

std::optional<fs::path> environment_folder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return fs::path(value);
}

fs::path home_folder() {
    if (auto home = environment_folder("HOME"))
        return *home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return fs::path(entry->pw_dir);
    }
    return fs::path(".");
}

fs::path base_folder() {
    if (auto appdata = environment_folder("APPDATA"))
        return *appdata;
    if (auto local = environment_folder("LOCALAPPDATA"))
        return *local;
    return home_folder();
}

// Access and modification times of a file, to the nanosecond, to carry them over to its copy.
struct FileTimes {
    timespec accessed{};
    timespec modified{};
};

std::optional<FileTimes> read_file_times(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return FileTimes{info.st_atim, info.st_mtim};
}

bool apply_file_times(const fs::path& file, const FileTimes& times) {
    const timespec values[2] = {times.accessed, times.modified};
    return ::utimensat(AT_FDCWD, file.c_str(), values, 0) == 0;
}

unsigned long process_id() {
    return static_cast<unsigned long>(getpid());
}

#endif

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

    const fs::path temporary =
        folder / ("." + std::string(name) + ".legacy-" + std::to_string(process_id()) + ".tmp");
    // The times are read before the copy, whose reading may move the access time.
    const std::optional<FileTimes> times = read_file_times(source);
    const bool copied =
        times.has_value() &&
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error) && !error &&
        apply_file_times(temporary, *times);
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
    const fs::path base = base_folder();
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
