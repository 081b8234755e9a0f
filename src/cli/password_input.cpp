// Reads the storage password from standard input, never from the command line.
#include "cli/password_input.h"

#include <cerrno>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

namespace vexmoor::cli {

namespace {

// Turns echo off on the terminal for as long as it lives.
class EchoOff {
  public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (active_) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    termios saved_{};
    bool active_ = false;
};

}  // namespace

std::optional<std::string> read_first_line(int fd, const std::function<bool()>& interrupted) {
    std::string line;
    bool got_any = false;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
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
    if (::isatty(STDIN_FILENO) != 1) {
        return read_first_line(STDIN_FILENO, interrupted);
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    std::optional<std::string> password;
    {
        EchoOff quiet;
        password = read_first_line(STDIN_FILENO, interrupted);
    }
    std::fputs("\n", stderr);
    return password;
}

}  // namespace vexmoor::cli
