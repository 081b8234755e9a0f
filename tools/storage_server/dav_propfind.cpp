// Depth rules, the body cap and the listing behind a PROPFIND answer.
#include "dav_propfind.h"

#include <algorithm>

#include "api_error.h"
#include "dav_resolve.h"
#include "multistatus.h"

namespace vexmoor::storage_server {
namespace {

// The declared length allows a refusal before anything is read. A chunked body declares none, so
// the bytes are counted during reading as well; what is read is thrown away.
void read_capped_body(BodyReader& body) {
    if (const auto length = body.declared_length(); length && *length > MAX_PROPFIND_BODY_BYTES)
        throw ApiError(413, "Request body too large.");
    char buffer[16384];
    while (body.read(buffer, sizeof buffer) != 0) {
        if (body.bytes_read() > MAX_PROPFIND_BODY_BYTES)
            throw ApiError(413, "Request body too large.");
    }
}

// The body names the condition that failed, which tells a WebDAV client to ask again with a finite
// Depth.
Response finite_depth_refusal() {
    Response response;
    response.status = 403;
    response.content_type = MULTISTATUS_CONTENT_TYPE;
    response.body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<D:error xmlns:D=\"DAV:\"><D:propfind-finite-depth/></D:error>\n";
    return response;
}

}  // namespace

Response answer_propfind(const Request& request, BodyReader& body, int root_fd,
                         const DavTarget& target) {
    const std::string depth = ascii_lower(trim_header_blanks(request.header("depth")));
    // WebDAV treats a missing Depth as "infinity", so both are refused alike, before the body is
    // read or the disk is touched.
    if (depth.empty() || depth == "infinity")
        return finite_depth_refusal();
    if (depth != "0" && depth != "1")
        throw ApiError(400, "Depth must be 0 or 1.");
    read_capped_body(body);

    const ResolvedTarget resolved = resolve_dav_target(root_fd, target);
    // The target itself comes first and its children follow. For a file, Depth 1 therefore gives
    // the same answer as Depth 0.
    std::vector<DavResource> resources{{resolved.segments, resolved.entry}};
    if (depth == "1" && resolved.entry.kind == EntryKind::folder) {
        std::vector<NamedEntry> children = list_folder(resolved.folder.get());
        // Directory order is arbitrary; sorting makes equal folders give equal answers.
        std::sort(children.begin(), children.end(),
                  [](const NamedEntry& a, const NamedEntry& b) { return a.name < b.name; });
        for (auto& child : children) {
            // Links and special files are not part of the storage.
            if (child.entry.kind != EntryKind::file && child.entry.kind != EntryKind::folder)
                continue;
            // Each child carries its full path from the account's root, because an href is built
            // from all segments and not from the name alone.
            Segments segments = resolved.segments;
            // Only the name is moved out; child.entry is still needed on the next line.
            segments.push_back(std::move(child.name));
            resources.push_back({std::move(segments), child.entry});
        }
    }
    Response response;
    response.status = 207;
    response.content_type = MULTISTATUS_CONTENT_TYPE;
    response.body = multistatus_xml(resources);
    return response;
}

}  // namespace vexmoor::storage_server
