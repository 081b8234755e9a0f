// The scan of a run: walks the source items and lists every file to consider, sorted.
#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/case_fold.h"
#include "core/errors.h"
#include "core/network_drives.h"
#include "core/source_paths.h"
#include "core/stop_event.h"
#include "engine/backup_scan.h"
#include "engine/source_walk.h"
#include "platform/file_system.h"

namespace vexmoor {

namespace fs = std::filesystem;

namespace {

// One scan: the state shared by all source items (keys seen, system-folder lines written).
class Scan {
  public:
    Scan(const StopEvent& stop, PathSyntax syntax, std::function<void(std::string)> write,
         std::function<void(WorkerEventPayload)> post, const ExclusionRules& patterns)
        : stop_(stop),
          syntax_(syntax),
          write_(std::move(write)),
          post_(std::move(post)),
          patterns_(patterns) {
        policy_.patterns = &patterns_;
        policy_.on_pattern_excluded_file = [this](const fs::path&) {
            ++excluded_files_;
            ++item_excluded_;
        };
        policy_.stop_requested = [this] { return stop_.is_set(); };
        policy_.on_error = [this](const fs::path& path, const std::string& reason) {
            write_scan_error(path, reason);
            return WalkStep::go_on;
        };
        policy_.on_excluded_folder = [this](const fs::path& folder) {
            write_system_folder_line(folder);
        };
    }

    void scan_item(const std::string& item, const NetworkDriveInventory& inventory) {
        const fs::path path = expand_home(item, syntax_);
        const std::string text = path_to_utf8(path);
        std::error_code ec;
        item_ = text;
        if (!fs::exists(path, ec)) {
            write_("Missing source skipped: " + text);
            post_(SourceSkippedEvent{text, SourceSkipReason::missing});
            return;
        }
        if (is_vexmoor_storage_path(text, inventory)) {
            write_("Vexmoor Drive source skipped to avoid downloading from mapped Storage: " +
                   text);
            post_(SourceSkippedEvent{text, SourceSkipReason::on_storage_drive});
            return;
        }
        if (path_contains_backup_excluded_dir(path, syntax_)) {
            write_system_folder_line(path);
            post_(SourceSkippedEvent{text, SourceSkipReason::system_folder});
            return;
        }
        const bool single_file = fs::is_regular_file(path, ec);
        if (patterns_exclude_item(patterns_, path, !single_file)) {
            write_excluded_item_line(text);
            return;
        }
        if (single_file) {
            // A single file is named after the folder that holds it; taking that folder after
            // resolving keeps a linked file inside its own root.
            const fs::path resolved = resolved_path(path, ec);
            if (ec) {
                write_scan_error(path, ec.message());
                return;
            }
            root_ = path_to_utf8(resolved.parent_path());
            end_item(walk_source_file(path, policy_, sink_));
            return;
        }
        const fs::path root = resolved_path(path, ec);
        if (ec) {
            write_scan_error(path, ec.message());
            return;
        }
        root_ = path_to_utf8(root);
        item_found_ = 0;
        item_excluded_ = 0;
        end_item(walk_source_folder(path, policy_, sink_));
        if (item_found_ == 0 && item_excluded_ > 0) {
            // Not a file of it is left: say so rather than back up nothing without a word.
            write_excluded_item_line(text);
        }
    }

    [[nodiscard]] std::int64_t excluded_files() const { return excluded_files_; }

    std::vector<ScanEntry> sorted_entries() {
        // The keys are sorted as a flat array of views beside their entry's index: no lookups
        // through the deque while comparing. Keys are unique, so the order is fully decided.
        std::vector<std::pair<std::string_view, std::size_t>> order;
        order.reserve(entries_.size());
        for (std::size_t index = 0; index < entries_.size(); ++index) {
            order.emplace_back(sort_keys_[index], index);
        }
        const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(order.begin(), order.end(), by_key)) {
            std::sort(order.begin(), order.end(), by_key);
        }
        std::vector<ScanEntry> sorted;
        sorted.reserve(entries_.size());
        for (const auto& [key, index] : order) {
            sorted.push_back(std::move(entries_[index]));
        }
        return sorted;
    }

