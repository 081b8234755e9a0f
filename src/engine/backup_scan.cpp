// The scan of a run: walks the source items and lists every file to consider, sorted.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <system_error>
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
    Scan(const StopEvent& stop, const StopEvent* abandon, PathSyntax syntax,
         std::function<void(std::string)> write, std::function<void(WorkerEventPayload)> post,
         const ExclusionRules& patterns)
        : stop_(stop),
          abandon_(abandon),
          syntax_(syntax),
          write_(std::move(write)),
          post_(std::move(post)),
          patterns_(patterns) {
        if (!patterns_.empty()) {
            policy_.patterns = &patterns_;
            policy_.on_pattern_excluded_file = [this](const fs::path&) {
                ++excluded_files_;
                ++item_excluded_;
            };
        }
        policy_.stop_requested = [this] {
            return stop_.is_set() || (abandon_ != nullptr && abandon_->is_set());
        };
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
        item_ = path_to_utf8(path);
        const SourceItemKind kind = screen_source_item(path, inventory, syntax_);
        if (kind == SourceItemKind::missing || kind == SourceItemKind::on_mapped_storage ||
            kind == SourceItemKind::in_excluded_folder) {
            write_item_skipped(kind, path);
            return;
        }
        if (patterns_exclude_item(patterns_, path, kind != SourceItemKind::file)) {
            write_excluded_item_line();
            return;
        }
        std::error_code ec;
        const fs::path resolved = resolved_path(path, ec);
        if (ec) {
            write_scan_error(path, ec.message());
            return;
        }
        if (kind == SourceItemKind::file) {
            // A single file is named after the folder that holds it; taking that folder after
            // resolving keeps a linked file inside its own root.
            root_ = path_to_utf8(resolved.parent_path());
            end_item(walk_source_file(path, policy_, sink_));
            return;
        }
        root_ = path_to_utf8(resolved);
        item_found_ = 0;
        item_excluded_ = 0;
        end_item(walk_source_folder(path, policy_, sink_));
        if (item_found_ == 0 && item_excluded_ > 0) {
            // Not a file of it is left: say so rather than back up nothing without a word.
            write_excluded_item_line();
        }
    }

    [[nodiscard]] std::int64_t excluded_files() const { return excluded_files_; }

    ScanList sorted_entries() {
        entries_.sort();
        return std::move(entries_);
    }

  private:
    static void end_item(WalkEnd end) {
        if (end == WalkEnd::stopped) {
            throw BackupStopped();
        }
    }

    // Every line the scan writes about a source item it passes over as a whole is made here,
    // each with its SourceSkippedEvent beside it.
    void write_item_skipped(SourceItemKind kind, const fs::path& path) {
        const std::string text = path_to_utf8(path);
        switch (kind) {
            case SourceItemKind::missing:
                write_("Missing source skipped: " + text);
                post_(SourceSkippedEvent{text, SourceSkipReason::missing});
                return;
            case SourceItemKind::on_mapped_storage:
                write_("Vexmoor Drive source skipped to avoid downloading from mapped Storage: " +
                       text);
                post_(SourceSkippedEvent{text, SourceSkipReason::on_storage_drive});
                return;
            case SourceItemKind::in_excluded_folder:
                write_system_folder_line(path);
                post_(SourceSkippedEvent{text, SourceSkipReason::system_folder});
                return;
            case SourceItemKind::file:
            case SourceItemKind::folder:
            case SourceItemKind::other:
                return;
        }
    }

    // The user's patterns leave out the source item being scanned, or every file below it: as
    // with a missing item, nothing of it is stored, so a one-time item stays in the list.
    void write_excluded_item_line() {
        write_("Excluded by your patterns: " + item_);
        post_(SourceSkippedEvent{item_, SourceSkipReason::excluded});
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
        if (!entries_.add(file.resolved_folder, file.resolved_name, root_, file.facts.size,
                          file.facts.mtime_ns)) {
            return WalkStep::go_on;  // reached before through another source item or link
        }
        if (entries_.size() % BACKUP_SCAN_REPORT_STEP == 0) {
            post_(OverallEvent{0, 0, "Scanned " + std::to_string(entries_.size()) + " file(s)..."});
        }
        return WalkStep::go_on;
    }

    const StopEvent& stop_;
    const StopEvent* abandon_;
    PathSyntax syntax_;
    std::function<void(std::string)> write_;
    std::function<void(WorkerEventPayload)> post_;
    WalkPolicy policy_;
    const WalkedFileSink sink_ = [this](const WalkedFile& file) { return add_file(file); };
    std::string item_;  // the source item being scanned, "~" expanded
    std::string root_;  // of the source item being scanned
    ScanList entries_{file_system_path_syntax() == PathSyntax::windows ? '\\' : '/'};
    std::set<std::string> system_lines_;
    const ExclusionRules& patterns_;
    std::int64_t excluded_files_ = 0;
    // Of the folder item being walked: files handed on, and files the patterns left out.
    std::int64_t item_found_ = 0;
    std::int64_t item_excluded_ = 0;
};

}  // namespace

ScanList scan_sources(const std::vector<std::string>& items, PathSyntax syntax,
                      const StopEvent& stop, const std::function<void(std::string)>& write,
                      const std::function<void(WorkerEventPayload)>& post,
                      const ExclusionRules& patterns, std::int64_t* excluded_files,
                      const StopEvent* abandon) {
    // One inventory for the whole scan: `net use` is slow and every item is tested against it.
    const NetworkDriveInventory inventory = windows_network_drive_mappings();
    Scan scan(stop, abandon, syntax, write, post, patterns);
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
