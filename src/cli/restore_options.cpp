// The command line of vexmoor-restore: parsing and the usage text.
#include "cli/restore_options.h"

#include <optional>
#include <utility>

#include "cli/option_rules.h"

namespace vexmoor::cli {
namespace {

// Turns the argument list into either complete options or one message, without printing anything
// itself. The scan calls handlers that fill the options and collect the modes and paths; rules
// that span several options wait until the scan is over, because the order of options is free.
// Paths are brought to one spelling last. Callers tell success from failure by whether the options
// are present.
RestoreCliParseResult refuse(std::string error) {
    return RestoreCliParseResult{std::nullopt, std::move(error)};
}

}  // namespace

// Rebuilds the path segment by segment, adding a slash only between kept segments, so leading,
// doubled and trailing separators vanish. For "/Docs//./Tax/" the segments are "", "Docs", "",
// ".", "Tax" and "", and the result is "Docs/Tax". An empty text or "." gives an empty string,
// which is a valid answer and differs from no value.
std::optional<std::string> remote_rel_argument(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    // The bound includes the size itself: after a trailing separator start equals the size, where
    // substr still is valid and gives an empty last segment. "Docs/" reaches start 5 this way and
    // then leaves through the break.
    while (start <= text.size()) {
        const auto end = text.find_first_of("/\\", start);
        const std::string segment =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Only a whole segment of two dots is refused; a name such as "a..b" passes. It is refused
        // rather than resolved, so "Docs/../Tax" fails as well.
        if (segment == "..") {
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") {
            if (!out.empty()) {
                out += '/';
            }
            out += segment;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

// The handlers write into locals captured by reference, so they are usable only during this call.
// Each problem ends the parse at once, which means the user sees the first one in the order of the
// checks below.
RestoreCliParseResult parse_restore_arguments(const std::vector<std::string>& args) {
    static const OptionTable TABLE = {
        .flags = {"--password-stdin", "--list", "--original", "--verify", "--overwrite"},
        .values = {"--storage-url", "--ca-file", "--user", "--destination-root", "--device-name",
                   "--state", "--config", "--files-in-flight", "--to", "--at"},
        .repeatable = {},
        .dash_is_operand = false,
    };
    RestoreCliOptions options;
    // A list instead of a single value, so that repeats and conflicts can be counted: --list with
    // --verify gives two entries, no mode option gives none, and both are refused after the scan.
    std::vector<RestoreMode> modes;
    std::vector<std::string> paths;
    ArgumentHandlers handlers;
    handlers.operand = [&](const std::string& path) { paths.push_back(path); };
    handlers.flag = [&](const std::string& name) {
        if (name == "--password-stdin") {
            options.password_stdin = true;
        } else if (name == "--list") {
            modes.push_back(RestoreMode::list);
        } else if (name == "--original") {
            modes.push_back(RestoreMode::original);
        } else if (name == "--verify") {
            modes.push_back(RestoreMode::verify);
        } else {
            // Reached for --overwrite, the one flag of TABLE without a branch above. A new flag
            // added to TABLE needs its own branch, or it would switch overwriting on.
            options.overwrite = true;
        }
        return std::string();
    };
    handlers.value = [&](const std::string& name, const std::string& value) -> std::string {
        // Here an empty file name is refused at once, before the options after it.
        if ((name == "--ca-file" || name == "--state") && value.empty()) {
            return name + " needs a file name.";
        }
        // Options shared through CommonCliOptions are settled here; a true answer means the name
        // was dealt with, and the empty text reports no error.
        if (take_common_value(options, name, value)) {
            return {};
        }
        if (name == "--config") {
            if (value.empty()) {
                return "--config needs a file name.";
            }
            options.config_path = value;
        } else if (name == "--to") {
            // Checked before the mode is recorded, so to_folder is never chosen with an empty
            // target folder.
            if (value.empty()) {
                return "--to needs a folder.";
            }
            options.target_folder = value;
            modes.push_back(RestoreMode::to_folder);
        } else if (name == "--at") {
            // The parsed result is stored directly, and its absence serves as the error test.
            // Since this handler returns an error then, an unreadable time cannot pass for "no
            // --at given", which would mean the newest versions.
            options.at = parse_point_in_time(value);
            if (!options.at) {
                return "--at expects a local time as \"YYYY-MM-DD HH:MM\" or "
                       "\"YYYY-MM-DD HH:MM:SS\".";
            }
        } else if (name == "--files-in-flight") {
            const std::optional<std::size_t> count =
                parse_files_in_flight(value, MAX_RESTORE_FILES_IN_FLIGHT);
            if (!count) {
                return files_in_flight_refusal(MAX_RESTORE_FILES_IN_FLIGHT);
            }
            options.files_in_flight = *count;
        }
        return {};
    };
    const ArgumentScan scan = scan_arguments(args, TABLE, handlers, options);
    if (!scan.error.empty()) {
        return refuse(scan.error);
    }
    // Placed before the required options are checked, so that --help alone succeeds. The mode and
    // paths are not filled in on this way out, and the caller must answer help or version before
    // using them.
    if (options.help || options.version) {
        return RestoreCliParseResult{options, {}};
    }
    if (modes.size() != 1) {
        return refuse("give exactly one of --list, --to FOLDER, --original and --verify.");
    }
    options.mode = modes.front();
    if (options.storage_url.empty()) {
        return refuse("--storage-url is required.");
    }
    if (!options.password_stdin) {
        return refuse("--password-stdin is required: the password is read from standard input.");
    }
    // One test covers both a missing --user and one given with an empty value.
    if (options.user.value_or("").empty()) {
        return refuse("--user is required.");
    }
    const bool restoring =
        options.mode == RestoreMode::to_folder || options.mode == RestoreMode::original;
    // Refused rather than ignored, so that nobody takes a listing or verification for one limited
    // to a point in time. For example, --verify --at stops here, while --files-in-flight is
    // accepted with every mode.
    if (!restoring && (options.at || options.overwrite)) {
        return refuse("--at and --overwrite go with --to or --original.");
    }
    if (options.mode == RestoreMode::list && paths.size() > 1) {
        return refuse("--list takes at most one REMOTE_PATH.");
    }
    // Paths are normalised in the order given and duplicates are kept. The message quotes the path
    // as typed, not its rebuilt form.
    for (const std::string& path : paths) {
        const std::optional<std::string> rel = remote_rel_argument(path);
        if (!rel) {
            return refuse("a REMOTE_PATH may not hold \"..\": " + path);
        }
        options.remote_paths.push_back(*rel);
    }
    return RestoreCliParseResult{options, {}};
}

// The braces in the text are printed as they stand and nothing is filled in. Option names and exit
// statuses are spelled out by hand, so a change to TABLE or to the statuses has to be repeated
// here.
std::string restore_usage_text() {
    return "Usage:\n"
           "  vexmoor-restore COMMON --list [REMOTE_PATH]\n"
           "  vexmoor-restore COMMON --to FOLDER [--at \"YYYY-MM-DD HH:MM[:SS]\"] [--overwrite]\n"
           "                  [--files-in-flight N] [REMOTE_PATH...]\n"
           "  vexmoor-restore COMMON --original [--at ...] [--overwrite] [--config config.json]\n"
           "                  [REMOTE_PATH...]\n"
           "  vexmoor-restore COMMON --verify [REMOTE_PATH...]\n"
           "COMMON: --storage-url URL [--ca-file PEM] --user NAME --password-stdin\n"
           "        [--destination-root ROOT] [--device-name NAME] [--state MANIFEST.sqlite3]\n"
           "\n"
           "Gets files back from the storage's WebDAV folder. REMOTE_PATH is relative to the\n"
           "device folder ({ROOT}/{NAME}, \"Docs\" or \"Docs/Tax/a.txt\"); none means every "
           "source.\n"
           "--list prints the tree with every file's versions. --to restores into "
           "FOLDER/{label}/...,\n"
           "--original back where the files came from (the manifest's source folder, else the\n"
           "configuration's source item). --at picks the versions in force at that local time\n"
           "(default: the newest). A local file with other content is kept and the restored copy\n"
           "written beside it as \"{name} (restored YYYY-MM-DD HHMMSS){ext}\", unless "
           "--overwrite.\n"
           "--verify reads back every file the manifest records and compares its SHA-256,\n"
           "writing nothing. The password is the first line of standard input.\n"
           "\n"
           "Exit status: 0 finished without failures, 1 some files failed or mismatched,\n"
           "2 the run ended with an error or was stopped, 64 bad usage.\n";
}

}  // namespace vexmoor::cli
