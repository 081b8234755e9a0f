// The command line of vexmoor-backup: what it accepts and the run record it makes from it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common_options.h"
#include "core/backup_config.h"
#include "engine/backup_runner.h"

namespace vexmoor::cli {

struct CliOptions : CommonCliOptions {
    std::string config_path;  // empty: sources come from the command line
    std::vector<std::string> sources;
    std::size_t files_in_flight = DEFAULT_FILES_IN_FLIGHT;
    std::vector<std::string> exclude_patterns;  // --exclude, in the order given
    std::optional<double> upload_limit_mbps;    // --limit-upload; 0: no limit
};

inline constexpr std::size_t MAX_FILES_IN_FLIGHT = 32;

// Either the options or the reason the command line was refused.
struct CliParseResult {
    std::optional<CliOptions> options;
    std::string error;
};

// args are the arguments after the program name.
CliParseResult parse_cli_arguments(const std::vector<std::string>& args);

std::string usage_text();

// The run's record and user name, or the reason no run can be made.
struct RunRecord {
    std::optional<BackupConfig> config;
    std::string username;
    std::string error;
};

// From the command line alone, or with --config from the file's destination, kept sources,
// exclusion patterns and upload limit (file_config is the loaded file). Options given on the
// command line win over the file; --exclude patterns are added to the file's.
RunRecord make_run_record(const CliOptions& options, const BackupConfig* file_config);

// What the run gets from its caller: the manifest named by --state, else the application's; the
// CA file named by --ca-file, else the one this build trusts (empty: the system store).
BackupRunnerOptions make_runner_options(const CliOptions& options,
                                        const std::filesystem::path& application_manifest,
                                        std::string_view build_ca_file, PathSyntax path_syntax,
                                        std::string default_device_name);

// The shared upload budget of the record's speed limit; empty when it sets none.
std::shared_ptr<UploadBudget> upload_budget_for(const BackupConfig& config);

}  // namespace vexmoor::cli
