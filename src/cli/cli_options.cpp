// The command line of vexmoor-backup: parsing, usage text and the run record.
#include "cli/cli_options.h"

#include <charconv>
#include <optional>
#include <utility>

#include "cli/option_rules.h"
#include "core/added_settings.h"
#include "core/ascii_text.h"
#include "core/exclusion_patterns.h"
#include "core/path_rules.h"
#include "core/text_rules.h"
#include "engine/upload_budget.h"
#include "platform/file_system.h"

namespace vexmoor::cli {

namespace {

// Turns the arguments of a backup into checked options, and those options, with or without a
// configuration file, into the record and settings a run starts from. parse_cli_arguments fills a
// CliOptions through handlers that scan_arguments calls, then tests the rules that need the whole
// command line. make_run_record takes the file's values first and applies the command line after
// them, so the latter wins. A refusal travels as text beside an empty optional, so callers test
// the optional before using it.
CliParseResult refuse(std::string error) {
    return CliParseResult{std::nullopt, std::move(error)};
}

// The storage is reached over HTTPS only; the scheme's letter case does not matter.
bool is_https_address(std::string_view url) {
    // The trimmed copy serves this test only; the option keeps the address as typed.
    const std::string trimmed = trim_text(url);
    constexpr std::string_view SCHEME = "https://";
    return trimmed.size() > SCHEME.size() &&
           equals_ignoring_ascii_case(std::string_view(trimmed).substr(0, SCHEME.size()), SCHEME);
}

}  // namespace

CliParseResult parse_cli_arguments(const std::vector<std::string>& args) {
    // Each name under values needs a branch in take_common_value or in the value handler below. A
    // name without one would be accepted and its value silently dropped, because the handler ends
    // by answering empty. --help and --version are absent because the scan takes them itself.
    static const OptionTable TABLE = {
        .flags = {"--password-stdin"},
        .values = {"--storage-url", "--ca-file", "--user", "--destination-root", "--device-name",
                   "--state", "--config", "--files-in-flight", "--exclude", "--limit-upload"},
        .repeatable = {"--exclude"},
        .dash_is_operand = true,
    };
    CliOptions options;
    ArgumentHandlers handlers;
    handlers.operand = [&](const std::string& source) { options.sources.push_back(source); };
    // The table holds a single flag, so the name is not tested; a second flag would need a test
    // here.
    handlers.flag = [&](const std::string&) {
        options.password_stdin = true;
        return std::string();
    };
    handlers.value = [&](const std::string& name, const std::string& value) -> std::string {
        if (take_common_value(options, name, value)) {
            return {};
        }
        if (name == "--config") {
            options.config_path = value;
        } else if (name == "--files-in-flight") {
            const std::optional<std::size_t> count =
                parse_files_in_flight(value, MAX_FILES_IN_FLIGHT);
            if (!count) {
                return files_in_flight_refusal(MAX_FILES_IN_FLIGHT);
            }
            options.files_in_flight = *count;
        } else if (name == "--exclude") {
            const std::string problem = exclusion_pattern_problem(value, native_path_syntax());
            if (!problem.empty()) {
                return "--exclude " + value + ": " + problem;
            }
            // Tested before the push, so exactly MAX_EXCLUSION_PATTERNS patterns are accepted and
            // the next one is refused. Patterns from a configuration file are not counted yet;
            // make_run_record checks the sum.
            if (options.exclude_patterns.size() >= MAX_EXCLUSION_PATTERNS) {
                return "--exclude is given more than " + std::to_string(MAX_EXCLUSION_PATTERNS) +
                       " times.";
            }
            options.exclude_patterns.push_back(value);
        } else if (name == "--limit-upload") {
            double mbps = -1.0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), mbps);
            // The parse must also use up the whole text: "2.5x" yields 2.5 but stops at the x, so
            // it is refused. from_chars ignores the locale, so the decimal sign is a point on
            // every system.
            if (error != std::errc() || end != value.data() + value.size() ||
                !usable_upload_limit(mbps)) {
                return "--limit-upload expects 0 (no limit) or a number of MB/s from 0.1 to "
                       "1000.";
            }
            options.upload_limit_mbps = mbps;
        }
        return {};
    };
    const ArgumentScan scan = scan_arguments(args, TABLE, handlers, options);
    if (!scan.error.empty()) {
        return refuse(scan.error);
    }
    // Tells an option given with an empty value, such as "--state=", from one left out; the field
    // is empty in both cases.
    const auto seen = [&](const char* name) { return scan.seen.contains(name); };

    // Answered before the required options are checked, so --help works on its own. The options
    // returned here have not been through the checks below, so the caller must act on help or
    // version before using anything else.
    if (options.help || options.version) {
        return CliParseResult{options, {}};
    }
    if (options.storage_url.empty()) {
        return refuse("--storage-url is required.");
    }
    // Refused here rather than after a minute of retries: the address itself can never work.
    // The address is not repeated, as it may carry a user name or password.
    if (!is_https_address(options.storage_url)) {
        return refuse(
            "--storage-url must be an https:// address; the storage is reached over HTTPS "
            "only.");
    }
    if (seen("--ca-file") && options.ca_file.empty()) {
        return refuse("--ca-file needs a file name.");
    }
    if (seen("--state") && options.state_path.empty()) {
        return refuse("--state needs a file name.");
    }
    if (!options.password_stdin) {
        return refuse("--password-stdin is required: the password is read from standard input.");
    }
    // Only a name given as empty is refused here. A missing one is refused further down, and only
    // without --config, because the file may supply it.
    if (options.user && options.user->empty()) {
        return refuse("--user needs a name.");
    }
    // Asks whether the option was given, not whether the path is filled, so "--config=" is refused
    // and not taken for a run without a file. Past this check, an empty config_path reliably means
    // that the sources come from the command line.
    if (seen("--config")) {
        if (options.config_path.empty()) {
            return refuse("--config needs a file name.");
        }
        if (!options.sources.empty()) {
            return refuse(
                "--config takes the sources from the configuration file; give no SOURCE.");
        }
    } else {
        if (!options.user) {
            return refuse("--user is required.");
        }
        if (options.sources.empty()) {
            return refuse("give at least one SOURCE folder or file.");
        }
    }
    return CliParseResult{options, {}};
}

