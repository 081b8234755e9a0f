// Checks and splits the remote paths that clients send ("/"-joined names below a storage root).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::storage_server {

using Segments = std::vector<std::string>;

// Why a single name is refused, or the empty text when it is fine: empty, ".", "..", a "/",
// a "\", NUL or another control character, or longer than a file name may be.
std::string segment_problem(std::string_view name);

// Splits a remote path at "/"; the empty text is the root (no segments). Throws ApiError 400
// when any segment is refused, so "a//b", "/a", "a/", "../x" and "a\b" never reach the disk.
Segments split_remote_path(std::string_view path);

// "a/b" from segments, for messages.
std::string join_segments(const Segments& segments);

}  // namespace vexmoor::storage_server
