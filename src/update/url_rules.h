// URL references as RFC 3986 reads them: parts, resolution against a base, percent and form coding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

// The five parts of a URL reference; an absent part differs from an empty one ("a?" has an
// empty query, "a" none).
struct UrlReference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Splits by the generic syntax; never fails (every text is some reference).
UrlReference parse_url_reference(std::string_view text);
std::string recompose_url(const UrlReference& url);

// Whether the text starts with a scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool starts_with_url_scheme(std::string_view text);

// The reference resolved against the base by the strict rules of RFC 3986 (section 5.2).
std::string resolve_url(std::string_view base, std::string_view reference);

// The host of the URL in lower case without port or user part; empty without an authority.
std::string url_host(std::string_view url);

// https with a host: the only addresses the update check fetches or opens.
bool is_https_url(std::string_view url);

// Every byte except ASCII letters, digits and "-._~" as %XX (upper-case hex); "/" included.
std::string percent_encode_all(std::string_view text);

// One form-encoded component: "+" is a blank, %XX a byte; a broken escape stays as it is.
std::string form_decode(std::string_view text);

// The first value of a query parameter, form-decoded; no value when the name is absent.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);

// The non-empty parts of the URL's path, split at "/", as written.
std::vector<std::string> url_path_segments(std::string_view url);

}  // namespace vexmoor
