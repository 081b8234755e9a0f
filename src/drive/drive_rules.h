// Rules of the storage drive that need no system: letters, names, keys, answers read from text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/network_drives.h"

namespace vexmoor {

inline constexpr std::string_view DRIVE_LABEL = "Vexmoor";
// A to X, then Z: Y is never used.
inline constexpr std::string_view PREFERRED_DRIVE_LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXZ";
inline constexpr std::string_view LEGACY_DRIVE_FOLDER_NAME = "Vexmoor Drive";

// Every console command of the drive flows ends by these limits; a hung service then costs a
// step, not the program.
inline constexpr double DRIVE_COMMAND_TIMEOUT_SECONDS = 30.0;
inline constexpr double DRIVE_LISTING_TIMEOUT_SECONDS = 10.0;
inline constexpr double DRIVE_MAPPING_TIMEOUT_SECONDS = 60.0;
inline constexpr int DRIVE_VERIFY_ATTEMPTS = 5;
inline constexpr int DRIVE_VERIFY_PAUSE_MS = 400;

inline constexpr std::string_view EXPLORER_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
inline constexpr std::string_view LINKED_CONNECTIONS_KEY =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr std::string_view LINKED_CONNECTIONS_VALUE = "EnableLinkedConnections";

// Upper-case drive letter -> folder of a `subst` mapping.
using SubstTable = std::map<std::string, std::string>;

// Lines such as "Z:\: => C:\Data" of what `subst` prints; lines that do not start with a
// letter are passed over.
SubstTable parse_subst_output(std::string_view output);

// A Windows path made absolute against `working_folder` (itself absolute), "." and ".." parts
// resolved, "/" turned into "\" and letter case folded: the text two ways of writing one folder
// share.
std::string normalized_windows_path(std::string_view path, std::string_view working_folder);

// The folder the old versions mapped with `subst`: "{profile}\Vexmoor Drive".
std::string legacy_drive_folder(std::string_view profile_folder);

// The names Explorer keeps per-share settings under for this mount URL, e.g. ##host@SSL#dav and
// ##host@SSL#DavWWWRoot#dav; empty without a host.
std::vector<std::string> webdav_mountpoint_registry_names(std::string_view mount_url);

// Registry keys (under the current user) that carry the label.
std::string drive_icon_label_key(std::string_view letter);
std::string mountpoint_label_key(std::string_view mountpoint_name);

// The letters of PREFERRED_DRIVE_LETTERS, in order, that no `subst` mapping, no network drive
// and no existing root folder takes.
std::vector<std::string> free_drive_letters(
    const SubstTable& subst, const NetworkDriveInventory& inventory,
    const std::function<bool(const std::string&)>& root_exists);

enum class WebDavSupport { supported, not_supported, undecided };

// The answer to OPTIONS on the mount URL: a WebDAV reply (PROPFIND allowed or a DAV header) on
// 200, 204, 401 or 403 is supported; 404, 405 and 501 are not; anything else is undecided.
WebDavSupport classify_webdav_probe(long status, std::string_view allow, std::string_view dav);

// The network folder a mount URL names for the WebDAV redirector: https://host:8443/dav/ is
// \\host@SSL@8443\dav. Empty without a host.
std::string webdav_remote_name(std::string_view mount_url);

// The single upper-case letter of "z", "Z:" or "Z:\"; empty when the text starts otherwise.
std::string drive_letter_of(std::string_view text);

}  // namespace vexmoor
