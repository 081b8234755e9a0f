// Remote paths taken apart into segments and joined again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restore/remote_path_parts.h"

namespace vexmoor {
namespace {

// Pins how a remote path is cut at its slashes and joined again, with empty pieces leaving no
// trace: "a//b/c" gives three segments, while spaces inside a piece are kept.
TEST(RemotePathParts, SegmentsSkipEmptyPieces) {
    const struct {
        std::string path;
        std::vector<std::string> segments;
    } cases[] = {
        {"", {}},
        {"/", {}},
        {"a", {"a"}},
        {"/dav/Backups/", {"dav", "Backups"}},
        {"a//b/c", {"a", "b", "c"}},
        {" a /b", {" a ", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_segments(c.path), c.segments) << c.path;
    }
}

TEST(RemotePathParts, JoinLeavesOutAnEmptySide) {
    EXPECT_EQ(joined_remote_path("Backups/PC", "Docs"), "Backups/PC/Docs");
    // A slash put in regardless would make this "/Docs".
    EXPECT_EQ(joined_remote_path("", "Docs"), "Docs");
    EXPECT_EQ(joined_remote_path("Backups/PC", ""), "Backups/PC");
    EXPECT_EQ(joined_remote_path("", ""), "");
}

}  // namespace
}  // namespace vexmoor
