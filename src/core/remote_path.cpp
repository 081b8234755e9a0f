// Remote paths: "/"-joined cleaned segments.
#include "core/remote_path.h"

#include "core/text_rules.h"

namespace vexmoor {

// Working on segments rather than whole parts lets one part hold several levels. The result has no
// slash at either end, provided safe_segment adds none.
std::string remote_join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const std::string_view part : parts) {
        if (part.empty())
            continue;
        std::string text(part);
        for (char& c : text) {
            if (c == '\\')
                c = '/';
        }
        std::size_t pos = 0;
        while (pos <= text.size()) {
            std::size_t next = text.find('/', pos);
            if (next == std::string::npos)
                next = text.size();
            // Points into `text`, so it must be used before this part's copy goes away.
            const std::string_view segment = std::string_view(text).substr(pos, next - pos);
            if (!segment.empty() && segment != ".") {
                // Testing `out` drops a leading slash: "/a\" and "./b" give "a/b" if safe_segment
                // changes neither.
                if (!out.empty())
                    out += '/';
                out += safe_segment(segment);
            }
            pos = next + 1;
        }
    }
    return out;
}

}  // namespace vexmoor
