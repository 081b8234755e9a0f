// Which rules a local path text is read by.
#pragma once

namespace vexmoor {

enum class PathSyntax { windows, posix };

}  // namespace vexmoor
