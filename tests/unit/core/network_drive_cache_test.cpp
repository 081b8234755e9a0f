// The shared network drive inventory cache: kept five seconds, never when empty or when the
// clock reads earlier than the time it was stored at.
#include "core/network_drive_cache.h"

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

TEST(NetworkDriveCache, KeepsAnInventoryFiveSecondsOfMonotonicTime) {
    NetworkDriveCache cache;
    int fetches = 0;
    NetworkDriveInventory answer;
    const auto fetch = [&] {
        ++fetches;
        return answer;
    };
    cache.get(100.0, fetch);
    cache.get(100.1, fetch);
    EXPECT_EQ(fetches, 2) << "an empty inventory is asked for again";

    answer = {{"Z", "\\\\storage\\dav"}};
    EXPECT_EQ(cache.get(200.0, fetch).size(), 1U);
    answer.clear();
    EXPECT_EQ(cache.get(204.9, fetch).size(), 1U);
    EXPECT_EQ(fetches, 3);
    EXPECT_TRUE(cache.get(205.0, fetch).empty()) << "five seconds old is too old";
    EXPECT_EQ(fetches, 4);
}

TEST(NetworkDriveCache, ATimeBeforeTheStoredOneAsksAgain) {
    // The window's clock and the live scan's may differ: an age below zero is no age at all.
    NetworkDriveCache cache;
    int fetches = 0;
    const auto fetch = [&] {
        ++fetches;
        return NetworkDriveInventory{{"Z", "\\\\storage\\dav"}};
    };
    cache.get(1000.0, fetch);
    cache.get(3.0, fetch);
    EXPECT_EQ(fetches, 2);
}

}  // namespace
}  // namespace vexmoor
