// Splitting, decoding and checking /dav/ paths; encoding hrefs.
#include "dav_paths.h"

#include "api_error.h"
#include "url_coding.h"

namespace vexmoor::storage_server {

DavTarget parse_dav_path(std::string_view raw_path) {
    DavTarget target;
    // The bare root has no segments. Returning here also guarantees that `rest` below is not
    // empty, which back() requires.
    if (raw_path == "/dav" || raw_path == DAV_PREFIX) {
        target.trailing_slash = true;
        return target;
    }
    if (raw_path.substr(0, DAV_PREFIX.size()) != DAV_PREFIX)
        throw ApiError(404, "Not found.");
    std::string_view rest = raw_path.substr(DAV_PREFIX.size());
    if (rest.back() == '/') {
        target.trailing_slash = true;
        // One slash is removed and no more: "/dav/a//" leaves "a/", whose last segment is empty
        // and gives 400.
        rest.remove_suffix(1);
    }
    while (true) {
        const auto slash = rest.find('/');
        const auto name = percent_decode(rest.substr(0, slash), false);
        if (!name)
            throw ApiError(400, "Invalid path: broken percent escape.");
        // "a%2Fb" decodes to "a/b" and is refused here instead of turning into two levels. The
        // explicit length 2 is needed because a plain literal would end at its NUL.
        if (name->empty() || *name == "." || *name == ".." ||
            name->find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
            throw ApiError(400, "Invalid path.");
        }
        target.segments.push_back(std::move(*name));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return target;
}

std::string dav_href(const Segments& segments, bool folder) {
    std::string href(DAV_PREFIX);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0)
            href.push_back('/');
        href += percent_encode(segments[i]);
    }
    // The root's href already ends in "/" through the prefix, so a second one is not added.
    if (folder && !segments.empty())
        href.push_back('/');
    return href;
}

}  // namespace vexmoor::storage_server
