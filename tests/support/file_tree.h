// Every file below a folder with its content, for comparing whole trees in tests.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/file_system.h"

namespace vexmoor::testing {

// Relative path ("Sub/b.txt") -> content of every file below `root`.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[entry.path().lexically_relative(root).generic_string()] =
                read_whole_file(entry.path()).value_or("");
        }
    }
    return files;
}

}  // namespace vexmoor::testing
