// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

std::string base64_encode(const std::vector<std::uint8_t>& bytes);

// Characters outside the alphabet are passed over; a wrong length or a missing closing "="
// gives no value.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vexmoor
