// Rules of the storage drive that need no system: letters, names, keys, answers read from text.
#include "drive/drive_rules.h"

#include <algorithm>
#include <set>

#include "core/ascii_text.h"
#include "core/case_fold.h"
#include "core/text_rules.h"
#include "core/url_rules.h"

namespace vexmoor {
namespace {

// Turns command output, paths and mount URLs into names and keys that can be compared or handed to
// the system. The functions share no state; StorageDrive runs the commands and probes and passes
// their answers in. One URL split feeds both the registry names and the redirector's network name,
// so the two agree on scheme, host and path. Input that names no host or no drive letter gives an
// empty result instead of an error.
bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

struct UrlPieces {
    std::string scheme;
    std::string host;
    std::string port;
    std::vector<std::string> segments;
};

UrlPieces split_url(std::string_view url) {
    return {url_scheme(url), url_host(url), url_port(url), url_path_segments(url)};
}

}  // namespace

// The first letter left of the arrow becomes the key and the trimmed text right of it the folder,
// so "z:\: => C:\Data" is stored as Z with C:\Data. A later line for the same letter replaces the
// earlier one.
SubstTable parse_subst_output(std::string_view output) {
    SubstTable table;
    for (const std::string_view line : text_lines(output)) {
        const std::size_t arrow = line.find("=>");
        if (arrow == std::string_view::npos)
            continue;
        const std::string left = trim_text(line.substr(0, arrow));
        if (left.empty() || !is_letter(left.front()))
            continue;  // not a drive line
        table[std::string(1, ascii_upper(left.front()))] = trim_text(line.substr(arrow + 2));
    }
    return table;
}

// Splits the path into a root and a rest, then rebuilds it from its parts, which also drops
// doubled and trailing separators. With the working folder C:\Work, "c:Data/../Logs" gets the root
// "c:" and the rest "\Work\Data/../Logs", and ends as "c:\work\logs". It works on the text alone,
// so the folder need not exist.
std::string normalized_windows_path(std::string_view path, std::string_view working_folder) {
    const auto has_drive = [](std::string_view p) {
        return p.size() >= 2 && is_letter(p[0]) && p[1] == ':';
    };
    const auto is_unc = [](std::string_view p) {
        return p.size() >= 2 && is_separator(p[0]) && is_separator(p[1]);
    };
    // The root ("C:", or "\\server\share") and the rest.
    std::string root;
    std::string rest;
    std::string_view base = working_folder;
    // The UNC test has to come before the branch for one leading separator, which "\\server\share"
    // would match as well.
    if (is_unc(path)) {
        root = "";
        rest = std::string(path);
    } else if (has_drive(path)) {
        root = std::string(path.substr(0, 2));
        std::string_view tail = path.substr(2);
        if (tail.empty() || !is_separator(tail.front())) {
            // Drive-relative ("C:Data"): against the working folder when it is on that drive.
            if (has_drive(base) && ascii_lower(base[0]) == ascii_lower(path[0])) {
                rest = std::string(base.substr(2)) + "\\" + std::string(tail);
            } else {
                rest = "\\" + std::string(tail);
            }
        } else {
            rest = std::string(tail);
        }
    } else if (!path.empty() && is_separator(path.front())) {
        root = has_drive(base) ? std::string(base.substr(0, 2)) : std::string();
        rest = std::string(path);
    } else {
        // A plain relative path is joined to the base and sent through once more. By then it
        // starts with a drive or a UNC root, so the second pass takes an earlier branch and the
        // recursion stops there.
        const std::string absolute_base =
            has_drive(base) || is_unc(base) ? std::string(base) : "C:\\" + std::string(base);
        return normalized_windows_path(absolute_base + "\\" + std::string(path), "C:\\");
    }

    std::vector<std::string> parts;
    std::size_t unc_parts = 0;
    if (root.empty() && is_unc(rest)) {
        unc_parts = 2;  // server and share stay, ".." can't climb above them
    }
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = pos;
        while (end < rest.size() && !is_separator(rest[end]))
            ++end;
        const std::string part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." with nothing left to remove is dropped, so "C:\..\A" ends as "c:\a".
            if (parts.size() > unc_parts)
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string joined = root.empty() && unc_parts > 0 ? "\\\\" : root + "\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            joined += '\\';
        joined += parts[i];
    }
    return case_fold(joined);
}

