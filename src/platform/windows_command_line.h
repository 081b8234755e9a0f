// The Windows rule for joining arguments into one command line (as CommandLineToArgvW reads it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// One argument in the form that CommandLineToArgvW and the Microsoft C runtime parse back to
// the same text: quoted when it is empty or holds a blank or a tab; a double quote written as
// backslash-quote; backslashes doubled only where they stand before a quote or the closing quote.
std::string windows_quote_argument(std::string_view argument);

// The arguments quoted one by one and joined by single blanks.
// The first argument is the program: Windows reads it without backslash escapes, so it must not
// hold a double quote (no Windows file name can) and should not end in a backslash.
std::string windows_command_line(const std::vector<std::string>& args);

}  // namespace vexmoor
