// Share pages (HTML with a "Download" link after each file name, or a JSON listing) and
// downloads, confined to the share's folder like the account storage.
#include "share_links.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "api_error.h"
#include "confined_fs.h"
#include "http_exchange.h"
#include "remote_segments.h"
#include "url_coding.h"

namespace vexmoor::storage_server {
namespace {

// A-Z as a-z whatever the locale: file extensions and media types are compared in ASCII.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Counts in steps of 1024 with one decimal: 1023 gives "1023 B", 1536 gives "1.5 KB".
std::string format_size(std::uint64_t bytes) {
    static constexpr const char* UNITS[] = {"B", "KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes);
    int unit = 0;
    // The limit of 4 keeps `unit` inside UNITS; larger sizes stay in TB, so 2048 TB reads "2048.0
    // TB".
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}

// Only the part after the last dot counts, in either case: "a.tar.ZIP" is a zip. A name without a
// dot, or with another extension, is sent as plain bytes.
std::string content_type_for(std::string_view name) {
    const auto dot = name.rfind('.');
    const std::string extension = dot == name.npos ? "" : lower(name.substr(dot + 1));
    if (extension == "json")
        return "application/json";
    if (extension == "txt")
        return "text/plain; charset=utf-8";
    if (extension == "zip")
        return "application/zip";
    return "application/octet-stream";
}

// The page is HTML whatever the Accept header asks for. `what` is escaped here, so callers pass
// plain text.
Response not_found(std::string_view what) {
    Response response;
    response.status = 404;
    response.content_type = "text/html; charset=utf-8";
    response.body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Not found</title>"
        "</head><body><h1>Not found</h1><p>" +
        html_escape(what) + "</p></body></html>\n";
    return response;
}

// An empty `child` means the share's top folder and gets no query. The result is encoded for a URL
// only; listing_html must still escape it for its attribute.
std::string share_page_url(const std::string& token, const std::string& child) {
    std::string url = "/s/" + percent_encode(token);
    if (!child.empty())
        url += "?path=" + percent_encode(child);
    return url;
}

std::string download_url(const std::string& token, const std::string& child) {
    return "/s/" + percent_encode(token) + "/download?path=" + percent_encode(child);
}

// No "/" is put before a name in the top folder, because split_remote_path refuses "/a" and the
// link would then lead to a not-found page.
std::string child_path(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// Relies on `entries` being filtered and sorted by ShareLinks::handle: whatever isn't a folder is
// shown here as a file to download. Names come from the disk, so each is escaped before it enters
// the page.
Response listing_html(const std::string& token, const std::string& folder,
                      const std::vector<NamedEntry>& entries) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<title>Vexmoor Storage - shared folder</title></head><body>\n"
        "<h1>Shared folder" +
        (folder.empty() ? std::string() : ": " + html_escape(folder)) + "</h1>\n<ul>\n";
    if (!folder.empty()) {
        // From "a/b" the link goes up to "a"; from "a" there is no slash left, and the empty path
        // leads to the share's top folder.
        const auto slash = folder.rfind('/');
        const std::string up = slash == std::string::npos ? "" : folder.substr(0, slash);
        page += "<li class=\"folder\"><a href=\"" + html_escape(share_page_url(token, up)) +
                "\">..</a></li>\n";
    }
    for (const auto& item : entries) {
        const std::string child = child_path(folder, item.name);
        if (item.entry.kind == EntryKind::folder) {
            page += "<li class=\"folder\"><a href=\"" + html_escape(share_page_url(token, child)) +
                    "\">" + html_escape(item.name) + "/</a></li>\n";
        } else {
            page += "<li class=\"file\"><span class=\"name\">" + html_escape(item.name) +
                    "</span> <span class=\"size\">" + format_size(item.entry.size) +
                    "</span> <a href=\"" + html_escape(download_url(token, child)) +
                    "\">Download</a></li>\n";
        }
    }
    page += "</ul>\n</body></html>\n";
    Response response;
    response.content_type = "text/html; charset=utf-8";
    response.body = std::move(page);
    return response;
}

// Takes the same entries as listing_html, but without HTML escaping, since the names go into JSON
// values. The addresses start at "/s/" and carry no host.
Response listing_json(const std::string& token, const std::string& folder,
                      const std::vector<NamedEntry>& entries) {
    nlohmann::json files = nlohmann::json::array();
    for (const auto& item : entries) {
        const std::string child = child_path(folder, item.name);
        nlohmann::json entry = {{"name", item.name}, {"path", child}};
        if (item.entry.kind == EntryKind::folder) {
            entry["type"] = "folder";
            entry["url"] = share_page_url(token, child);
        } else {
            entry["type"] = "file";
            entry["size"] = item.entry.size;
            entry["modified"] = item.entry.modified;
            entry["download_url"] = download_url(token, child);
        }
        files.push_back(std::move(entry));
    }
    return json_response(200, {{"share", token}, {"path", folder}, {"files", files}});
}

}  // namespace

bool prefers_json(std::string_view accept) {
    double json_quality = 0;
    double html_quality = 0;
    while (!accept.empty()) {
        const auto comma = accept.find(',');
        std::string_view item = accept.substr(0, comma);
        accept = comma == accept.npos ? std::string_view() : accept.substr(comma + 1);
        double quality = 1;
        const auto semicolon = item.find(';');
        const std::string type = lower(trim_header_blanks(item.substr(0, semicolon)));
        if (semicolon != item.npos) {
            std::string_view params = item.substr(semicolon + 1);
            const auto q = params.find("q=");
            if (q != params.npos) {
                // In " q=0.5;v=1" the "q=" is at 1 and the next ";" at 6, so 6 - 1 - 2 = 3
                // characters are taken. Without a later ";" the count is huge and substr stops at
                // the end of the text.
                const std::string number(
                    trim_header_blanks(params.substr(q + 2, params.find(';', q) - q - 2)));
                try {
                    quality = std::stod(number);
                } catch (...) {
                    // A quality that isn't a number counts as 0, so a malformed header can't make
                    // the request fail.
                    quality = 0;
                }
            }
        }
        if (type == "application/json")
            json_quality = std::max(json_quality, quality);
        if (type == "text/html")
            html_quality = std::max(html_quality, quality);
    }
    return json_quality > 0 && json_quality > html_quality;
}

// Adding a token again replaces its folder. The map has no lock and handle reads it from the
// connection threads, so add every share before serving starts. The folder isn't opened until a
// request comes.
void ShareLinks::add(const std::string& token, const std::filesystem::path& folder) {
    folders_[token] = folder;
}

Response ShareLinks::handle(const Request& request) const {
    // /s/{token}, /s/{token}/ or /s/{token}/download
    std::string_view rest = std::string_view(request.path).substr(3);
    const auto slash = rest.find('/');
    // The path is split before decoding, so an encoded slash in the token can't act as a divider.
    // "/s/abc/download" gives the token "abc" and the action "download"; "/s/abc" has no slash
    // left and an empty action.
    const auto token = percent_decode(rest.substr(0, slash), false);
    const std::string_view action = slash == rest.npos ? "" : rest.substr(slash + 1);
    const bool download = action == "download";
    if (!token || (!download && !action.empty()))
        return not_found("No such page.");
    const auto share = folders_.find(*token);
    if (share == folders_.end())
        return not_found("This share link does not exist.");
    // Comes after the lookup, so an unknown share answers 404 to any method. The not-found page is
    // reused with its status changed.
    if (request.method != "GET" && request.method != "HEAD") {
        Response response = not_found("Use GET.");
        response.status = 405;
        response.headers.emplace_back("Allow", "GET, HEAD");
        return response;
    }

    try {
        const QueryParams params = parse_query(request.query);
        const std::string child = query_value(params, "path").value_or("");
        // Any refused segment ("..", "/", "\", ...) is simply not found inside the share.
        Segments segments;
        // Needs its own try: the refusal carries status 400, which the outer handler would pass on
        // instead of answering not found.
        try {
            segments = split_remote_path(child);
        } catch (const ApiError&) {
            return not_found("No such file in this share.");
        }
        // Opened anew for each request, so a folder that is missing now can turn up later without
        // a restart. O_DIRECTORY makes the open fail when the path is a file.
        const UniqueFd root(::open(share->second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.valid())
            return not_found("This share is not available.");

        if (download) {
            // Without a path there is no last segment to take, and back() on an empty list is
            // undefined.
            if (segments.empty())
                return not_found("No such file in this share.");
            // Copied before pop_back destroys the original. "a/b.txt" leaves the name "b.txt" and
            // the segments of its folder, "a".
            const std::string name = segments.back();
            segments.pop_back();
            const UniqueFd folder = open_folder(root.get(), segments, false);
            Response response;
            // The open file itself is handed over in the response; its content is not read into
            // the body here.
            response.file = open_file_for_reading(folder.get(), name, response.file_size);
            response.content_type = content_type_for(name);
            // The "filename*" form takes a percent-encoded UTF-8 name, so quotes and non-ASCII
            // letters can't break the header.
            response.headers.emplace_back("Content-Disposition",
                                          "attachment; filename*=UTF-8''" + percent_encode(name));
            // Tells browsers to keep to the declared type and not guess another from the content.
            response.headers.emplace_back("X-Content-Type-Options", "nosniff");
            return response;
        }

        const UniqueFd folder = open_folder(root.get(), segments, false);
        std::vector<NamedEntry> entries;
        for (auto& item : list_folder(folder.get())) {
            // Links and special files are not published.
            if (item.entry.kind == EntryKind::file || item.entry.kind == EntryKind::folder) {
                entries.push_back(std::move(item));
            }
        }
        // Folders come first, then names in byte order, so "Z.txt" stands before "a.txt".
        std::sort(entries.begin(), entries.end(), [](const NamedEntry& a, const NamedEntry& b) {
            const bool a_folder = a.entry.kind == EntryKind::folder;
            const bool b_folder = b.entry.kind == EntryKind::folder;
            return a_folder != b_folder ? a_folder : a.name < b.name;
        });
        const std::string folder_path = join_segments(segments);
        Response response = prefers_json(request.header("accept"))
                                ? listing_json(*token, folder_path, entries)
                                : listing_html(*token, folder_path, entries);
        // One URL answers in two formats, so a cache must keep them apart by the Accept header.
        response.headers.emplace_back("Vary", "Accept");
        return response;
    } catch (const ApiError& error) {
        // A missing file and a conflict on the way to it get the same page, which doesn't tell the
        // visitor which it was. Other errors go on to the caller.
        if (error.status() == 404 || error.status() == 409) {
            return not_found("No such file in this share.");
        }
        throw;
    }
}

}  // namespace vexmoor::storage_server
