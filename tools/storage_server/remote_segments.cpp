// Validation of remote path segments: the first line of defence of path confinement.
#include "remote_segments.h"

#include "api_error.h"

namespace vexmoor::storage_server {
namespace {

constexpr std::size_t MAX_NAME_BYTES = 255;

}  // namespace

// The checks run in order and the first match supplies the text, which split_remote_path puts into
// its 400 answer.
std::string segment_problem(std::string_view name) {
    if (name.empty())
        return "empty name";
    if (name == "." || name == "..")
        return "\"" + std::string(name) + "\" is not allowed";
    if (name.size() > MAX_NAME_BYTES)
        return "name longer than 255 bytes";
    for (const char c : name) {
        // Where char is signed, bytes of UTF-8 names from 0x80 up would be negative and pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/')
            return "\"/\" is not allowed in a name";
        if (c == '\\')
            return "\"\\\" is not allowed in a name";
        if (byte < 0x20 || byte == 0x7F)
            return "control characters are not allowed in a name";
    }
    return {};
}

Segments split_remote_path(std::string_view path) {
    Segments segments;
    if (path.empty())
        return segments;
    std::size_t start = 0;
    while (true) {
        const auto end = path.find('/', start);
        // For "a/b" the first round takes "a" and moves start to 2. The second finds no slash, and
        // substr cuts the oversized count down to the rest, "b". For "a/" start equals the length,
        // so the last segment is empty and is refused.
        const std::string_view segment = path.substr(start, end - start);
        if (const std::string problem = segment_problem(segment); !problem.empty()) {
            throw ApiError(400, "Invalid path: " + problem + ".");
        }
        segments.emplace_back(segment);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return segments;
}

std::string join_segments(const Segments& segments) {
    std::string out;
    for (const auto& segment : segments) {
        // Works as a "not the first" test as long as no segment is empty, which split_remote_path
        // ensures.
        if (!out.empty())
            out.push_back('/');
        out += segment;
    }
    return out;
}

}  // namespace vexmoor::storage_server
