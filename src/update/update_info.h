// One published build: its version, the file name shown, where to download it, where it was found.
#pragma once

#include <string>

namespace vexmoor {

struct UpdateInfo {
    std::string version;
    std::string filename;
    std::string download_url;
    std::string source_url;

    bool operator==(const UpdateInfo&) const = default;
};

}  // namespace vexmoor
