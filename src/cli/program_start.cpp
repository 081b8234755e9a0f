// What vexmoor-backup and vexmoor-restore do before their run.
#include "cli/program_start.h"

#include <cstdio>

#include "cli/exit_status.h"
#include "cli/password_input.h"
#include "cli/stop_signals.h"
#include "cli/terminal.h"
#include "cli/version_text.h"
#include "platform/program_text.h"

namespace vexmoor::cli {

// Covers the steps that come before a run: bad usage, requests for help or the version, the
// password, and the choice of a progress line. Requested text goes to standard output and
// complaints to standard error, each with its exit status handed back to the caller.
int usage_error(const ProgramUsage& usage, const std::string& message) {
    write_text(stderr, std::string(usage.program) + ": " + message + "\n\n" + usage.text);
    return EXIT_USAGE;
}

std::optional<int> answer_help_or_version(const ProgramUsage& usage, bool help, bool version) {
    if (help) {
        write_text(stdout, usage.text);
        return EXIT_FINISHED;
    }
    if (version) {
        write_text(stdout, version_text(usage.program));
        return EXIT_FINISHED;
    }
    return std::nullopt;
}

PasswordAnswer read_run_password(const ProgramUsage& usage) {
    install_stop_signal_handlers();
    PasswordAnswer answer;
    answer.password = read_password_from_stdin(stop_signal_received);
    // Asked before the password is looked at, since an interrupted read also yields no value and
    // would be reported as a missing password with the whole usage text. A stop noticed after a
    // complete line was read drops that password too.
    if (stop_signal_received()) {
        std::fputs((std::string(usage.program) + ": stopped before the run began.\n").c_str(),
                   stderr);
        answer.password.reset();
        answer.exit_status = EXIT_RUN_ERROR;
    } else if (!answer.password) {
        answer.exit_status =
            usage_error(usage, "no password on standard input (--password-stdin).");
    }
    return answer;
}

bool progress_line_wanted() {
    return is_terminal(stderr) && enable_line_control(stderr);
}

}  // namespace vexmoor::cli
