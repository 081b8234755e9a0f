// The WebDAV mount URL and the network drive inventory from `net use`.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

// Upper-case drive letter -> remote name of a mapped network drive.
using NetworkDriveInventory = std::map<std::string, std::string>;

// The storage's WebDAV folder: normalize_url(storage_url) + "/dav/" (an empty address means
// DEFAULT_STORAGE_URL, as normalize_url reads it).
std::string webdav_mount_url(std::string_view storage_url);

// Whether a remote name from `net use` points at the storage's WebDAV folder (by default the
// one of DEFAULT_STORAGE_URL).
bool provider_matches_webdav_url(std::string_view provider, std::string_view mount_url);
bool provider_matches_webdav_url(std::string_view provider);

// Pure parser of the text that `net use` prints.
NetworkDriveInventory parse_net_use_output(std::string_view output);

// Runs `net use` on Windows (2 s time-out); empty elsewhere and on any failure.
NetworkDriveInventory windows_network_drive_mappings();

// Whether a local path lies on the mapped storage drive. With no inventory given, a fresh one is
// fetched; an empty inventory given by the caller is used as it is.
bool is_vexmoor_storage_path(std::string_view path,
                             const std::optional<NetworkDriveInventory>& mappings = std::nullopt);

}  // namespace vexmoor
