// The scan of a run: walks the source items and lists every file to consider, sorted.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/case_fold.h"
#include "core/errors.h"
#include "core/network_drives.h"
#include "core/source_paths.h"
#include "core/stop_event.h"
#include "engine/backup_runner.h"
#include "engine/failure_text.h"

namespace vexmoor {

namespace fs = std::filesystem;

namespace {

// Size and modification time of what a path leads to (links followed).
struct FileFacts {
    bool regular = false;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
};

// No value when nothing is there (a missing path or a broken link); raises std::system_error
// for any other failure, which the scan reports.
std::optional<FileFacts> file_facts(const fs::path& path) {
#ifndef _WIN32
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
            return std::nullopt;
        }
        throw std::system_error(error, std::generic_category(), path.string());
    }
    FileFacts facts;
    facts.regular = S_ISREG(info.st_mode);
    facts.size = static_cast<std::int64_t>(info.st_size);
    facts.mtime_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return facts;
#else
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    if (ec) {
        throw fs::filesystem_error("stat", path, ec);
    }
    FileFacts facts;
    facts.regular = fs::is_regular_file(status);
    if (facts.regular) {
        facts.size = static_cast<std::int64_t>(fs::file_size(path));
        const auto written =
            std::chrono::clock_cast<std::chrono::system_clock>(fs::last_write_time(path));
        facts.mtime_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch())
                .count();
    }
    return facts;
#endif
}

// The user's home folder, for a leading "~" in a source item.
fs::path home_folder() {
#ifdef _WIN32
    if (const char* profile = std::getenv("USERPROFILE"); profile != nullptr && *profile != '\0') {
        return profile;
    }
#else
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
#endif
    return {};
}

// "~" and "~/..." (also "~\..." on Windows) lead to the home folder; "~name" is left alone.
fs::path expand_home(const std::string& item) {
    if (item.empty() || item.front() != '~') {
        return fs::path(item);
    }
    const bool bare = item.size() == 1;
    const bool separated = item.size() > 1 && (item[1] == '/'
#ifdef _WIN32
                                               || item[1] == '\\'
#endif
                                              );
    if (!bare && !separated) {
        return fs::path(item);
    }
    const fs::path home = home_folder();
    if (home.empty()) {
        return fs::path(item);
    }
    if (bare) {
        return home;
    }
    return home / fs::path(item.substr(2));
}

// A key that tells one folder from another however it was reached, so that a link or junction
// leading back to a folder above can't make the walk go round forever.
std::optional<std::string> folder_identity(const fs::path& folder, const fs::path& resolved) {
#ifndef _WIN32
    (void)resolved;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
#else
    (void)folder;
    return resolved.empty() ? std::nullopt : std::optional<std::string>(resolved.string());
#endif
}

// One scan: the state shared by all source items (keys seen, system-folder lines written).
class Scan {
  public:
    Scan(const StopEvent& stop, std::function<void(std::string)> write,
         std::function<void(WorkerEventPayload)> post)
        : stop_(stop), write_(std::move(write)), post_(std::move(post)) {}

