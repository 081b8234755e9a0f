// Console commands on POSIX: output capture, exit codes, both streams at once, time-outs that
// leave no child behind, start failures, and arguments passed without a shell.
#include "platform/posix_console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "support/temp_dir.h"

namespace vexmoor {
namespace {

// The tests start real programs and check their output, exit code or the exception thrown. This
// helper runs a command with capture on and a time-out of 60 seconds unless told otherwise, so a
// hanging child fails a test instead of blocking the run; tests without capture call
// run_posix_console_command directly. Time-outs and start failures arrive as different exception
// types, and their messages may name the program but not its arguments.
ConsoleResult run(const std::vector<std::string>& args,
                  std::optional<double> timeout_seconds = 60.0) {
    return run_posix_console_command(args, true, timeout_seconds);
}

// True when the process is gone, or is only a zombie waiting for its new parent to reap it.
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    // The program name stands in parentheses and may itself hold spaces or a ")", so the last ")"
    // is the one to search for. The state letter follows after one space, as in "123 (sh) Z".
    const auto after_name = line.rfind(')');
    return after_name != std::string::npos && after_name + 2 < line.size() &&
           (line[after_name + 2] == 'Z' || line[after_name + 2] == 'X');
}

TEST(PosixConsole, CapturesBothStreamsAndTheExitCode) {
    const auto result = run({"sh", "-c", "printf 'out line\\n'; printf 'err line\\n' >&2; exit 7"});
    EXPECT_EQ(result.stdout_text, "out line\n");
    EXPECT_EQ(result.stderr_text, "err line\n");
    EXPECT_EQ(result.exit_code, 7);
}

TEST(PosixConsole, ReportsExitCodesAndSignals) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    // A child ended by a signal is reported as a shell would do it, 128 plus the signal number:
    // SIGKILL is 9, so 137.
    const std::vector<Case> cases = {
        {{"true"}, 0},
        {{"false"}, 1},
        {{"sh", "-c", "exit 255"}, 255},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
        {{"sh", "-c", "kill -KILL $$"}, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args).exit_code, c.exit_code) << c.args.back();
    }
}

TEST(PosixConsole, DrainsLargeOutputOnBothStreamsAtOnce) {
    // Each stream far beyond a pipe's buffer, written at the same time: reading one stream to
    // its end before the other would deadlock.
    const std::size_t size = 3 * 1024 * 1024;
    // The "&" puts the first pipeline in the background so that both streams fill together, and
    // wait keeps the shell alive until that pipeline has ended. 3145728 is the value of size.
    const auto result = run({"sh", "-c",
                             "head -c 3145728 /dev/zero | tr '\\0' o & "
                             "head -c 3145728 /dev/zero | tr '\\0' e >&2; wait"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, std::string(size, 'o'));
    EXPECT_EQ(result.stderr_text, std::string(size, 'e'));
}

TEST(PosixConsole, PassesArgumentsWithoutAShell) {
    const std::vector<std::string> literal = {"$HOME", "a b",   "*", ";",   "`id`", "$(id)",
                                              "'q'",   "\"d\"", "|", "> x", "",     "ünï"};
    // printf repeats its format for each remaining argument, so the brackets show where every
    // argument begins and ends, and the empty one appears as "[]". The doubled backslash leaves
    // the \n for printf to interpret.
    std::vector<std::string> args = {"printf", "[%s]\\n"};
    args.insert(args.end(), literal.begin(), literal.end());
    std::string expected;
    for (const auto& arg : literal)
        expected += "[" + arg + "]\n";
    EXPECT_EQ(run(args).stdout_text, expected);
}

TEST(PosixConsole, GivesTheChildNoInputToWaitFor) {
    // cat copies its input until the end, so it finishes at once only if its input is empty; with
    // an open terminal as input it would run into the time-out.
    const auto result = run({"cat"}, 30.0);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, "");
}

