// The argument rules that vexmoor-backup and vexmoor-restore share: refused password options,
// option values and --files-in-flight.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::cli {

inline constexpr std::string_view PASSWORD_ARGUMENT_REFUSAL =
    "passwords are never taken from the command line; give --password-stdin and pass the "
    "password on standard input.";

// Any spelling that would put a password on the command line, where other users of the
// machine and the shell history can read it.
bool is_password_argument(std::string_view name);

// The value of args[index] ("--name=value", or the next argument unless that is an option, in
// which case index moves past it); no value when none is given.
std::optional<std::string> take_option_value(const std::vector<std::string>& args,
                                             std::size_t& index);

// A whole number from 1 to `most`; no value for anything else.
std::optional<std::size_t> parse_files_in_flight(std::string_view value, std::size_t most);

// The refusal for a --files-in-flight value that parse_files_in_flight rejects.
std::string files_in_flight_refusal(std::size_t most);

}  // namespace vexmoor::cli
