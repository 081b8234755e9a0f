// The exit statuses that vexmoor-backup and vexmoor-restore share.
#pragma once

namespace vexmoor::cli {

inline constexpr int EXIT_FINISHED = 0;
inline constexpr int EXIT_FILES_FAILED = 1;
inline constexpr int EXIT_RUN_ERROR = 2;
inline constexpr int EXIT_USAGE = 64;

}  // namespace vexmoor::cli
