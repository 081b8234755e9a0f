// The scan of a backup run: walks the source items and lists every file to consider, sorted.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/worker_events.h"
#include "engine/scan_list.h"
#include "platform/path_syntax.h"

namespace vexmoor {

class StopEvent;

inline constexpr std::size_t BACKUP_SCAN_REPORT_STEP = 500;

// Scans the source items in order: "~" expanded, missing and excluded items and items on the
// mapped storage reported and passed over, each folder walked, each file listed once (by its
// case-folded resolved path), sorted the same way. Lines go to `write`, a progress event every
// BACKUP_SCAN_REPORT_STEP files to `post`. Raises BackupStopped when the stop flag is seen, or
// `abandon` (when given) is set.
ScanList scan_sources(const std::vector<std::string>& items, PathSyntax syntax,
                      const StopEvent& stop, const std::function<void(std::string)>& write,
                      const std::function<void(WorkerEventPayload)>& post,
                      const StopEvent* abandon = nullptr);

}  // namespace vexmoor
