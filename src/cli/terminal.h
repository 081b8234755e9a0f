// The little the command line asks of its terminal; the one per-system file of the CLI besides
// its signal and password handling.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

namespace vexmoor::cli {

// Whether the stream writes to a terminal (where a progress line that redraws itself makes sense).
bool is_terminal(std::FILE* stream);

// Lets the terminal of the stream take the control sequences that redraw a line (a Windows
// console needs them switched on); false when it can't.
bool enable_line_control(std::FILE* stream);

// The terminal's width in columns; no value when the stream is no terminal or won't say.
std::optional<std::size_t> terminal_columns(std::FILE* stream);

// Standard input as a descriptor, whether it is a terminal, and one raw read from a descriptor:
// the bytes read, 0 at the end, -1 on failure with errno set (EINTR when a signal came).
int standard_input_descriptor();
bool is_terminal_descriptor(int fd);
long read_descriptor(int fd, char* buffer, std::size_t size);

// Turns echo off on the terminal of standard input for as long as it lives.
class EchoOff {
  public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    unsigned char saved_[64];  // the terminal's settings: termios, or a console mode on Windows
    bool active_ = false;
};

}  // namespace vexmoor::cli
