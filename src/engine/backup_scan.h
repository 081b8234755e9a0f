// The scan of a backup run: walks the source items and lists every file to consider, sorted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/exclusion_patterns.h"
#include "core/worker_events.h"
#include "engine/scan_list.h"
#include "platform/path_syntax.h"

namespace vexmoor {

class StopEvent;

inline constexpr std::size_t BACKUP_SCAN_REPORT_STEP = 500;

// Scans the source items in order: "~" expanded, missing and excluded items and items on the
// mapped storage reported and passed over, each folder walked, each file listed once (by its
// case-folded resolved path), sorted the same way. Lines go to `write`; to `post` go a progress
// event every BACKUP_SCAN_REPORT_STEP files and a SourceSkippedEvent beside the line of each item
// passed over as a whole. Raises BackupStopped when the stop flag is seen, or `abandon` (when
// given) is set. The user's `patterns` leave files and folders out as the walk meets them,
// counted in `*excluded_files`; an item they leave out whole is reported as such.
ScanList scan_sources(const std::vector<std::string>& items, PathSyntax syntax,
                      const StopEvent& stop, const std::function<void(std::string)>& write,
                      const std::function<void(WorkerEventPayload)>& post,
                      const ExclusionRules& patterns = {}, std::int64_t* excluded_files = nullptr,
                      const StopEvent* abandon = nullptr);

// Whether the patterns leave out a source item itself, by its own name (as a folder or file).
bool patterns_exclude_item(const ExclusionRules& patterns, const std::filesystem::path& item,
                           bool folder);

}  // namespace vexmoor
