// Terminal questions, answered by each system's own calls.
#include "cli/terminal.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cstring>

namespace vexmoor::cli {

#ifdef _WIN32

// Answers the same questions about terminals with Windows console calls or with POSIX ones; the
// platform decides which half is compiled. A failed query becomes false or no value instead of an
// error. Echo is switched off by an object that saves the terminal's mode when built and puts it
// back when destroyed.
bool is_terminal(std::FILE* stream) {
    return ::_isatty(::_fileno(stream)) != 0;
}

bool enable_line_control(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    // Fails when the stream is redirected to a file or pipe, since those have no console mode.
    if (!::GetConsoleMode(handle, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::optional<std::size_t> terminal_columns(std::FILE* stream) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle, &info))
        return std::nullopt;
    // Both edges are inclusive, hence the + 1: Left 0 and Right 79 make 80 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? std::optional<std::size_t>(static_cast<std::size_t>(columns))
                       : std::nullopt;
}

int standard_input_descriptor() {
    return ::_fileno(stdin);
}

bool is_terminal_descriptor(int fd) {
    return ::_isatty(fd) != 0;
}

long read_descriptor(int fd, char* buffer, std::size_t size) {
    // _read takes an unsigned count, so a larger size is capped and the caller gets at most 65536
    // bytes per call.
    return ::_read(fd, buffer, static_cast<unsigned>(size > 65536 ? 65536 : size));
}

static_assert(sizeof(DWORD) <= 64);

EchoOff::EchoOff() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode)) {
        std::memcpy(saved_, &mode, sizeof mode);
        // If the change fails, active_ stays false and the destructor leaves the console mode
        // alone.
        active_ = ::SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
}

EchoOff::~EchoOff() {
    if (active_) {
        DWORD mode = 0;
        std::memcpy(&mode, saved_, sizeof mode);
        ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), mode);
    }
}

#else

bool is_terminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool enable_line_control(std::FILE* /*stream*/) {
    return true;
}

std::optional<std::size_t> terminal_columns(std::FILE* stream) {
    winsize size{};
    // The call can succeed with a width of 0, which means the size is unknown.
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return static_cast<std::size_t>(size.ws_col);
}

int standard_input_descriptor() {
    return STDIN_FILENO;
}

bool is_terminal_descriptor(int fd) {
    return ::isatty(fd) == 1;
}

long read_descriptor(int fd, char* buffer, std::size_t size) {
    return static_cast<long>(::read(fd, buffer, size));
}

// The settings are kept as raw bytes in saved_, so they must fit its 64 bytes.
static_assert(sizeof(termios) <= 64);

EchoOff::EchoOff() {
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::memcpy(saved_, &saved, sizeof saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also discards input that was typed but not yet read, so keys pressed before
        // echo went off do not end up in the answer.
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
}

EchoOff::~EchoOff() {
    if (active_) {
        termios saved{};
        std::memcpy(&saved, saved_, sizeof saved);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
}

#endif

}  // namespace vexmoor::cli
