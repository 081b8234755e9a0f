// Query strings encoded as application/x-www-form-urlencoded (UTF-8).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// One name or value: letters, digits and "-._~" stay, a space becomes "+", every other byte of
// its UTF-8 form becomes %XX (upper-case hex). Invalid UTF-8 is sent as U+FFFD, as in JSON bodies.
std::string form_encode_component(std::string_view text);

// name=value pairs in the given order, joined by "&".
std::string form_encode(const FormFields& fields);

}  // namespace vexmoor
