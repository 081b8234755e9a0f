// vexmoor-backup: one backup run from the command line, reporting as the window's log does.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/backup_session.h"
#include "cli/cli_options.h"
#include "cli/program_start.h"
#include "cli/stop_signals.h"
#include "core/app_paths.h"
#include "core/build_settings.h"
#include "core/source_paths.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/program_text.h"

// Takes one backup from the arguments to the exit status in a fixed order: parse, answer help or
// version, load the configuration file, make the record, read the password, run the session. A
// step that cannot go on returns an exit status before the next begins. The password comes after
// the other inputs, so a bad command line or an unusable configuration is refused without waiting
// on standard input.
int main(int argc, char** argv) {
    using namespace vexmoor;
    using namespace vexmoor::cli;

    const ProgramUsage usage{"vexmoor-backup", usage_text()};
    const std::vector<std::string> args = program_arguments(argc, argv);
    const CliParseResult parsed = parse_cli_arguments(args);
    if (!parsed.options) {
        return usage_error(usage, parsed.error);
    }
    const CliOptions& options = *parsed.options;
    // Has to come before the options are used: with help or version given, the parser skips its
    // required checks and storage_url may be empty.
    if (const std::optional<int> answered =
            answer_help_or_version(usage, options.help, options.version)) {
        return *answered;
    }

    BackupConfig file_config;
    if (!options.config_path.empty()) {
        std::error_code ec;
        // The overload with an error code does not throw, so a missing file, a folder and a path
        // that cannot be examined all end in this refusal.
        if (!std::filesystem::is_regular_file(utf8_to_path(options.config_path), ec)) {
            return usage_error(usage, "configuration file not found: " + options.config_path);
        }
        std::string ignored;
        file_config = BackupConfig::load(utf8_to_path(options.config_path), &ignored);
        // A text from load is only printed as a warning; the run goes on with what was loaded.
        if (!ignored.empty()) {
            write_text(stderr, "vexmoor-backup: " + ignored + "\n");
        }
    }
    // Null keeps the default-built file_config from being taken for a loaded file.
    RunRecord record =
        make_run_record(options, options.config_path.empty() ? nullptr : &file_config);
    if (!record.config) {
        return usage_error(usage, record.error);
    }

    PasswordAnswer password = read_run_password(usage);
    if (!password.password) {
        return password.exit_status;
    }

    // Everything the run needs from the application is decided here and handed in.
    BackupRunnerOptions runner_options =
        make_runner_options(options, STATE_PATH(), build_settings::STORAGE_CA_FILE,
                            current_platform().path_syntax(), default_device_name());
    // Read from the merged record, so a limit set in the file counts too. This must stay ahead of
    // the move of record.config below.
    runner_options.upload_budget = upload_budget_for(*record.config);

    SessionOutput output;
    output.show_progress = progress_line_wanted();
    return run_backup_session(std::move(*record.config), std::move(record.username),
                              std::move(*password.password), std::move(runner_options), output,
                              stop_signal_received);
}
