// Local path rules that never touch the disk: normal form, drive part, source identity.
#pragma once

#include <string>
#include <string_view>

#include "platform/path_syntax.h"

namespace vexmoor {

// The platform's syntax: Windows on Windows (and under a fake that answers as Windows), else POSIX.
PathSyntax native_path_syntax();

// Separators unified, runs collapsed (a UNC path keeps its two leading backslashes), "." parts
// dropped, a trailing separator dropped except after a drive root; ".." and case kept; "" -> ".".
std::string path_normal_form(std::string_view path, PathSyntax syntax);
std::string path_normal_form(std::string_view path);

// "C:" for C:\Data, "\\server\share" for a UNC path, empty for a relative or POSIX path.
std::string path_drive_part(std::string_view path, PathSyntax syntax);
std::string path_drive_part(std::string_view path);

// A path that names one place whatever the current folder is: "/…" in POSIX syntax; a drive with
// its root ("C:\…", "C:/…") or a UNC path in Windows syntax.
bool is_full_path(std::string_view path, PathSyntax syntax);

// The key by which two ways of writing one source are recognised: the normal form, case-folded
// under Windows syntax.
std::string source_identity(std::string_view path, PathSyntax syntax);
std::string source_identity(std::string_view path);

}  // namespace vexmoor
