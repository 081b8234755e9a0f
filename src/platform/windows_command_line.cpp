// The Windows argument quoting rule, kept portable so it is tested on every system.
#include "platform/windows_command_line.h"

namespace vexmoor {

std::string windows_quote_argument(std::string_view argument) {
    const bool needs_quotes =
        argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
    std::string quoted;
    quoted.reserve(argument.size() + 2);
    if (needs_quotes)
        quoted += '"';

    std::size_t pending_backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++pending_backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote escape each other; then the quote itself is escaped.
            quoted.append(pending_backslashes * 2 + 1, '\\');
        } else {
            quoted.append(pending_backslashes, '\\');
        }
        pending_backslashes = 0;
        quoted += c;
    }
    // Before the closing quote the run must be doubled, or the last one would escape it.
    quoted.append(needs_quotes ? pending_backslashes * 2 : pending_backslashes, '\\');
    if (needs_quotes)
        quoted += '"';
    return quoted;
}

std::string windows_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& arg : args) {
        if (!line.empty())
            line += ' ';
        line += windows_quote_argument(arg);
    }
    return line;
}

}  // namespace vexmoor
