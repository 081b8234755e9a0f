// The line that --version prints, one text for every command-line program of this build.
#pragma once

#include <string>
#include <string_view>

#include "core/build_settings.h"
#include "core/constants.h"

namespace vexmoor::cli {

// "vexmoor-backup 1.1.34 (Vexmoor Drive)": the program, this build's version, the product.
inline std::string version_text(std::string_view program) {
    return std::string(program) + " " + build_settings::VERSION + " (" + std::string(APP_NAME) +
           ")\n";
}

}  // namespace vexmoor::cli
