// Addresses in the storage's WebDAV folder: a remote path as a URL and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

// The path of the WebDAV folder below the storage's base URL.
inline constexpr std::string_view DAV_MOUNT_PATH = "/dav/";

// "%41" -> "A"; no value for a broken escape ("%4", "%zz"). Pure.
std::optional<std::string> percent_decoded(std::string_view text);

// {storage}/dav/{segments, each percent-encoded}, with a trailing "/" for a folder. Pure.
std::string dav_url(std::string_view storage_url, std::string_view remote_path, bool folder);

}  // namespace vexmoor