// The numbers in this text are typed out: the default for --files-in-flight and the exit statuses
// must be changed here whenever their constants change.
std::string usage_text() {
    return "Usage:\n"
           "  vexmoor-backup --storage-url URL [--ca-file PEM] --user NAME --password-stdin\n"
           "                 [--destination-root ROOT] [--device-name NAME]\n"
           "                 [--state MANIFEST.sqlite3] [--files-in-flight N]\n"
           "                 [--exclude PATTERN]... [--limit-upload MBPS] SOURCE...\n"
           "  vexmoor-backup --config config.json --storage-url URL [--ca-file PEM]\n"
           "                 [--user NAME] --password-stdin [--state MANIFEST.sqlite3]\n"
           "                 [--exclude PATTERN]... [--limit-upload MBPS]\n"
           "  vexmoor-backup --version\n"
           "\n"
           "Backs up every SOURCE (a folder or a single file) in one run, or with --config the\n"
           "sources marked Keep in that configuration file, to its destination. The password is\n"
           "the first line of standard input. Unchanged files are passed over by the manifest\n"
           "(--state; default: the application's own). --files-in-flight sends up to N files at\n"
           "once, each over its own connection (default 8; 1: one file after the other); the\n"
           "lines printed are the same either way.\n"
           "\n"
           "--exclude leaves out what PATTERN matches below each source (repeatable, added to\n"
           "the file's patterns with --config): *.tmp matches file names, node_modules/ folder\n"
           "names anywhere, a pattern with a / inside a path from the source's top. Matched\n"
           "folders are never entered. --limit-upload caps the upload speed of the whole run at\n"
           "MBPS megabytes a second, shared by all files in flight (0: no limit).\n"
           "\n"
           "Exit status: 0 finished without failures, 1 finished with failed files,\n"
           "2 the run ended with an error or was stopped, 64 bad usage.\n";
}

