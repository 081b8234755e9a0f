// Small text rules: time stamps, URL and name cleaning, one-line error texts, byte counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// Current local time as YYYY-MM-DD HH:MM:SS.
std::string now_text();

// Trimmed, DEFAULT_STORAGE_URL when empty, every trailing "/" removed.
std::string normalize_url(std::string_view value);

// One file or folder name cleaned for the storage; the fallback is returned unchanged.
std::string safe_segment(std::string_view value, std::string_view fallback = "item");

// A bounded one-line error text: HTML tags stripped, white space collapsed, cut with "...".
std::string compact_error_text(std::string_view value, std::size_t limit = 220);

// B, KB, MB, GB, TB in steps of 1024, one decimal above bytes.
std::string format_bytes(std::int64_t value);

// Trims ASCII and Unicode white space at both ends.
std::string trim_text(std::string_view value);

// The lines of a text, split at "\n" (a "\r" before it stays on the line); a last line without
// "\n" counts, a final "\n" starts no empty line. The views point into `text`.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace vexmoor
