// vexmoor-restore: gets files back from the storage without a window.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/exit_status.h"
#include "cli/program_start.h"
#include "cli/restore_options.h"
#include "cli/restore_session.h"
#include "cli/stop_signals.h"
#include "core/app_paths.h"
#include "core/backup_config.h"
#include "core/build_settings.h"
#include "core/failure_text.h"
#include "core/source_paths.h"
#include "core/text_rules.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/program_text.h"
#include "restore/remote_lister.h"

// Runs one restore command from start to end: the arguments become options, the options and the
// password become a RestoreRequest, and one of the two session functions carries it out and
// supplies the exit status. Cases that need no run return early, before the password is asked for.
// A listing takes only part of the request, while restoring and verifying share one session and
// differ in the target fields set at the end.
int main(int argc, char** argv) {
    using namespace vexmoor;
    using namespace vexmoor::cli;

    const ProgramUsage usage{"vexmoor-restore", restore_usage_text()};
    const std::vector<std::string> args = program_arguments(argc, argv);
    const RestoreCliParseResult parsed = parse_restore_arguments(args);
    if (!parsed.options) {
        return usage_error(usage, parsed.error);
    }
    const RestoreCliOptions& options = *parsed.options;
    // Must stay ahead of the password step, because the parser accepts --help and --version
    // without the options a run requires.
    if (const std::optional<int> answered =
            answer_help_or_version(usage, options.help, options.version)) {
        return *answered;
    }

    PasswordAnswer password = read_run_password(usage);
    if (!password.password) {
        return password.exit_status;
    }

    RestoreRequest request;
    request.storage.storage_url = options.storage_url;
    request.storage.username = options.user.value_or("");
    // The password is moved out, so from here on the request holds it and the local answer must
    // not be read again.
    request.storage.password = std::move(*password.password);
    request.storage.ca_file =
        options.ca_file.empty() ? std::string(build_settings::STORAGE_CA_FILE) : options.ca_file;
    request.device_root =
        device_remote_root(options.destination_root.value_or(std::string(DEFAULT_DESTINATION_ROOT)),
                           options.device_name.value_or(""), default_device_name());
    // The option's text is UTF-8 and is converted before it becomes a path; without the option the
    // application's own manifest is used.
    request.manifest_path =
        options.state_path.empty() ? STATE_PATH() : utf8_to_path(options.state_path);
    request.path_syntax = current_platform().path_syntax();
    request.files_in_flight = options.files_in_flight;
    request.as_of = options.at;
    request.overwrite = options.overwrite;
    // With no REMOTE_PATH the selections stay empty, which the usage text describes as every
    // source.
    for (const std::string& rel : options.remote_paths) {
        request.selections.push_back(RestoreSelection{rel, std::nullopt});
    }

    RestoreOutput output;
    output.show_progress = progress_line_wanted();

    if (options.mode == RestoreMode::list) {
        ManifestIndex manifest;
        // Only a listing loads the manifest here; the other modes hand on its path. A failed load
        // becomes the same "Restore error:" line and status that a failed listing gives.
        try {
            manifest = ManifestIndex::load(request.manifest_path);
        } catch (...) {
            write_text(stdout, "Restore error: " + current_failure_text() + "\n");
            return EXIT_RUN_ERROR;
        }
        // The parser lets at most one path through for --list, so taking the front loses nothing.
        // An empty path starts the walk at the device folder itself.
        return run_list_session(request.storage, request.device_root,
                                options.remote_paths.empty() ? "" : options.remote_paths.front(),
                                manifest, output, stop_signal_received);
    }
    if (options.mode == RestoreMode::to_folder) {
        request.target = RestoreTargetKind::folder;
        // A relative folder is fixed against the current directory now, so the request does not
        // depend on where the process stands later.
        request.target_folder = std::filesystem::absolute(utf8_to_path(options.target_folder));
    } else if (options.mode == RestoreMode::original) {
        request.target = RestoreTargetKind::original;
        const std::filesystem::path config_file =
            options.config_path.empty() ? CONFIG_PATH() : utf8_to_path(options.config_path);
        std::error_code missing;
        // The error_code overload answers false for an absent file instead of throwing. That lets
        // a missing default configuration pass, with source_items left empty, while a file named
        // through --config has to exist.
        if (std::filesystem::is_regular_file(config_file, missing)) {
            request.source_items = BackupConfig::load(config_file).folders;
        } else if (!options.config_path.empty()) {
            return usage_error(usage, "configuration file not found: " + options.config_path);
        }
    } else {
        request.verify_only = true;
    }
    return run_restore_session(std::move(request), output, stop_signal_received);
}