  private:
    static void end_item(WalkEnd end) {
        if (end == WalkEnd::stopped) {
            throw BackupStopped();
        }
    }

    void write_excluded_item_line(const std::string& item) {
        write_("Excluded by your patterns: " + item);
    }

    void write_scan_error(const fs::path& path, const std::string& error) {
        std::string text = path_to_utf8(path);
        write_("SCAN ERROR " + text + ": " + error);
        // Only an error on the item itself passes over the item; below it the rest is backed up.
        if (text == item_) {
            post_(SourceSkippedEvent{std::move(text), SourceSkipReason::unreadable});
        }
    }

    void write_system_folder_line(const fs::path& path) {
        const std::string text = path_to_utf8(path);
        if (system_lines_.insert(case_fold(text)).second) {
            write_("Windows system folder skipped: " + text);
        }
    }

    WalkStep add_file(const WalkedFile& file) {
        ++item_found_;
        std::string resolved = path_to_utf8(file.resolved);
        std::string key = case_fold(resolved);
        if (seen_.count(key) != 0) {
            return WalkStep::go_on;
        }
        // The key is kept once: the duplicate check looks at the sort key in place.
        sort_keys_.push_back(std::move(key));
        seen_.insert(sort_keys_.back());
        entries_.push_back(
            ScanEntry{std::move(resolved), root_, file.facts.size, file.facts.mtime_ns});
        if (entries_.size() % BACKUP_SCAN_REPORT_STEP == 0) {
            post_(OverallEvent{0, 0, "Scanned " + std::to_string(entries_.size()) + " file(s)..."});
        }
        return WalkStep::go_on;
    }

    const StopEvent& stop_;
    PathSyntax syntax_;
    std::function<void(std::string)> write_;
    std::function<void(WorkerEventPayload)> post_;
    WalkPolicy policy_;
    const WalkedFileSink sink_ = [this](const WalkedFile& file) { return add_file(file); };
    std::string item_;  // the source item being scanned, "~" expanded
    std::string root_;  // of the source item being scanned
    std::vector<ScanEntry> entries_;
    // A deque never moves its elements, so the views in seen_ stay valid as keys are added.
    std::deque<std::string> sort_keys_;
    std::unordered_set<std::string_view> seen_;
    std::set<std::string> system_lines_;
    const ExclusionRules& patterns_;
    std::int64_t excluded_files_ = 0;
    // Of the folder item being walked: files handed on, and files the patterns left out.
    std::int64_t item_found_ = 0;
    std::int64_t item_excluded_ = 0;
};

}  // namespace

std::vector<ScanEntry> scan_sources(const std::vector<std::string>& items, PathSyntax syntax,
                                    const StopEvent& stop,
                                    const std::function<void(std::string)>& write,
                                    const std::function<void(WorkerEventPayload)>& post,
                                    const ExclusionRules& patterns, std::int64_t* excluded_files) {
    // One inventory for the whole scan: `net use` is slow and every item is tested against it.
    const NetworkDriveInventory inventory = windows_network_drive_mappings();
    Scan scan(stop, syntax, write, post, patterns);
    for (const auto& item : items) {
        scan.scan_item(item, inventory);
    }
    if (excluded_files != nullptr) {
        *excluded_files = scan.excluded_files();
    }
    return scan.sorted_entries();
}

bool patterns_exclude_item(const ExclusionRules& patterns, const fs::path& item, bool folder) {
    if (patterns.empty()) {
        return false;
    }
    fs::path named = item;
    while (named.has_relative_path() && named.filename().empty()) {
        named = named.parent_path();  // "docs/" names the folder docs
    }
    const std::string name = path_to_utf8(named.filename());
    return !name.empty() && patterns.excludes_item(name, folder);
}

}  // namespace vexmoor
