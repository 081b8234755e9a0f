// The share page: build files and the manifest link found in the HTML a share link answers with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/update_info.h"

namespace vexmoor {

// Characters of the page looked at after a file name for its Download link.
inline constexpr std::size_t UPDATE_SCAN_WINDOW = 1800;

// HTML character references (&amp; &#38; &#x26; and the common named ones) decoded.
std::string decode_html_references(std::string_view text);

// The newest Vexmoor-Drive-{version}-x64.exe or .zip listed with a Download link; the zip wins
// over the exe of the same version. Only https download links count.
std::optional<UpdateInfo> find_latest_drive_update(std::string_view page_html,
                                                   std::string_view base_url);

// The link of a Vexmoor-Drive-latest.json or latest.json listed on the page; https only.
std::optional<std::string> find_drive_update_manifest_url(std::string_view page_html,
                                                          std::string_view base_url);

}  // namespace vexmoor
