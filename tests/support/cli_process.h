// vexmoor-backup (or vexmoor-restore) as a child process: standard input from a file, its output
// into files.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexmoor::testing {

struct CliResult {
    int exit_code = -1;  // 128 + the signal when a signal ended it
    std::string out;
    std::string err;

    [[nodiscard]] std::vector<std::string> out_lines() const;
};

// Starts the program at once with `args` (after its name), `input` on standard input and its
// two output streams in files in `folder`. The destructor kills a child that is still running.
class CliProcess {
  public:
    CliProcess(const std::filesystem::path& folder, const std::vector<std::string>& args,
               const std::string& input, const std::string& program = backup_program());

    // The two command-line programs of this build.
    static std::string backup_program();
    static std::string restore_program();
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void signal(int number) const;
    CliResult wait();
    [[nodiscard]] pid_t pid() const { return pid_; }

  private:
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
};

}  // namespace vexmoor::testing
