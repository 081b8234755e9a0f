// The update manifest: a small JSON object that names the newest build, and its download URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "update/update_info.h"

namespace vexmoor {

// The absolute download URL for a manifest value: a URL or "/", "?", "#" reference is resolved
// against the source; a bare name next to a share link becomes that share's download link of
// the name beside the source file. An empty value gives the source itself.
std::string resolve_update_download_url(std::string_view source_url, std::string_view value);

// The build a parsed manifest describes, or no value. Only https download URLs count: a build
// offered at any other address is treated as not described.
std::optional<UpdateInfo> manifest_to_update_info(const nlohmann::json& data,
                                                  std::string_view source_url);

// Skips byte-order marks and white space before the JSON; never fails.
std::optional<UpdateInfo> parse_update_manifest(std::string_view text, std::string_view source_url);

// The file name for a download URL: the last non-empty part of its path, or of the "path" of a
// share download link; empty when there is none.
std::string download_file_name(std::string_view download_url);

}  // namespace vexmoor
