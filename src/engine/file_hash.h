// SHA-256 of a file, read in 1 MiB blocks, stoppable before every block.
#pragma once

#include <filesystem>
#include <string>

namespace vexmoor {

class StopEvent;

inline constexpr std::size_t HASH_BLOCK_BYTES = 1048576;

// 64 lower-case hex digits. Raises BackupStopped, BackupError when the digest fails, or
// std::system_error / std::filesystem::filesystem_error when the file can't be read.
std::string file_sha256(const std::filesystem::path& path, const StopEvent* stop_event);

}  // namespace vexmoor
