// The checked part of a remote tree as restore items; the version in force at a time.
#include <gtest/gtest.h>

#include "restore/restore_selection.h"

namespace vexmoor {
namespace {

using std::chrono::days;
using std::chrono::hours;

SelectionNode file(std::string path, CheckMark mark, std::optional<std::string> pin = {}) {
    return {std::move(path), false, mark, std::move(pin), {}};
}

SelectionNode folder(std::string path, CheckMark mark, std::vector<SelectionNode> children = {}) {
    return {std::move(path), true, mark, std::nullopt, std::move(children)};
}

TEST(RestoreItems, CheckedFoldersStayWholeUnlessAVersionIsChosenBelowThem) {
    constexpr auto on = CheckMark::checked;
    constexpr auto off = CheckMark::unchecked;
    constexpr auto some = CheckMark::partial;
    // A folder never opened, checked: the whole folder; an unchecked one: nothing.
    EXPECT_EQ(restore_items({folder("Docs", on), folder("Music", off)}),
              (std::vector<RestoreItem>{{"Docs", true, std::nullopt}}));
    // Partly checked: the checked children only, a checked sub-folder whole.
    EXPECT_EQ(restore_items({folder("Docs", some,
                                    {file("Docs/a.txt", on), file("Docs/b.txt", off),
                                     folder("Docs/old", on, {file("Docs/old/c.txt", on)})})}),
              (std::vector<RestoreItem>{{"Docs/a.txt", false, std::nullopt},
                                        {"Docs/old", true, std::nullopt}}));
    // A chosen version inside a checked folder: the folder's listed children stand in for it,
    // so the chosen version comes back once and the rest as of the time.
    EXPECT_EQ(restore_items({folder("Docs", on,
                                    {file("Docs/a.txt", on, "a__20240301-100000.txt"),
                                     folder("Docs/old", on), file("Docs/b.txt", on)})}),
              (std::vector<RestoreItem>{{"Docs/a.txt", false, "a__20240301-100000.txt"},
                                        {"Docs/old", true, std::nullopt},
                                        {"Docs/b.txt", false, std::nullopt}}));
    // An unchecked file with a chosen version is not restored at all.
    EXPECT_EQ(restore_items({folder("Docs", some, {file("Docs/a.txt", off, "a__x.txt")})}),
              (std::vector<RestoreItem>{}));
}

TEST(RestoreItems, FolderMarkFollowsItsChildren) {
    using M = CheckMark;
    EXPECT_EQ(folder_mark({}), M::unchecked);
    EXPECT_EQ(folder_mark({M::checked, M::checked}), M::checked);
    EXPECT_EQ(folder_mark({M::unchecked, M::unchecked}), M::unchecked);
    EXPECT_EQ(folder_mark({M::checked, M::unchecked}), M::partial);
    EXPECT_EQ(folder_mark({M::partial, M::checked}), M::partial);
}

TEST(VersionInForce, NewestStampAtOrBeforeTheTimeElseTheFirstVersion) {
    const LocalDateTime march{
        std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}.time_since_epoch()};
    const std::vector<VersionInfo> versions = {
        {"a__20240305-000000.txt", march + days(4), 3, std::nullopt},
        {"a.txt", std::nullopt, 1, std::nullopt},
        {"a__20240303-000000.txt", march + days(2), 2, std::nullopt},
    };
    EXPECT_EQ(version_in_force(versions, march), 1U);             // before any stamp
    EXPECT_EQ(version_in_force(versions, march + days(2)), 2U);   // exactly at a stamp
    EXPECT_EQ(version_in_force(versions, march + days(3)), 2U);   // between stamps
    EXPECT_EQ(version_in_force(versions, march + days(30)), 0U);  // after the newest
    // Without the plain name the oldest stamp is the first version.
    EXPECT_EQ(version_in_force({versions[0], versions[2]}, march - hours(1)), 1U);
    EXPECT_EQ(version_in_force({}, march), std::nullopt);
}

}  // namespace
}  // namespace vexmoor
