// Upload identifiers: seconds, a dash and a random version-4 UUID in 32 lower-case hex digits.
#include "engine/upload_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace vexmoor {
namespace {

// An identifier is checked by its form and by bracketing its seconds between two clock readings,
// and the random part by drawing it repeatedly and looking for repeats.
TEST(UploadId, HasSecondsAndAVersion4Uuid) {
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string id = new_upload_id();
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // The digits after the dash add up to 12+1+3+1+15 = 32. The fixed 4 is the UUID version, and
    // 8, 9, a or b carries the variant bits.
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9]+-[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}"));
    const auto dash = id.find('-');
    const long long seconds = std::stoll(id.substr(0, dash));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(UploadId, EveryCallMakesANewOne) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        seen.insert(random_uuid4_hex());
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace vexmoor
