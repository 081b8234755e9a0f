// vexmoor-backup as a child process, for the tests that run the built program.
#include "support/cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace vexmoor::testing {
namespace {

// Starts a program with its three standard streams tied to files, so the child never blocks on a
// full pipe. The constructor writes the input and forks; wait() reaps the child and only then
// reads both output files, and the destructor kills and reaps a child nobody waited for. A
// positive pid_ marks a child still to be reaped.
std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::string> CliResult::out_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    // A final newline adds no empty entry: "a\n\nb\n" gives "a", "" and "b".
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string CliProcess::backup_program() {
    return VEXMOOR_BACKUP_CLI_PATH;
}

std::string CliProcess::restore_program() {
    return VEXMOOR_RESTORE_CLI_PATH;
}

CliProcess::CliProcess(const std::filesystem::path& folder, const std::vector<std::string>& args,
                       const std::string& input, const std::string& program)
    : out_(folder / "stdout.txt"), err_(folder / "stderr.txt") {
    const std::filesystem::path in = folder / "stdin.txt";
    // The temporary stream closes at the end of this statement, so the input is complete before
    // the child opens it.
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> argv_text = {program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_text) {
        // These pointers refer into argv_text, which must not change from here until execv.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int in_fd = ::open(in.c_str(), O_RDONLY);
        const int out_fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
            ::_exit(126);
        }
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void CliProcess::signal(int number) const {
    ::kill(pid_, number);
}

CliResult CliProcess::wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeps the destructor from signalling a reaped pid, which the system may have given to
    // another process.
    pid_ = -1;
    CliResult result;
    // A child ended by SIGKILL (9) gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_all(out_);
    result.err = read_all(err_);
    return result;
}

}  // namespace vexmoor::testing
