// vexmoor-backup: one backup run from the command line, reporting as the window's log does.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/backup_session.h"
#include "cli/cli_options.h"
#include "cli/password_input.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "cli/version_text.h"
#include "core/app_paths.h"
#include "core/build_settings.h"
#include "core/source_paths.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/program_text.h"

namespace {

int usage_error(const std::string& message) {
    vexmoor::write_text(stderr, "vexmoor-backup: " + message + "\n\n" + vexmoor::cli::usage_text());
    return vexmoor::cli::EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vexmoor;
    using namespace vexmoor::cli;

    const std::vector<std::string> args = program_arguments(argc, argv);
    const CliParseResult parsed = parse_cli_arguments(args);
    if (!parsed.options) {
        return usage_error(parsed.error);
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        write_text(stdout, usage_text());
        return EXIT_FINISHED;
    }
    if (options.version) {
        write_text(stdout, version_text("vexmoor-backup"));
        return EXIT_FINISHED;
    }

    BackupConfig file_config;
    if (!options.config_path.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(utf8_to_path(options.config_path), ec)) {
            return usage_error("configuration file not found: " + options.config_path);
        }
        std::string ignored;
        file_config = BackupConfig::load(utf8_to_path(options.config_path), &ignored);
        if (!ignored.empty()) {
            write_text(stderr, "vexmoor-backup: " + ignored + "\n");
        }
    }
    RunRecord record =
        make_run_record(options, options.config_path.empty() ? nullptr : &file_config);
    if (!record.config) {
        return usage_error(record.error);
    }

    // Before the password is read, so that Ctrl-C at the prompt ends it cleanly.
    install_stop_signal_handlers();
    std::optional<std::string> password = read_password_from_stdin(stop_signal_received);
    if (stop_signal_received()) {
        std::fputs("vexmoor-backup: stopped before the run began.\n", stderr);
        return EXIT_RUN_ERROR;
    }
    if (!password) {
        return usage_error("no password on standard input (--password-stdin).");
    }

    // Everything the run needs from the application is decided here and handed in.
    BackupRunnerOptions runner_options =
        make_runner_options(options, STATE_PATH(), build_settings::STORAGE_CA_FILE,
                            current_platform().path_syntax(), default_device_name());
    runner_options.upload_budget = upload_budget_for(*record.config);

    SessionOutput output;
    output.show_progress = is_terminal(stderr) && enable_line_control(stderr);
    return run_backup_session(std::move(*record.config), std::move(record.username),
                              std::move(*password), std::move(runner_options), output,
                              stop_signal_received);
}
