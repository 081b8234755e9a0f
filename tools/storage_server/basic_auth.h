// HTTP Basic authentication: the credentials of an Authorization header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::storage_server {

struct BasicCredentials {
    std::string user;
    std::string password;
};

// The user name and password of an "Authorization: Basic {base64(user:password)}" value; no value
// when the header is empty, names another scheme, or is not valid Base64 with a ":" inside.
std::optional<BasicCredentials> parse_basic_authorization(std::string_view header);

}  // namespace vexmoor::storage_server
