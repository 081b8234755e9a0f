// Reads the storage password from standard input, never from the command line.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vexmoor::cli {

// The first line read from the file descriptor, without its line end ("\n" or "\r\n"); no value
// when the input ends before a single character or line end, when reading fails, or when a read
// is interrupted by a signal and `interrupted` then answers true. Reads nothing past the line.
std::optional<std::string> read_first_line(int fd, const std::function<bool()>& interrupted);

// From standard input; on a terminal it asks on standard error and does not echo the typing.
std::optional<std::string> read_password_from_stdin(const std::function<bool()>& interrupted);

}  // namespace vexmoor::cli
