// The live scan: the kept sources walked as the backup walks them, kept as a snapshot.
#include <filesystem>
#include <utility>

#include "core/source_paths.h"
#include "engine/backup_scan.h"
#include "engine/live_scanner.h"
#include "engine/source_walk.h"
#include "platform/file_system.h"

namespace vexmoor {

namespace fs = std::filesystem;

std::optional<LiveSnapshot> scan_live_snapshot(const BackupConfig& cfg,
                                               const NetworkDriveInventory& inventory,
                                               const StopEvent& cancel) {
    const PathSyntax syntax = file_system_path_syntax();
    LiveSnapshot snapshot;
    // The user's patterns leave out what a backup run would leave out, so a change there is no
    // reason for a run.
    const ExclusionRules patterns(cfg.exclusion_patterns, syntax);
    WalkPolicy policy;
    policy.stop_requested = [&cancel] { return cancel.is_set(); };
    if (!patterns.empty())
        policy.patterns = &patterns;
    // No error callback: what can't be read is left out without a word, and looked at again by
    // the next scan.
    const WalkedFileSink sink = [&snapshot](const WalkedFile& file) {
        snapshot.insert_or_assign(path_to_utf8(file.path),
                                  std::pair{file.facts.mtime_ns, file.facts.size});
        return WalkStep::go_on;
    };
    for (const auto& item : cfg.folders) {
        if (cancel.is_set())
            return std::nullopt;
        const fs::path path = expand_home(item, syntax);
        // The backup's own screening of items; what it would report and pass over, or walk as
        // a folder and fail on (neither file nor folder), this scan leaves out.
        const SourceItemKind kind = screen_source_item(path, inventory, syntax);
        if (kind != SourceItemKind::file && kind != SourceItemKind::folder)
            continue;
        if (patterns_exclude_item(patterns, path, kind == SourceItemKind::folder))
            continue;
        const WalkEnd end = kind == SourceItemKind::folder ? walk_source_folder(path, policy, sink)
                                                           : walk_source_file(path, policy, sink);
        if (end == WalkEnd::stopped)
            return std::nullopt;
    }
    snapshot.seal();
    return snapshot;
}

LiveScanner::LiveScanner(std::shared_ptr<WorkerEventChannel> channel,
                         std::function<NetworkDriveInventory()> inventory)
    : LiveScanner(std::move(channel), [inventory = std::move(inventory)](const BackupConfig& cfg,
                                                                         const StopEvent& cancel) {
          // The inventory is asked for inside the scan function, hence on the scan's thread; with
          // no inventory function an empty inventory is used.
          return scan_live_snapshot(cfg, inventory ? inventory() : NetworkDriveInventory{}, cancel);
      }) {}

}  // namespace vexmoor