// Leaves upload_budget for the caller to set, because the speed limit may come from the
// configuration file, which is not passed in here.
BackupRunnerOptions make_runner_options(const CliOptions& options,
                                        const std::filesystem::path& application_manifest,
                                        std::string_view build_ca_file, PathSyntax path_syntax,
                                        std::string default_device_name) {
    BackupRunnerOptions out;
    out.manifest_path =
        options.state_path.empty() ? application_manifest : utf8_to_path(options.state_path);
    out.ca_file = options.ca_file.empty() ? std::string(build_ca_file) : options.ca_file;
    out.path_syntax = path_syntax;
    out.default_device_name = std::move(default_device_name);
    out.files_in_flight = options.files_in_flight;
    return out;
}

// A null file_config means that sources and user come from the command line alone. The config is
// put into the record only in the last step, so every early return leaves it empty with the reason
// in error.
RunRecord make_run_record(const CliOptions& options, const BackupConfig* file_config) {
    RunRecord record;
    BackupConfig config;
    if (file_config != nullptr) {
        // Only chosen fields are carried over from the file. The rest, such as its schedule and
        // password, keep the defaults of a fresh BackupConfig.
        config.destination_root = file_config->destination_root;
        config.device_name = file_config->device_name;
        config.folders = file_config->scheduled_folders();
        // Both lists get the kept sources. Without a file, only folders is filled.
        config.scheduled_sources = config.folders;
        config.exclusion_patterns = file_config->exclusion_patterns;
        config.upload_limit_mbps = file_config->upload_limit_mbps;
        record.username = options.user.value_or(file_config->username);
        if (config.folders.empty()) {
            record.error = "the configuration file " + options.config_path +
                           " marks no source item as Keep; nothing to back up.";
            return record;
        }
        // The parser has already refused an empty --user, so for options it accepted an empty name
        // here means that --user was left out and the file has none.
        if (record.username.empty()) {
            record.error = "--user is required: the configuration file holds no user name.";
            return record;
        }
    } else {
        config.folders = options.sources;
        record.username = options.user.value_or("");
    }
    config.storage_url = options.storage_url;
    config.username = record.username;
    // An option given with an empty value still replaces the file's setting; only leaving the
    // option out keeps it.
    if (options.destination_root) {
        config.destination_root = *options.destination_root;
    }
    if (options.device_name) {
        config.device_name = *options.device_name;
    }
    config.exclusion_patterns.insert(config.exclusion_patterns.end(),
                                     options.exclude_patterns.begin(),
                                     options.exclude_patterns.end());
    // The parser limits the command line's patterns alone. Two lists that each fit can exceed the
    // limit together, so the merged list is measured again.
    if (config.exclusion_patterns.size() > MAX_EXCLUSION_PATTERNS) {
        record.error = "more than " + std::to_string(MAX_EXCLUSION_PATTERNS) +
                       " exclusion patterns with those of the configuration file.";
        return record;
    }
    // The optional keeps "not given" apart from 0: with 5 in the file, --limit-upload 0 lifts the
    // limit, while leaving the option out keeps 5.
    if (options.upload_limit_mbps) {
        config.upload_limit_mbps = *options.upload_limit_mbps;
    }
    record.config = std::move(config);
    return record;
}

// Gives null for a rate of zero or below. Each call makes a separate budget, so it should be
// called once per run and the result shared; two budgets would each carry the full rate.
std::shared_ptr<UploadBudget> upload_budget_for(const BackupConfig& config) {
    const std::int64_t rate = upload_limit_bytes_per_second(config.upload_limit_mbps);
    return rate > 0 ? std::make_shared<UploadBudget>(rate) : nullptr;
}

}  // namespace vexmoor::cli
