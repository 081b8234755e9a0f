// Remote paths taken apart and put together: "/"-separated segments below the device folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// "a//b/c/" -> {"a", "b", "c"}: the non-empty segments between slashes. Pure.
std::vector<std::string> path_segments(std::string_view path);

// "a" + "b" -> "a/b"; an empty side gives the other side alone. Pure.
std::string joined_remote_path(const std::string& parent, const std::string& child);

}  // namespace vexmoor
