// What a console command gives back, and its time-out failure.
#pragma once

#include <stdexcept>
#include <string>

namespace vexmoor {

struct ConsoleResult {
    int exit_code = 0;
    std::string stdout_text;
    std::string stderr_text;
};

// The child ran past its time-out and was killed.
class ConsoleTimeoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace vexmoor
