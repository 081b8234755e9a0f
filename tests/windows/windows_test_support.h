// Small helpers shared by the Windows tests.
#pragma once

#include <string>

namespace vexmoor::testing {

// The full path of this test program, which doubles as the child of the console tests.
std::wstring this_program();

// The same path as UTF-8, ready for run_console_command.
std::string this_program_utf8();

// A new empty folder under the temporary folder, named after the given stem.
std::wstring make_temp_folder(const std::wstring& stem);

}  // namespace vexmoor::testing
