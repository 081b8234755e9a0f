// Tests of remote path joining.
#include "core/remote_path.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

// Parts are split at both kinds of slash, and empty or "." segments are dropped. A segment of only
// dots or blanks, ".." included, becomes "item", so the result can't climb out of its root. In
// "a\b:c" the backslash splits and the colon turns into "_", giving "a/b_c".
TEST(RemoteJoin, JoinsCleanedSegments) {
    const struct {
        std::initializer_list<std::string_view> parts;
        const char* expected;
    } cases[] = {
        {{"Backups", "PC Backup"}, "Backups/PC Backup"},
        {{"Backups/", "PC"}, "Backups/PC"},
        {{"/Backups//Sub/./x", "PC"}, "Backups/Sub/x/PC"},
        {{"", "x"}, "x"},
        {{"a\\b:c"}, "a/b_c"},
        {{}, ""},
        {{"", ""}, ""},
        {{"/", "\\", "./."}, ""},
        {{".."}, "item"},
        {{"a/ /b"}, "a/item/b"},
        {{"x/.../y"}, "x/item/y"},
        {{"Backups", "DESK-01 Backup", "Docs", "sub dir/file?.txt"},
         "Backups/DESK-01 Backup/Docs/sub dir/file_.txt"},
        {{" Backups ", "Ann's PC. "}, "Backups/Ann's PC"},
    };
    for (const auto& c : cases) {
        const std::string joined = remote_join(c.parts);
        EXPECT_EQ(joined, c.expected);
        // front() and back() must not be called on an empty string, and several rows expect one.
        if (!joined.empty()) {
            EXPECT_NE(joined.front(), '/');
            EXPECT_NE(joined.back(), '/');
            EXPECT_EQ(joined.find("//"), std::string::npos);
        }
    }
}

TEST(RemoteJoin, TakesAnyTextLikeParts) {
    const std::string root = "Backups";
    const char* device = "PC";
    // A std::string, a C string and a string_view can be mixed in one call.
    EXPECT_EQ(remote_join(root, device, std::string_view("Docs")), "Backups/PC/Docs");
    EXPECT_EQ(remote_join(), "");
}

}  // namespace
}  // namespace vexmoor