TEST(PosixConsole, TimeOutKillsTheChildAndWhatItStarted) {
    testing::TempDir dir;
    const std::string pid_file = (dir.path() / "pids").string();
    const auto started = std::chrono::steady_clock::now();
    try {
        // After the script, "sh" becomes $0 and pid_file $1. The last argument is not used by the
        // script; it is there to show up if the error message were to list the arguments.
        run({"sh", "-c", "echo $$ > \"$1\"; sleep 30 & echo $! >> \"$1\"; wait", "sh", pid_file,
             "secret-password"},
            0.5);
        FAIL() << "no time-out";
    } catch (const ConsoleTimeoutError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("sh"), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-password"), std::string::npos) << message;
        EXPECT_EQ(message.find("sleep"), std::string::npos) << message;
    }
    // The limit lies well below the 30 seconds of the sleep, so a call that waited for the sleeper
    // to end by itself would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));

    std::ifstream pids(pid_file);
    pid_t shell = 0;
    pid_t sleeper = 0;
    ASSERT_TRUE(pids >> shell >> sleeper) << "the child did not get to write its pids";
    // The shell is the direct child and must be gone when the exception arrives, so it is checked
    // without waiting.
    EXPECT_TRUE(process_ended(shell));
    // The sleeper is killed with its process group; give its reaping by init a moment.
    for (int i = 0; i < 100 && !process_ended(sleeper); ++i)
        usleep(20000);
    EXPECT_TRUE(process_ended(sleeper));
}

TEST(PosixConsole, TimeOutAppliesAfterTheOutputIsClosedAndWithoutCapture) {
    // With both streams closed, end of output comes long before the child ends, so the time limit
    // must also cover the wait for the exit. A negative limit counts as already passed.
    EXPECT_THROW(run({"sh", "-c", "exec >&- 2>&-; sleep 30"}, 0.3), ConsoleTimeoutError);
    EXPECT_THROW(run_posix_console_command({"sleep", "30"}, false, 0.3), ConsoleTimeoutError);
    EXPECT_THROW(run({"sleep", "30"}, -1.0), ConsoleTimeoutError);
}

TEST(PosixConsole, FinishesWithinATimeOut) {
    const auto result = run({"sh", "-c", "sleep 0.2; echo done"}, 30.0);
    EXPECT_EQ(result.stdout_text, "done\n");
    EXPECT_EQ(result.exit_code, 0);
}

TEST(PosixConsole, StartFailureCarriesTheSystemError) {
    testing::TempDir dir;
    const std::string not_executable = (dir.path() / "script.sh").string();
    // The unnamed stream is closed at the end of this statement, so the script is complete on disk
    // before it is run. Without an execute bit the start must then fail with permission denied.
    std::ofstream(not_executable) << "#!/bin/sh\necho hi\n";
    ::chmod(not_executable.c_str(), 0644);

    struct Case {
        std::string program;
        std::errc error;
    };
    const std::vector<Case> cases = {
        {"vexmoor-no-such-program", std::errc::no_such_file_or_directory},
        {"/nonexistent/dir/tool", std::errc::no_such_file_or_directory},
        {not_executable, std::errc::permission_denied},
    };
    for (const auto& c : cases) {
        try {
            run({c.program, "secret-password"});
            ADD_FAILURE() << "started " << c.program;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(c.error)) << c.program;
            const std::string message = error.what();
            EXPECT_NE(message.find(c.program), std::string::npos) << message;
            EXPECT_EQ(message.find("secret-password"), std::string::npos) << message;
        }
    }
    // An empty argument list has no program to start and is reported as a start failure too.
    EXPECT_THROW(run({}), std::system_error);
}

TEST(PosixConsole, WithoutCaptureTheChildWritesToOurStreams) {
    testing::TempDir dir;
    const std::string file = (dir.path() / "stdout").string();
    // Text still waiting in stdout's buffer would otherwise be written to the file once descriptor
    // 1 points there.
    std::fflush(stdout);
    // The copy keeps the real standard output reachable. It is put back right after the command
    // and before the checks, so that their messages do not end up in the file.
    const int saved = ::dup(1);
    ASSERT_GE(saved, 0);
    const int target = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(target, 0);
    ::dup2(target, 1);
    ::close(target);
    const auto result = run_posix_console_command({"printf", "inherited"}, false, 30.0);
    ::dup2(saved, 1);
    ::close(saved);

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.stdout_text, "");
    std::stringstream written;
    written << std::ifstream(file).rdbuf();
    EXPECT_EQ(written.str(), "inherited");
}

}  // namespace
}  // namespace vexmoor
