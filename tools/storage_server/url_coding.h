// Percent-decoding of request targets and form-encoded queries, and percent-encoding for links.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor::storage_server {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Decodes %XX escapes (and "+" as a blank when `plus_is_space`); no value for a broken escape.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// Splits a form-encoded query ("a=1&b=x+y"); throws ApiError 400 for a broken escape.
QueryParams parse_query(std::string_view query);

// The first value of a query parameter, when present.
std::optional<std::string> query_value(const QueryParams& params, std::string_view name);

// Encodes every byte except ASCII letters, digits, "-", ".", "_" and "~" ("/" included).
std::string percent_encode(std::string_view text);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string html_escape(std::string_view text);

}  // namespace vexmoor::storage_server
