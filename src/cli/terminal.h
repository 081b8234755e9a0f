// The little the command line asks of its terminal; the one per-system file of the CLI besides
// its signal and password handling.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>

namespace vexmoor::cli {

// Whether the stream writes to a terminal (where a progress line that redraws itself makes sense).
bool is_terminal(std::FILE* stream);

// The terminal's width in columns; no value when the stream is no terminal or won't say.
std::optional<std::size_t> terminal_columns(std::FILE* stream);

}  // namespace vexmoor::cli
