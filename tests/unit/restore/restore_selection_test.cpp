// The checked part of a remote tree as restore selections.
#include <gtest/gtest.h>

#include "restore/restore_selection.h"

namespace vexmoor {

// Found by argument lookup from inside the standard library's comparisons.
bool operator==(const RestoreSelection& a, const RestoreSelection& b) {
    // Both fields count, so a selection with a chosen version differs from one for the same path
    // with std::nullopt.
    return a.remote_rel == b.remote_rel && a.version == b.version;
}

namespace {

constexpr auto on = CheckMark::checked;
constexpr auto off = CheckMark::unchecked;
constexpr auto some = CheckMark::partial;

// The braces fill SelectionNode by position, so a change to its member order has to be repeated
// here and in folder(). Leaving out the pin gives std::nullopt, which the expected selections
// carry over as "no version chosen".
SelectionNode file(std::string path, CheckMark mark, std::optional<std::string> pin = {}) {
    return {std::move(path), false, mark, std::move(pin), {}};
}

// A folder node carries no version of its own. With no children given it stands for a folder whose
// content was not listed, which can only be taken or left as a whole.
SelectionNode folder(std::string path, CheckMark mark, std::vector<SelectionNode> children = {}) {
    return {std::move(path), true, mark, std::nullopt, std::move(children)};
}

TEST(RestoreSelections, CheckedFoldersStayWholeUnlessAVersionIsChosenBelowThem) {
    struct Case {
        const char* what;
        std::vector<SelectionNode> tree;
        std::vector<RestoreSelection> expected;
    };
    // The expected lists are compared as vectors, so they also fix the order: selections come out
    // in tree order, with a split folder's children in the place where the folder stood. In the
    // two-level case "Docs" and "Docs/old" are both split, yet "Docs/new" holds no chosen version
    // and stays one entry.
    const std::vector<Case> cases = {
        {"a folder never opened, checked: the whole folder; an unchecked one: nothing",
         {folder("Docs", on), folder("Music", off)},
         {{"Docs", std::nullopt}}},
        {"partly checked: the checked children, a checked sub-folder whole",
         {folder("Docs", some,
                 {file("Docs/a.txt", on), file("Docs/b.txt", off),
                  folder("Docs/old", on, {file("Docs/old/c.txt", on)})})},
         {{"Docs/a.txt", std::nullopt}, {"Docs/old", std::nullopt}}},
        {"a chosen version inside a checked folder: its listed children stand in for it",
         {folder("Docs", on,
                 {file("Docs/a.txt", on, "a__20240301-100000.txt"), folder("Docs/old", on),
                  file("Docs/b.txt", on)})},
         {{"Docs/a.txt", "a__20240301-100000.txt"},
          {"Docs/old", std::nullopt},
          {"Docs/b.txt", std::nullopt}}},
        {"a chosen version two levels down splits both folders",
         {folder("Docs", on,
                 {folder("Docs/old", on, {file("Docs/old/c.txt", on, "c__x.txt")}),
                  folder("Docs/new", on)})},
         {{"Docs/old/c.txt", "c__x.txt"}, {"Docs/new", std::nullopt}}},
        {"an unchecked file with a chosen version comes back not at all",
         {folder("Docs", some, {file("Docs/a.txt", off, "a__x.txt"), file("Docs/b.txt", on)})},
         {{"Docs/b.txt", std::nullopt}}},
        {"nothing checked: nothing (never the whole device)",
         {folder("Docs", off), file("x.txt", off)},
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(restore_selections(c.tree), c.expected) << c.what;
    }
}

// An empty list gives unchecked, so a folder without children is not taken by accident. One
// partial child is enough to make the parent partial, even when the others are checked.
TEST(RestoreSelections, FolderMarkFollowsItsChildren) {
    EXPECT_EQ(folder_mark({}), off);
    EXPECT_EQ(folder_mark({on, on}), on);
    EXPECT_EQ(folder_mark({off, off}), off);
    EXPECT_EQ(folder_mark({on, off}), some);
    EXPECT_EQ(folder_mark({some, on}), some);
}

// The first version has both a stamp and a storage time of 0, which shows that the stamp wins.
// With neither, the result is empty. The last expectation goes through unix_seconds_to_local_time,
// so it holds in whatever time zone the test runs.
TEST(RestoreSelections, AVersionsTimeIsItsStampElseTheStoragesTime) {
    FileVersion stamped;
    stamped.stamp = LocalTimeStamp{2024, 3, 9, 14, 30, 5};
    stamped.entry.modified_unix_seconds = 0;
    EXPECT_EQ(version_time(stamped), stamped.stamp);
    FileVersion plain;
    EXPECT_EQ(version_time(plain), std::nullopt);
    plain.entry.modified_unix_seconds = 1700000000;
    EXPECT_EQ(version_time(plain), unix_seconds_to_local_time(1700000000));
}

}  // namespace
}  // namespace vexmoor
