// The command line of vexmoor-restore: what it accepts, and the restore request it makes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/common_options.h"
#include "restore/restore_request.h"

namespace vexmoor::cli {

enum class RestoreMode { list, to_folder, original, verify };

struct RestoreCliOptions : CommonCliOptions {
    RestoreMode mode = RestoreMode::list;
    std::string config_path;  // empty: the application's own configuration (for --original)
    std::string target_folder;
    std::optional<LocalTimeStamp> at;
    bool overwrite = false;
    std::size_t files_in_flight = DEFAULT_RESTORE_FILES_IN_FLIGHT;
    std::vector<std::string> remote_paths;  // relative to the device folder
};

struct RestoreCliParseResult {
    std::optional<RestoreCliOptions> options;
    std::string error;
};

// args are the arguments after the program name.
RestoreCliParseResult parse_restore_arguments(const std::vector<std::string>& args);

std::string restore_usage_text();

// "Docs\\Tax/a.txt" -> "Docs/Tax/a.txt": "\\" counts as "/", empty and "." segments go. No
// value for a path that climbs with "..".
std::optional<std::string> remote_rel_argument(const std::string& text);

}  // namespace vexmoor::cli
