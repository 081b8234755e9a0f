// The command line of vexmoor-restore: parsing and the usage text.
#include "cli/restore_options.h"

#include <map>
#include <utility>

#include "cli/option_rules.h"

namespace vexmoor::cli {
namespace {

enum class Value {
    storage_url,
    ca_file,
    user,
    destination_root,
    device_name,
    state,
    config,
    files_in_flight,
    to,
    at,
};

const std::map<std::string_view, Value>& value_options() {
    static const std::map<std::string_view, Value> options = {
        {"--storage-url", Value::storage_url},
        {"--ca-file", Value::ca_file},
        {"--user", Value::user},
        {"--destination-root", Value::destination_root},
        {"--device-name", Value::device_name},
        {"--state", Value::state},
        {"--config", Value::config},
        {"--files-in-flight", Value::files_in_flight},
        {"--to", Value::to},
        {"--at", Value::at},
    };
    return options;
}

RestoreCliParseResult refuse(std::string error) {
    return RestoreCliParseResult{std::nullopt, std::move(error)};
}

}  // namespace

std::optional<std::string> remote_rel_argument(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of("/\\", start);
        const std::string segment =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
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

RestoreCliParseResult parse_restore_arguments(const std::vector<std::string>& args) {
    RestoreCliOptions options;
    std::map<Value, bool> seen;
    std::vector<RestoreMode> modes;
    bool only_paths = false;
    std::vector<std::string> paths;
    for (std::size_t index = 0; index < args.size(); ++index) {
        const std::string& arg = args[index];
        if (only_paths || arg.empty() || arg.front() != '-') {
            paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            only_paths = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (is_password_argument(name)) {
            return refuse(std::string(PASSWORD_ARGUMENT_REFUSAL));
        }
        const bool flag = name == "--password-stdin" || name == "--list" || name == "--original" ||
                          name == "--verify" || name == "--overwrite";
        if (flag) {
            if (equals != std::string::npos) {
                return refuse(name + " takes no value.");
            }
            if (name == "--password-stdin") {
                options.password_stdin = true;
            } else if (name == "--list") {
                modes.push_back(RestoreMode::list);
            } else if (name == "--original") {
                modes.push_back(RestoreMode::original);
            } else if (name == "--verify") {
                modes.push_back(RestoreMode::verify);
            } else {
                options.overwrite = true;
            }
            continue;
        }
        const auto option = value_options().find(name);
        if (option == value_options().end()) {
            return refuse("unknown option " + name + ".");
        }
        const std::optional<std::string> given = take_option_value(args, index);
        if (!given) {
            return refuse(name + " needs a value.");
        }
        const std::string& value = *given;
        if (seen[option->second]) {
            return refuse(name + " is given more than once.");
        }
        seen[option->second] = true;
        switch (option->second) {
            case Value::storage_url:
                options.storage_url = value;
                break;
            case Value::ca_file:
                if (value.empty()) {
                    return refuse("--ca-file needs a file name.");
                }
                options.ca_file = value;
                break;
            case Value::user:
                options.user = value;
                break;
            case Value::destination_root:
                options.destination_root = value;
                break;
            case Value::device_name:
                options.device_name = value;
                break;
            case Value::state:
                if (value.empty()) {
                    return refuse("--state needs a file name.");
                }
                options.state_path = value;
                break;
            case Value::config:
                if (value.empty()) {
                    return refuse("--config needs a file name.");
                }
                options.config_path = value;
                break;
            case Value::to:
                if (value.empty()) {
                    return refuse("--to needs a folder.");
                }
                options.target_folder = value;
                modes.push_back(RestoreMode::to_folder);
                break;
            case Value::at:
                options.at = parse_point_in_time(value);
                if (!options.at) {
                    return refuse(
                        "--at expects a local time as \"YYYY-MM-DD HH:MM\" or "
                        "\"YYYY-MM-DD HH:MM:SS\".");
                }
                break;
            case Value::files_in_flight: {
                const std::optional<std::size_t> count =
                    parse_files_in_flight(value, MAX_RESTORE_FILES_IN_FLIGHT);
                if (!count) {
                    return refuse(files_in_flight_refusal(MAX_RESTORE_FILES_IN_FLIGHT));
                }
                options.files_in_flight = *count;
                break;
            }
        }
    }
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
    if (options.user.empty()) {
        return refuse("--user is required.");
    }
    const bool restoring =
        options.mode == RestoreMode::to_folder || options.mode == RestoreMode::original;
    if (!restoring && (options.at || options.overwrite)) {
        return refuse("--at and --overwrite go with --to or --original.");
    }
    if (options.mode == RestoreMode::list && paths.size() > 1) {
        return refuse("--list takes at most one REMOTE_PATH.");
    }
    for (const std::string& path : paths) {
        const std::optional<std::string> rel = remote_rel_argument(path);
        if (!rel) {
            return refuse("a REMOTE_PATH may not hold \"..\": " + path);
        }
        options.remote_paths.push_back(*rel);
    }
    return RestoreCliParseResult{options, {}};
}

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
