// Whether a name from the server may become one segment of a local path, per system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/path_syntax.h"

namespace vexmoor {

// No value when `name` is safe as one file or folder name on that system; else the reason, one
// line for an "ERROR" line. Refused everywhere: empty, ".", "..", "/", NUL and control
// characters, text that is not UTF-8. On Windows also: "\" ":" (drive letters, alternate
// streams) and <>"|?*, a trailing dot or blank, the reserved device names (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, with any extension, any case, superscript digits included). Pure.
std::optional<std::string> local_name_problem(std::string_view name, PathSyntax syntax);

// For names of one folder: the index of every name that is the same as an earlier one on that
// system (case-folded on Windows, byte for byte elsewhere), so that it would land on another
// file. The first of each group keeps its place. Pure.
std::vector<std::size_t> colliding_names(const std::vector<std::string>& names, PathSyntax syntax);

}  // namespace vexmoor
