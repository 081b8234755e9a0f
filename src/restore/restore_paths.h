// Where a restored file lands: the target path built from checked segments, and beside-names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"
#include "restore/local_time_stamp.h"

namespace vexmoor {

// base / segments..., each segment first checked with local_name_problem; no value and the
// reason in `problem` when any is refused. The result always lies below base. Pure.
std::optional<std::filesystem::path> confined_path(const std::filesystem::path& base,
                                                   const std::vector<std::string>& segments,
                                                   PathSyntax syntax, std::string* problem);

// "{stem} (restored YYYY-MM-DD HHMMSS){ext}", ext from the last dot that is not the first
// character ("report.pdf" -> "report (restored 2024-03-09 143005).pdf"). Pure.
std::string beside_name(std::string_view name, const LocalTimeStamp& when);

// ".{name}.{key}.vexmoor-restore-part": the part file of a download beside its target. The key
// (16 hex digits) is made from what identifies the remote content (path, ETag, length), so a
// part file is only ever continued with the same content. Long names are cut (on a character
// boundary) so that the part name stays within 255 bytes. Pure.
std::string part_file_name(std::string_view name, std::string_view content_identity);

// The target name a part file name belongs to, as far as part_file_name kept it (a long name
// cut); no value for a name that is not a part file. Pure.
std::optional<std::string> part_file_owner(std::string_view candidate);

// `name` cut as part_file_name cuts it, to compare with part_file_owner. Pure.
std::string part_file_owner_of(std::string_view name);

// Whether a name in a target folder is a part file of `name` (any key). Pure.
bool is_part_file_of(std::string_view candidate, std::string_view name);

inline constexpr std::string_view PART_FILE_SUFFIX = ".vexmoor-restore-part";

}  // namespace vexmoor