std::string legacy_drive_folder(std::string_view profile_folder) {
    std::string folder(profile_folder);
    if (!folder.empty() && !is_separator(folder.back()))
        folder += '\\';
    return folder + std::string(LEGACY_DRIVE_FOLDER_NAME);
}

// The backslashes of the network path become "#", so the segments "a" and "b" on an https host
// give ##host@SSL#a#b and ##host@SSL#DavWWWRoot#a#b. Both forms are returned because the share may
// be known with or without the DavWWWRoot part.
std::vector<std::string> webdav_mountpoint_registry_names(std::string_view mount_url) {
    const UrlPieces url = split_url(mount_url);
    if (url.host.empty())
        return {};
    std::string prefix = "##" + url.host;
    if (url.scheme == "https")
        prefix += "@SSL";
    std::vector<std::string> names;
    if (!url.segments.empty()) {
        std::string joined;
        for (const auto& segment : url.segments)
            joined += (joined.empty() ? "" : "#") + segment;
        names = {prefix + "#" + joined, prefix + "#DavWWWRoot#" + joined};
    } else {
        names = {prefix, prefix + "#DavWWWRoot"};
    }
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The letter goes into the key as it stands, so it must be bare and upper-case, as drive_letter_of
// gives it, without the colon.
std::string drive_icon_label_key(std::string_view letter) {
    return std::string(EXPLORER_KEY) + "\\DriveIcons\\" + std::string(letter) + "\\DefaultLabel";
}

std::string mountpoint_label_key(std::string_view mountpoint_name) {
    return std::string(EXPLORER_KEY) + "\\MountPoints2\\" + std::string(mountpoint_name);
}

// The three sources complement each other: a network drive that is disconnected may show no root
// folder, yet its letter is still taken. With Z in the subst table and roots on A and C, the
// result starts B, D, E and ends with X.
std::vector<std::string> free_drive_letters(
    const SubstTable& subst, const NetworkDriveInventory& inventory,
    const std::function<bool(const std::string&)>& root_exists) {
    std::set<std::string> used;
    for (const auto& entry : subst)
        used.insert(entry.first);
    for (const auto& entry : inventory)
        used.insert(entry.first);
    std::vector<std::string> letters;
    for (const char c : PREFERRED_DRIVE_LETTERS) {
        const std::string letter(1, c);
        // The root is looked up only for letters that neither table holds, which spares a system
        // call on drives already known to be in use.
        if (used.count(letter) == 0 && !root_exists(letter))
            letters.push_back(letter);
    }
    return letters;
}

// The status alone never proves support: a 200 without PROPFIND or a DAV header stays undecided. A
// 405 counts as not supported even when its Allow header lists PROPFIND.
WebDavSupport classify_webdav_probe(long status, std::string_view allow, std::string_view dav) {
    const bool answered = status == 200 || status == 204 || status == 401 || status == 403;
    if (answered && (contains_ignoring_ascii_case(allow, "propfind") || !dav.empty()))
        return WebDavSupport::supported;
    if (status == 404 || status == 405 || status == 501)
        return WebDavSupport::not_supported;
    return WebDavSupport::undecided;
}

std::string webdav_remote_name(std::string_view mount_url) {
    const UrlPieces url = split_url(mount_url);
    if (url.host.empty())
        return {};
    std::string name = "\\\\" + url.host;
    const bool secure = url.scheme == "https";
    if (secure)
        name += "@SSL";
    // A port is written only when it differs from the scheme's own: https with 443 gives
    // \\host@SSL, while http with 8080 gives \\host@8080.
    const bool default_port =
        url.port.empty() || (secure && url.port == "443") || (!secure && url.port == "80");
    if (!default_port)
        name += "@" + url.port;
    // A network path needs a share after the server. DavWWWRoot is the redirector's name for the
    // server's root and stands in when the URL has no path.
    if (url.segments.empty()) {
        name += "\\DavWWWRoot";
    }
    for (const auto& segment : url.segments)
        name += "\\" + segment;
    return name;
}

// Only the first two characters are tested: "z:\Data" gives Z, while "Zed" and "1:" give the empty
// text.
std::string drive_letter_of(std::string_view text) {
    if (text.empty() || !is_letter(text.front()))
        return {};
    if (text.size() > 1 && text[1] != ':')
        return {};
    return std::string(1, ascii_upper(text.front()));
}

}  // namespace vexmoor
