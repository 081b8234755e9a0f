// The WebDAV mount URL and the network drive inventory from `net use`.
#include "core/network_drives.h"

#include <vector>

#include "core/ascii_text.h"
#include "core/case_fold.h"
#include "core/console_command.h"
#include "core/constants.h"
#include "core/path_rules.h"
#include "core/text_rules.h"
#include "core/url_rules.h"
#include "core/utf8_text.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

std::string slashes_to_backslashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '/')
            c = '\\';
    }
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The tokens are views into `line` and are valid only as long as its text is. The step size comes
// from white_space_at, so that a blank can be longer than one byte.
std::vector<std::string_view> split_white_space(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t token_begin = std::string_view::npos;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t size = 1;
        const bool blank = white_space_at(line, pos, &size);
        if (blank && token_begin != std::string_view::npos) {
            tokens.push_back(line.substr(token_begin, pos - token_begin));
            token_begin = std::string_view::npos;
        } else if (!blank && token_begin == std::string_view::npos) {
            token_begin = pos;
        }
        pos += size;
    }
    // The last token has no blank after it to close it.
    if (token_begin != std::string_view::npos)
        tokens.push_back(line.substr(token_begin));
    return tokens;
}

bool drive_letter_token(std::string_view token) {
    if (token.size() != 2 || token[1] != ':')
        return false;
    const char c = token[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The storage address is fixed when the program is built: worked out once, not per path.
const std::string& storage_host_folded() {
    static const std::string host = case_fold(url_host(webdav_mount_url(DEFAULT_STORAGE_URL)));
    return host;
}

}  // namespace

std::string webdav_mount_url(std::string_view storage_url) {
    return normalize_url(storage_url) + std::string(WEBDAV_MOUNT_PATH) + "/";
}

bool provider_matches_webdav_url(std::string_view provider, std::string_view mount_url) {
    const std::string host = case_fold(url_host(mount_url));
    const std::string url_path = parse_url_reference(mount_url).path;
    std::string_view path = url_path;
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::string folded_path = case_fold(slashes_to_backslashes(path));
    const std::string normalized = case_fold(slashes_to_backslashes(provider));

    if (host.empty() || !contains(normalized, host))
        return false;
    if (folded_path.empty())
        return true;
    const std::string tail = "\\" + folded_path;
    const bool ends_with_path =
        normalized.size() >= tail.size() &&
        normalized.compare(normalized.size() - tail.size(), tail.size(), tail) == 0;
    return ends_with_path || contains(normalized, tail + "\\");
}

bool provider_matches_webdav_url(std::string_view provider) {
    return provider_matches_webdav_url(provider, webdav_mount_url(DEFAULT_STORAGE_URL));
}

// A line such as `OK z: \\host\dav` gives the entry Z with `\\host\dav`. The letter is searched
// for, so the status column may be blank. If a letter occurs on two lines, the later one replaces
// the earlier.
NetworkDriveInventory parse_net_use_output(std::string_view output) {
    NetworkDriveInventory inventory;
    for (const std::string_view line : text_lines(output)) {
        const std::vector<std::string_view> tokens = split_white_space(line);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            if (!drive_letter_token(tokens[i]))
                continue;
            // Only the first letter token of a line counts; with nothing after it there is
            // no remote name.
            if (i + 1 < tokens.size() && tokens[i + 1].substr(0, 2) == "\\\\") {
                inventory[std::string(1, ascii_upper(tokens[i][0]))] = std::string(tokens[i + 1]);
            }
            break;
        }
    }
    return inventory;
}

NetworkDriveInventory windows_network_drive_mappings() {
    if (!current_platform().is_windows())
        return {};
    try {
        const ConsoleResult result =
            run_console_command({"net", "use"}, true, NETWORK_MAPPING_TIMEOUT_SECONDS);
        // A non-zero exit code raises nothing, so it has to be tested here before the output is
        // parsed.
        if (result.exit_code != 0)
            return {};
        return parse_net_use_output(result.stdout_text);
    } catch (...) {
        // Not started, timed out or anything else: no inventory, never a failure.
        return {};
    }
}

bool is_vexmoor_storage_path(std::string_view path,
                             const std::optional<NetworkDriveInventory>& mappings) {
    if (!current_platform().is_windows())
        return false;
    const std::string raw = trim_text(path);
    if (raw.empty())
        return false;

    const std::string folded = case_fold(slashes_to_backslashes(raw));
    const std::string& host = storage_host_folded();
    // The host name alone isn't enough: the path must also hold `@ssl` or `\dav`. A match here
    // needs no inventory, so `net use` isn't run.
    if (!host.empty() && contains(folded, host) &&
        (contains(folded, "@ssl") || contains(folded, "\\dav"))) {
        return true;
    }

    const std::string drive = path_drive_part(raw);
    // A path whose drive part has no colon in second place can't be in the inventory, so it ends
    // here before any fetch.
    if (drive.size() < 2 || drive[1] != ':')
        return false;

    // An inventory given by the caller is used as it is, even when empty.
    NetworkDriveInventory fetched;
    // Each call that gets this far without an inventory runs `net use` and may wait for its
    // time-out, so pass one in when testing many paths.
    if (!mappings.has_value())
        fetched = windows_network_drive_mappings();
    const NetworkDriveInventory& inventory = mappings.has_value() ? *mappings : fetched;
    // The parser stores upper-case letters as keys, so `z:` has to be looked up as Z.
    const auto found = inventory.find(std::string(1, ascii_upper(drive[0])));
    if (found == inventory.end() || found->second.empty())
        return false;
    return provider_matches_webdav_url(found->second);
}

}  // namespace vexmoor
