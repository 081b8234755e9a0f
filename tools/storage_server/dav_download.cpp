// File answers with byte ranges, and the HTML index of a folder.
#include "dav_download.h"

#include <algorithm>

#include "byte_ranges.h"
#include "dav_resolve.h"
#include "http_date.h"
#include "multistatus.h"
#include "url_coding.h"

namespace vexmoor::storage_server {
namespace {

// If-Range holds an entity tag or a date; either must name exactly this version of the file.
bool if_range_matches(std::string_view if_range, const Entry& entry) {
    if_range = trim_header_blanks(if_range);
    // Without an If-Range the Range stands on its own.
    if (if_range.empty())
        return true;
    if (if_range.front() == '"' || if_range.substr(0, 2) == "W/")
        return if_range == entity_tag(entry);  // weak tags never match
    // Dates are compared as text, so an equal moment written in another format does not match and
    // the client gets the whole file, which is correct for it in any case.
    return if_range == http_date(entry.modified);
}

Response folder_index(const ResolvedTarget& folder) {
    std::vector<NamedEntry> children = list_folder(folder.folder.get());
    // list_folder gives no order of its own; sorting by the bytes of the names keeps the page the
    // same from one request to the next.
    std::sort(children.begin(), children.end(),
              [](const NamedEntry& a, const NamedEntry& b) { return a.name < b.name; });
    const std::string title = "/" + join_segments(folder.segments);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                       html_escape(title) + "</title></head><body>\n<h1>" + html_escape(title) +
                       "</h1>\n<ul>\n";
    for (const auto& child : children) {
        const bool is_folder = child.entry.kind == EntryKind::folder;
        // Links and special files are left out, as resolve_dav_target would answer 404 for them,
        // and so are entries that vanished during the listing.
        if (!is_folder && child.entry.kind != EntryKind::file)
            continue;
        // Hrefs are absolute, so each one is built from the full path: "x.txt" in the folder Docs
        // links to /dav/Docs/x.txt.
        Segments segments = folder.segments;
        segments.push_back(child.name);
        // File names may hold "<", "&" or quotes, so both the link and the visible name are
        // escaped; otherwise a name could add markup to the page.
        page += "<li><a href=\"" + html_escape(dav_href(segments, is_folder)) + "\">" +
                html_escape(child.name) + (is_folder ? "/" : "") + "</a></li>\n";
    }
    page += "</ul>\n</body></html>\n";
    Response response;
    response.content_type = "text/html; charset=utf-8";
    response.body = std::move(page);
    return response;
}

}  // namespace

Response answer_download(const Request& request, int root_fd, const DavTarget& target) {
    const ResolvedTarget resolved = resolve_dav_target(root_fd, target);
    if (resolved.entry.kind == EntryKind::folder)
        return folder_index(resolved);

    Response response;
    Entry entry;
    // `entry` is filled from the open descriptor and used from here on instead of resolved.entry.
    // Should the path be replaced in between, the tag, the size and the range still describe the
    // bytes being streamed.
    response.file = open_file_for_reading(resolved.folder.get(), resolved.name, entry);
    response.content_type = "application/octet-stream";
    response.headers.emplace_back("ETag", entity_tag(entry));
    response.headers.emplace_back("Last-Modified", http_date(entry.modified));
    response.headers.emplace_back("Accept-Ranges", "bytes");
    // Keeps browsers from guessing another type, such as HTML, from the content of a stored file.
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");

    ByteRange range = parse_byte_range(request.header("range"), entry.size);
    // A failed If-Range also cancels an unsatisfiable range: a client resuming at byte 900 of a
    // file since cut to 300 bytes gets the new file with 200, not a 416.
    if (range.kind != RangeKind::whole && !if_range_matches(request.header("if-range"), entry))
        range.kind = RangeKind::whole;
    switch (range.kind) {
        case RangeKind::whole:
            response.file_size = entry.size;
            break;
        case RangeKind::partial:
            response.status = 206;
            response.file_offset = range.first;
            // `last` is inclusive, hence the + 1: for 500..599 of 1000 bytes, 100 bytes are sent
            // from offset 500 with "bytes 500-599/1000".
            response.file_size = range.last - range.first + 1;
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) +
                                                               "-" + std::to_string(range.last) +
                                                               "/" + std::to_string(entry.size));
            break;
        case RangeKind::unsatisfiable:
            // The answer carries a short text instead, so the file is let go. The headers added
            // above stay.
            response.file.reset();
            response.status = 416;
            response.content_type = "text/plain; charset=utf-8";
            response.body = "The range lies past the end of the file.\n";
            response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(entry.size));
            break;
    }
    return response;
}

}  // namespace vexmoor::storage_server
