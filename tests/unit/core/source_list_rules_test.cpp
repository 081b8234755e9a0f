// Tests of the source list's window-free rules: drop text, status texts, run checks, and which
// one-time sources a finished run found.
#include "core/source_list_rules.h"

#include "core/path_rules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

using Paths = std::vector<std::string>;

// Items are split at blanks, tabs and line breaks, and braces or quotes hold an item with spaces
// together. Padding inside braces is trimmed and an empty pair gives no item, while nested braces
// stay part of the name. Text that breaks this syntax, such as "{C:/a}b" with a letter right after
// the closing brace, falls back to one trimmed item.
TEST(ParseDroppedSourcePaths, ListSyntaxAndFallbacks) {
    const struct {
        std::string data;
        Paths expected;
    } cases[] = {
        {"{C:/My Files/a b.txt} C:/Data", {"C:/My Files/a b.txt", "C:/Data"}},
        {"C:/One\nC:/Two\t C:/Three", {"C:/One", "C:/Two", "C:/Three"}},
        {"{ C:/padded }  {}  ", {"C:/padded"}},
        {"\"C:/quoted path\" D:/x", {"C:/quoted path", "D:/x"}},
        {"{C:/a {nested} b}", {"C:/a {nested} b"}},
        // Windows separators stay as they are.
        {"C:\\Users\\ann\\Docs", {"C:\\Users\\ann\\Docs"}},
        // Not a list: the whole text is one item, trimmed.
        {"  {C:/unclosed name ", {"{C:/unclosed name"}},
        {"{C:/a}b", {"{C:/a}b"}},
        {"C:/x}y", {"C:/x}y"}},
        {"", {}},
        {"   \n ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_dropped_source_paths(c.data), c.expected) << c.data;
    }
}

// The count picks singular or plural, and the flag picks the wording: false gives "one-time", true
// gives "scheduled".
TEST(SourceListTexts, StatusTexts) {
    EXPECT_EQ(added_sources_status(1, false, "file"), "Added 1 one-time source file.");
    EXPECT_EQ(added_sources_status(3, false, "folder"), "Added 3 one-time source folders.");
    EXPECT_EQ(added_sources_status(2, true, "item"), "Added 2 scheduled source items.");
    EXPECT_EQ(dropped_sources_status(2),
              "Added 2 one-time source items. Check Keep to include in schedules.");
    EXPECT_EQ(dropped_sources_status(1),
              "Added 1 one-time source item. Check Keep to include in schedules.");
    EXPECT_EQ(removed_one_time_sources_text(1), "Removed 1 one-time source item after backup.");
    EXPECT_EQ(start_backup_question(2, "Backups/PC Backup"),
              "Start backup now?\n\nSource items: 2\nDestination: Backups/PC Backup");
}

TEST(CheckRunSources, StorageDriveSources) {
    // Only meaningful under Windows syntax; the inventory decides which letter is the storage.
    const NetworkDriveInventory none;
    // An empty list has a result of its own, so a caller can tell "nothing to back up" from a list
    // that may run.
    EXPECT_EQ(check_run_sources({}, none), RunSourcesCheck::no_sources);
    EXPECT_EQ(check_run_sources({"/home/ann/docs"}, none), RunSourcesCheck::ok);
}

TEST(RunSourceTracker, OnlyFoundSourcesCount) {
    // Each listed source counts as found until a skip note names it. Of these five, the notes take
    // out missing, b and d, which leaves a and c.
    RunSourceTracker tracker({"/data/a", "/data/missing", "/data/b", "/data/c", "/data/d"},
                             PathSyntax::posix);
    tracker.note_skipped({"/data/missing", SourceSkipReason::missing});
    tracker.note_skipped({"/data/b", SourceSkipReason::unreadable});
    tracker.note_skipped({"/data/c/sub", SourceSkipReason::unreadable});  // below the item
    // The trailing slash must not matter: this note takes out "/data/d".
    tracker.note_skipped({"/data/d/", SourceSkipReason::system_folder});
    EXPECT_EQ(tracker.found_one_time_identities(), (std::set<std::string>{"/data/a", "/data/c"}));
}

TEST(RunSourceTracker, WindowsIdentityIgnoresCaseAndSlashes) {
    RunSourceTracker tracker({"C:/Data/Old", "C:/Data/New"}, PathSyntax::windows);
    tracker.note_skipped({"c:\\data\\old", SourceSkipReason::missing});
    // The size is checked as well, because finding New in the set would not show that Old had left
    // it.
    EXPECT_EQ(tracker.found_one_time_identities().size(), 1u);
    EXPECT_TRUE(tracker.found_one_time_identities().contains(
        source_identity("C:/Data/New", PathSyntax::windows)));
}

#ifndef _WIN32
// "~" is HOME here; the Windows build reads the profile folder, which this test cannot move.
TEST(RunSourceTracker, TheRunNamesAHomeSourceByItsExpandedPath) {
    // The value is copied before setenv runs, since changing the environment may invalidate the
    // pointer that getenv returned.
    const char* saved = std::getenv("HOME");
    const std::string home_before = saved == nullptr ? "" : saved;
    ::setenv("HOME", "/home/ann", 1);
    // The tracker is built after HOME is set, so "~/Gone" can be matched with "/home/ann/Gone".
    RunSourceTracker tracker({"~/Gone", "~/Locked", "~/Here", "/data/a: b"}, PathSyntax::posix);
    tracker.note_skipped({"/home/ann/Gone", SourceSkipReason::missing});
    tracker.note_skipped({"/home/ann/Locked", SourceSkipReason::unreadable});
    // A path that holds ": " itself.
    tracker.note_skipped({"/data/a: b", SourceSkipReason::unreadable});
    // Notes match by the expanded path, but the result keeps the source as it was listed:
    // "~/Here", not "/home/ann/Here".
    EXPECT_EQ(tracker.found_one_time_identities(), (std::set<std::string>{"~/Here"}));
    // A HOME that was not set is removed again, because an empty HOME is not the same as none.
    if (saved == nullptr) {
        ::unsetenv("HOME");
    } else {
        ::setenv("HOME", home_before.c_str(), 1);
    }
}
#endif

// Of 20000 sources every tenth is reported missing, so 2000 go and 18000 stay. Comparing each note
// with the whole list would take up to 40 million path comparisons.
TEST(RunSourceTracker, ManySourcesAndLines) {
    std::vector<std::string> sources;
    std::set<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        sources.push_back("C:\\Photos\\IMG_" + std::to_string(i) + ".JPG");
        if (i % 10 != 0) {
            expected.insert(source_identity(sources.back(), PathSyntax::windows));
        }
    }
    RunSourceTracker tracker(sources, PathSyntax::windows);
    // The notes use lower case and forward slashes, the sources capitals and backslashes.
    // "c:/photos/img_10.jpg" has to take out "C:\Photos\IMG_10.JPG".
    for (int i = 0; i < 20000; i += 10) {
        tracker.note_skipped(
            {"c:/photos/img_" + std::to_string(i) + ".jpg", SourceSkipReason::missing});
    }
    EXPECT_EQ(tracker.found_one_time_identities(), expected);
}

}  // namespace
}  // namespace vexmoor
