// The program's own text in and out: its arguments and what it writes to the standard streams,
// UTF-8 inside the program on every system.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// The arguments after the program's name. On Windows they are read from the wide command line
// (argv holds them in the ANSI code page, which loses every name outside it); elsewhere argv as
// it is.
std::vector<std::string> program_arguments(int argc, char** argv);

// Writes UTF-8 text to a standard stream. A Windows console gets it as UTF-16, so it shows right
// whatever the console's code page; a pipe or a file gets the UTF-8 bytes unchanged.
void write_text(std::FILE* stream, std::string_view text);

}  // namespace vexmoor
