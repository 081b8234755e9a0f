// Unicode default full case folding, for caseless comparison of names and paths.
#pragma once

#include <string>
#include <string_view>

namespace vexmoor {

// Full default case folding (ß and SS fold alike). Invalid UTF-8 is folded byte by byte in ASCII
// and otherwise kept, so any text is accepted.
std::string case_fold(std::string_view value);

}  // namespace vexmoor
