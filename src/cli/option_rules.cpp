// The argument rules that vexmoor-backup and vexmoor-restore share.
#include "cli/option_rules.h"

#include <algorithm>
#include <charconv>

namespace vexmoor::cli {

// Walks a command line once from left to right, checks options against a table and passes
// operands, flags and values to the program's handlers. The first refusal ends the walk with its
// text in the result; what the handlers stored before that stays stored, so callers test the error
// first. The parser for --files-in-flight and its refusal text take the same upper limit from the
// caller and must be given the same number.
bool is_password_argument(std::string_view name) {
    if (name == "--password-stdin") {
        return false;
    }
    // The prefixes catch spellings such as --password and --passwd. --password-stdin also starts
    // with --pass, which is why it is let through first.
    return name == "-p" || name.starts_with("--pass") || name.starts_with("--pw") ||
           name == "--secret";
}

namespace {

bool listed(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ArgumentScan scan_arguments(const std::vector<std::string>& args, const OptionTable& table,
                            const ArgumentHandlers& handlers, CommonCliOptions& options) {
    ArgumentScan scan;
    bool only_operands = false;
    for (std::size_t index = 0; index < args.size(); ++index) {
        const std::string& arg = args[index];
        // The empty test comes before front(), which is undefined on an empty string.
        if (only_operands || arg.empty() || (table.dash_is_operand && arg == "-") ||
            arg.front() != '-') {
            handlers.operand(arg);
            continue;
        }
        if (arg == "--") {
            only_operands = true;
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

        // Splits at the first "=", so "--state=a=b" gives the name "--state" and the value "a=b".
        // Without one, substr runs to the end and the name is the whole argument.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Tested ahead of the table, so "--password=x" gets the password refusal and not "unknown
        // option".
        if (is_password_argument(name)) {
            scan.error = PASSWORD_ARGUMENT_REFUSAL;
            return scan;
        }
        if (listed(table.flags, name)) {
            if (equals != std::string::npos) {
                scan.error = name + " takes no value.";
                return scan;
            }
            scan.error = handlers.flag(name);
            if (!scan.error.empty()) {
                return scan;
            }
            continue;
        }
        if (!listed(table.values, name)) {
            scan.error = "unknown option " + name + ".";
            return scan;
        }
        // "--user --state" is refused, as a following argument that starts with "--" is not taken
        // as a value; such a value needs the "=" form.
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (index + 1 < args.size() && !args[index + 1].starts_with("--")) {
            value = args[++index];
        } else {
            scan.error = name + " needs a value.";
            return scan;
        }
        // Checked before the handler runs, so a repeat cannot overwrite the first value.
        if (scan.seen.contains(name) && !listed(table.repeatable, name)) {
            scan.error = name + " is given more than once.";
            return scan;
        }
        scan.seen.insert(name);
        scan.error = handlers.value(name, value);
        if (!scan.error.empty()) {
            return scan;
        }
    }
    return scan;
}

std::optional<std::size_t> parse_files_in_flight(std::string_view value, std::size_t most) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // "8x" parses as 8 but leaves the x, "-1" fails because the type is unsigned, and "0" is below
    // 1; all three give no value.
    if (error != std::errc() || end != value.data() + value.size() || count < 1 || count > most) {
        return std::nullopt;
    }
    return count;
}

std::string files_in_flight_refusal(std::size_t most) {
    return "--files-in-flight expects a number from 1 to " + std::to_string(most) + ".";
}

}  // namespace vexmoor::cli
