// The live snapshot: equal for the same files and facts in any order, different for any change.
#include "core/live_snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

// Builds snapshots from pairs of path and facts and compares them, so that equality rests on the
// final contents and not on insertion order. The helper inserts every pair and calls seal() once,
// after the last insertion. Every non-empty snapshot compared here comes from it.
LiveSnapshot recorded(std::initializer_list<std::pair<std::string, LiveSnapshot::Facts>> files) {
    LiveSnapshot snapshot;
    for (const auto& [path, facts] : files) {
        snapshot.insert_or_assign(path, facts);
    }
    snapshot.seal();
    return snapshot;
}

TEST(LiveSnapshot, EqualOnlyForTheSameFilesWithTheSameFacts) {
    const LiveSnapshot base = recorded({{"/d/a.txt", {100, 5}}, {"/d/b.txt", {200, 6}}});
    EXPECT_EQ(recorded({{"/d/b.txt", {200, 6}}, {"/d/a.txt", {100, 5}}}), base);
    // A path recorded again counts once, with what was recorded last.
    EXPECT_EQ(recorded({{"/d/a.txt", {1, 1}}, {"/d/b.txt", {200, 6}}, {"/d/a.txt", {100, 5}}}),
              base);
    EXPECT_EQ(base.size(), 2U);

    // Each row changes base in one way, such as 101 for 100. The swapped row keeps the same paths
    // and the same facts, so only a comparison that ties facts to their path can tell it apart.
    const struct {
        const char* what;
        LiveSnapshot other;
    } changes[] = {
        {"a new time", recorded({{"/d/a.txt", {101, 5}}, {"/d/b.txt", {200, 6}}})},
        {"a new size", recorded({{"/d/a.txt", {100, 4}}, {"/d/b.txt", {200, 6}}})},
        {"a renamed file", recorded({{"/d/A.txt", {100, 5}}, {"/d/b.txt", {200, 6}}})},
        {"a file more",
         recorded({{"/d/a.txt", {100, 5}}, {"/d/b.txt", {200, 6}}, {"/d/c", {0, 0}}})},
        {"a file less", recorded({{"/d/a.txt", {100, 5}}})},
        {"facts swapped between files", recorded({{"/d/a.txt", {200, 6}}, {"/d/b.txt", {100, 5}}})},
    };
    for (const auto& change : changes) {
        EXPECT_NE(change.other, base) << change.what;
    }
    EXPECT_TRUE(LiveSnapshot{}.empty());
    // A default snapshot has not been sealed, yet must still compare as different.
    EXPECT_NE(LiveSnapshot{}, base);
}

}  // namespace
}  // namespace vexmoor
