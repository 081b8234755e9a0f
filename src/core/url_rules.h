// URL references as RFC 3986 reads them: parts, resolution against a base, percent and form
// coding. The one URL parser of the program: the storage address, the mount URL and the update
// links all go through it.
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

// The scheme in lower case; empty without one.
std::string url_scheme(std::string_view url);

// The host of the URL in lower case without port or user part (an IPv6 address without its
// brackets); empty without an authority.
std::string url_host(std::string_view url);

// The port as written after the host; empty when none is given.
std::string url_port(std::string_view url);

// https with a host: the only addresses the update check fetches or opens.
bool is_https_url(std::string_view url);

enum class BlankAs { percent, plus };

// Every byte except ASCII letters, digits and "-._~" as %XX (upper-case hex), "/" included; a
// blank as %20, or as "+" in a form field.
std::string percent_encode(std::string_view text, BlankAs blank = BlankAs::percent);

// One form-encoded component: "+" is a blank, %XX a byte; a broken escape stays as it is.
std::string form_decode(std::string_view text);

// The first value of a query parameter, form-decoded; no value when the name is absent.
std::optional<std::string> query_parameter(std::string_view query, std::string_view name);

// The non-empty parts of the URL's path, split at "/", as written.
std::vector<std::string> url_path_segments(std::string_view url);

}  // namespace vexmoor
