// The argument rules that vexmoor-backup and vexmoor-restore share: the walk over the arguments
// with its refusals, and --files-in-flight.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common_options.h"

namespace vexmoor::cli {

inline constexpr std::string_view PASSWORD_ARGUMENT_REFUSAL =
    "passwords are never taken from the command line; give --password-stdin and pass the "
    "password on standard input.";

// Any spelling that would put a password on the command line, where other users of the
// machine and the shell history can read it.
bool is_password_argument(std::string_view name);

// The options a program knows besides --help, -h and --version.
struct OptionTable {
    std::vector<std::string_view> flags;       // take no value
    std::vector<std::string_view> values;      // take one: "--name=value" or "--name value"
    std::vector<std::string_view> repeatable;  // value options that may be given more than once
    bool dash_is_operand = false;              // "-" on its own is an operand, not an option
};

// What the program does with each argument; a handler answers a refusal, or empty to go on.
struct ArgumentHandlers {
    std::function<void(const std::string& operand)> operand;
    std::function<std::string(const std::string& name)> flag;
    std::function<std::string(const std::string& name, const std::string& value)> value;
};

struct ArgumentScan {
    std::set<std::string> seen;  // the value options given
    std::string error;           // empty: every argument was taken
};

// Walks the arguments in order and stops at the first refusal: a password on the command line,
// a value given to a flag, an unknown option, a value option without its value or given twice,
// or what a handler refuses. After "--" every argument is an operand. --help, -h and --version
// are noted in `options`.
ArgumentScan scan_arguments(const std::vector<std::string>& args, const OptionTable& table,
                            const ArgumentHandlers& handlers, CommonCliOptions& options);

// A whole number from 1 to `most`; no value for anything else.
std::optional<std::size_t> parse_files_in_flight(std::string_view value, std::size_t most);

// The refusal for a --files-in-flight value that parse_files_in_flight rejects.
std::string files_in_flight_refusal(std::size_t most);

}  // namespace vexmoor::cli
