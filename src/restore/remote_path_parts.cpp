// Remote paths taken apart and put together.
#include "restore/remote_path_parts.h"

namespace vexmoor {

std::vector<std::string> path_segments(std::string_view path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    // After a trailing slash, start equals the size; find then returns npos, the empty piece is
    // skipped and the loop ends.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) {
            segments.emplace_back(path.substr(start, end - start));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return segments;
}

std::string joined_remote_path(const std::string& parent, const std::string& child) {
    // Neither side is trimmed: "a/" and "b" give "a//b", which path_segments still reads as two
    // segments.
    if (parent.empty()) {
        return child;
    }
    if (child.empty()) {
        return parent;
    }
    return parent + "/" + child;
}

}  // namespace vexmoor
