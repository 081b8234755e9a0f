// What vexmoor-backup and vexmoor-restore do before their run: usage errors, --help and
// --version, the password and whether a progress line is drawn.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::cli {

// The command line's program name and usage text, as its messages show them.
struct ProgramUsage {
    std::string_view program;  // "vexmoor-backup"
    std::string text;          // the whole usage text
};

// Prints "{program}: {message}", a blank line and the usage on standard error; EXIT_USAGE.
int usage_error(const ProgramUsage& usage, const std::string& message);

// The usage or the version line on standard output and EXIT_FINISHED when one was asked for;
// no value when neither was.
std::optional<int> answer_help_or_version(const ProgramUsage& usage, bool help, bool version);

// Either the password or the exit status of a run that ends before it began.
struct PasswordAnswer {
    std::optional<std::string> password;
    int exit_status = 0;
};

// Puts the stop signal handlers in place first, so that Ctrl-C at the prompt ends the program
// cleanly, then reads the password from standard input.
PasswordAnswer read_run_password(const ProgramUsage& usage);

// Whether standard error is a terminal that can redraw a progress line.
bool progress_line_wanted();

}  // namespace vexmoor::cli
