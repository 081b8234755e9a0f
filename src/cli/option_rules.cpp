// The argument rules that vexmoor-backup and vexmoor-restore share.
#include "cli/option_rules.h"

#include <charconv>

namespace vexmoor::cli {

bool is_password_argument(std::string_view name) {
    if (name == "--password-stdin") {
        return false;
    }
    return name == "-p" || name.starts_with("--pass") || name.starts_with("--pw") ||
           name == "--secret";
}

std::optional<std::string> take_option_value(const std::vector<std::string>& args,
                                             std::size_t& index) {
    const std::string& arg = args[index];
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos) {
        return arg.substr(equals + 1);
    }
    if (index + 1 < args.size() && !args[index + 1].starts_with("--")) {
        return args[++index];
    }
    return std::nullopt;
}

std::optional<std::size_t> parse_files_in_flight(std::string_view value, std::size_t most) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 1 || count > most) {
        return std::nullopt;
    }
    return count;
}

std::string files_in_flight_refusal(std::size_t most) {
    return "--files-in-flight expects a number from 1 to " + std::to_string(most) + ".";
}

}  // namespace vexmoor::cli
