// Version texts as four whole numbers, and which of two versions is newer.
#pragma once

#include <array>
#include <compare>
#include <string>
#include <string_view>

#include "core/build_settings.h"

namespace vexmoor {

inline constexpr std::string_view APP_VERSION = build_settings::VERSION;

// One whole number of any length, kept as its decimal digits without leading zeros ("0" for
// zero), so that a published "1.20000000000000000000001" compares right instead of overflowing.
class VersionNumber {
  public:
    VersionNumber() = default;
    explicit VersionNumber(std::string_view digits);
    [[nodiscard]] const std::string& digits() const { return digits_; }
    std::strong_ordering operator<=>(const VersionNumber& other) const;
    bool operator==(const VersionNumber& other) const = default;

  private:
    std::string digits_ = "0";
};

using VersionTuple = std::array<VersionNumber, 4>;

// Every run of decimal digits, in order, padded with zeros to four and cut to four:
// "1.1.34" -> (1, 1, 34, 0); "1.1.34-beta2" -> (1, 1, 34, 2); "" -> (0, 0, 0, 0).
VersionTuple version_tuple(std::string_view text);

// The candidate's tuple is greater than the current one's, element by element from the left.
bool is_newer_version(std::string_view candidate, std::string_view current = APP_VERSION);

}  // namespace vexmoor
