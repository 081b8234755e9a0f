// Remote paths: "/"-joined cleaned segments, built only here.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vexmoor {

// Joins the parts; empty parts are skipped, "\" counts as "/", empty and "." segments are
// dropped and every other segment goes through safe_segment.
std::string remote_join(std::initializer_list<std::string_view> parts);

template <typename... Parts>
std::string remote_join(const Parts&... parts) {
    return remote_join({std::string_view(parts)...});
}

}  // namespace vexmoor
