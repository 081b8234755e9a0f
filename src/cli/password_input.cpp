// Reads the storage password from standard input, never from the command line.
#include "cli/password_input.h"

#include <cerrno>
#include <cstdio>

#include "cli/terminal.h"

namespace vexmoor::cli {

std::optional<std::string> read_first_line(int fd, const std::function<bool()>& interrupted) {
    std::string line;
    bool got_any = false;
    for (;;) {
        char c = 0;
        const long got = read_descriptor(fd, &c, 1);
        if (got < 0) {
            // Ctrl-C while waiting must be able to end the wait (the handler does not restart
            // reads), so the terminal gets its echo back.
            if (errno == EINTR && !(interrupted && interrupted())) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        got_any = true;
        if (c == '\n') {
            break;
        }
        line += c;
    }
    if (!got_any) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

std::optional<std::string> read_password_from_stdin(const std::function<bool()>& interrupted) {
    const int input = standard_input_descriptor();
    if (!is_terminal_descriptor(input)) {
        return read_first_line(input, interrupted);
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    std::optional<std::string> password;
    {
        EchoOff quiet;
        password = read_first_line(input, interrupted);
    }
    std::fputs("\n", stderr);
    return password;
}

}  // namespace vexmoor::cli
