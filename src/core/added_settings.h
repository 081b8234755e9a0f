// The settings config.json holds beyond its first seventeen members: failure notices, the user's
// exclusion patterns and the upload speed limit. Each is read on its own: an unusable value
// leaves that setting at its default and is named in one notice, and the rest of the file reads
// as before. They are written after the other members, and only when they differ from their
// defaults, so that a file using none of them keeps its earlier bytes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/backup_config.h"

namespace vexmoor {

inline constexpr double MIN_UPLOAD_LIMIT_MBPS = 0.1;
inline constexpr double MAX_UPLOAD_LIMIT_MBPS = 1000.0;
inline constexpr std::int64_t UPLOAD_LIMIT_UNIT_BYTES = 1024 * 1024;  // one MB, as format_bytes

// 0 (no limit) or from MIN_UPLOAD_LIMIT_MBPS to MAX_UPLOAD_LIMIT_MBPS.
bool usable_upload_limit(double mbps);
// The limit in bytes per second; 0 for no limit (and for a limit that can't be used).
std::int64_t upload_limit_bytes_per_second(double mbps);

// Reads the added members of the file's object into `config`. Unusable ones keep their
// defaults; `ignored` (when given) gets one line naming them, or stays empty.
void read_added_settings(const nlohmann::json& data, BackupConfig& config, std::string* ignored);

// Adds the members that differ from their defaults to `object`, after what it holds.
void write_added_settings(const BackupConfig& config, nlohmann::ordered_json& object);

}  // namespace vexmoor