    void scan_item(const std::string& item, const NetworkDriveInventory& inventory) {
        const fs::path path = expand_home(item);
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            write_("Missing source skipped: " + path.string());
            return;
        }
        if (is_vexmoor_storage_path(path.string(), inventory)) {
            write_("Vexmoor Drive source skipped to avoid downloading from mapped Storage: " +
                   path.string());
            return;
        }
        if (path_contains_backup_excluded_dir(path)) {
            write_system_folder_line(path);
            return;
        }
        if (fs::is_regular_file(path, ec)) {
            // A single file is named after the folder that holds it; taking that folder after
            // resolving keeps a linked file inside its own root.
            const fs::path resolved = fs::canonical(path, ec);
            if (ec) {
                write_scan_error(path, ec.message());
                return;
            }
            add_file(path, resolved.parent_path(), nullptr);
            return;
        }
        const fs::path root = fs::canonical(path, ec);
        if (ec) {
            write_scan_error(path, ec.message());
            return;
        }
        walk(path, root);
    }

    std::vector<ScanEntry> sorted_entries() {
        std::vector<std::size_t> order(entries_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [this](std::size_t a, std::size_t b) { return sort_keys_[a] < sort_keys_[b]; });
        std::vector<ScanEntry> sorted;
        sorted.reserve(entries_.size());
        for (const std::size_t index : order) {
            sorted.push_back(std::move(entries_[index]));
        }
        return sorted;
    }

  private:
    // What the walk knows of the folder a file was found in, so that a plain file in it needs
    // no resolving of its own.
    struct FolderContext {
        fs::path resolved;
        bool resolved_excluded = false;
    };

    void check_stop() const {
        if (stop_.is_set()) {
            throw BackupError(BACKUP_STOPPED_MESSAGE);
        }
    }

    void write_scan_error(const fs::path& path, const std::string& error) {
        write_("SCAN ERROR " + path.string() + ": " + error);
    }

    void write_system_folder_line(const fs::path& path) {
        const std::string text = path.string();
        if (system_lines_.insert(case_fold(text)).second) {
            write_("Windows system folder skipped: " + text);
        }
    }

    // Top-down walk below `top` that never enters a sub-folder that is a link; a folder that
    // can't be listed is reported and left out.
    void walk(const fs::path& top, const fs::path& root) {
        std::unordered_set<std::string> visited;
        std::vector<fs::path> pending{top};
        while (!pending.empty()) {
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            check_stop();

            std::error_code ec;
            FolderContext context;
            context.resolved = fs::canonical(folder, ec);
            if (ec) {
                write_scan_error(folder, ec.message());
                continue;
            }
            if (const auto identity = folder_identity(folder, context.resolved)) {
                if (!visited.insert(*identity).second) {
                    continue;  // reached again through a link or junction
                }
            }
            context.resolved_excluded = path_contains_backup_excluded_dir(context.resolved);

            std::vector<fs::directory_entry> sub_folders;
            std::vector<fs::directory_entry> files;
            if (!list_folder(folder, sub_folders, files)) {
                continue;
            }

            std::vector<fs::path> descend;
            for (const auto& sub_folder : sub_folders) {
                const fs::path name = sub_folder.path().filename();
                if (backup_excluded_dir_name(name.string())) {
                    write_system_folder_line(sub_folder.path());
                    continue;
                }
                std::error_code link_ec;
                if (!sub_folder.is_symlink(link_ec) && !link_ec) {
                    descend.push_back(sub_folder.path());
                }
            }
            for (const auto& file : files) {
                if (backup_excluded_file_name(file.path().filename().string())) {
                    continue;
                }
                std::error_code link_ec;
                const bool plain = !file.is_symlink(link_ec) && !link_ec;
                add_file(file.path(), root, plain ? &context : nullptr);
            }
            // Reverse so the stack pops sub-folders in listing order.
            pending.insert(pending.end(), descend.rbegin(), descend.rend());
        }
    }

    // Splits a folder's entries into sub-folders (links to folders included, as they are
    // folders by name) and everything else; false after reporting a folder that can't be read.
    bool list_folder(const fs::path& folder, std::vector<fs::directory_entry>& sub_folders,
                     std::vector<fs::directory_entry>& files) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            write_scan_error(folder, ec.message());
            return false;
        }
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code type_ec;
            if (it->is_directory(type_ec) && !type_ec) {
                sub_folders.push_back(*it);
            } else {
                files.push_back(*it);
            }
        }
        if (ec) {
            write_scan_error(folder, ec.message());
            return false;
        }
        return true;
    }

    // With a context the walk has already tested the name and the folders above it.
    void add_file(const fs::path& path, const fs::path& root, const FolderContext* context) {
        check_stop();
        if (context == nullptr && (backup_excluded_file_name(path.filename().string()) ||
                                   path_contains_backup_excluded_dir(path))) {
            return;
        }
        try {
            const std::optional<FileFacts> facts = file_facts(path);
            if (!facts || !facts->regular) {
                return;
            }
            fs::path resolved;
            if (context != nullptr) {
                if (context->resolved_excluded) {
                    return;
                }
                resolved = context->resolved / path.filename();
            } else {
                resolved = fs::canonical(path);
                if (backup_excluded_file_name(resolved.filename().string()) ||
                    path_contains_backup_excluded_dir(resolved)) {
                    return;
                }
            }
            std::string key = case_fold(resolved.string());
            if (seen_.count(key) != 0) {
                return;
            }
            // The key is kept once: the duplicate check looks at the sort key in place.
            sort_keys_.push_back(std::move(key));
            seen_.insert(sort_keys_.back());
            entries_.push_back(
                ScanEntry{resolved.string(), root.string(), facts->size, facts->mtime_ns});
            if (entries_.size() % BACKUP_SCAN_REPORT_STEP == 0) {
                post_(OverallEvent{0, 0,
                                   "Scanned " + std::to_string(entries_.size()) + " file(s)..."});
            }
        } catch (const std::system_error& error) {
            write_scan_error(path, failure_text(error));
        }
    }

    const StopEvent& stop_;
    std::function<void(std::string)> write_;
    std::function<void(WorkerEventPayload)> post_;
    std::vector<ScanEntry> entries_;
    // A deque never moves its elements, so the views in seen_ stay valid as keys are added.
    std::deque<std::string> sort_keys_;
    std::unordered_set<std::string_view> seen_;
    std::set<std::string> system_lines_;
};

}  // namespace

std::vector<ScanEntry> BackupRunner::scan_files() {
    // One inventory for the whole scan: `net use` is slow and every item is tested against it.
    const NetworkDriveInventory inventory = windows_network_drive_mappings();
    Scan scan(
        stop_event_, [this](std::string line) { write(std::move(line)); },
        [this](WorkerEventPayload payload) { post(std::move(payload)); });
    for (const auto& item : config_.folders) {
        scan.scan_item(item, inventory);
    }
    return scan.sorted_entries();
}

}  // namespace vexmoor
