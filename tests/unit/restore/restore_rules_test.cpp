// The restore's pure rules: local names per system, versions and the point in time, targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/backup_config.h"
#include "engine/remote_names.h"
#include "restore/file_versions.h"
#include "restore/local_name_rules.h"
#include "restore/local_time_stamp.h"
#include "restore/remote_lister.h"
#include "restore/restore_paths.h"

namespace vexmoor {
namespace {

// Checks the restore's rules on names, times and listings built in memory, without a server. Names
// come first: what each system accepts as a local name, and which names collide. Stamped names are
// then split, group_versions gathers them into files with versions, and version_at picks one
// version for a point in time. The rest covers the names and paths a restore writes to and the
// remote folder it reads from. Small helpers build the entries and times for the version tests.
TEST(LocalNameProblem, RefusesWhatCouldLeaveTheFolderOrMeanSomethingElse) {
    struct Case {
        // A std::string, so that a name can hold a zero byte. The case below gives its length of
        // 8, because a plain literal would end at "nul", a name POSIX accepts.
        std::string name;
        bool posix_ok;
        bool windows_ok;
    };
    // Windows device names count up to the first dot, in any letter case and without trailing
    // spaces, so "Nul.tar.gz" and "AUX .txt" are refused. COM10, CONSOLE and NULL.txt merely begin
    // like one.
    const Case cases[] = {
        {"report.pdf", true, true},
        {"Grüße — 報告.txt", true, true},
        {".profile", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"a/b", false, false},
        {"../etc", false, false},
        {std::string("nul\0byte", 8), false, false},
        {"tab\there", false, false},
        {"\x7f", false, false},
        {"\xff\xfe", false, false},  // not UTF-8
        {"back\\slash", true, false},
        {"C:", true, false},
        {"file.txt:stream", true, false},
        {"what?", true, false},
        {"a*b", true, false},
        {"trailing.", true, false},
        {"trailing ", true, false},
        {"CON", true, false},
        {"con.txt", true, false},
        {"Nul.tar.gz", true, false},
        {"COM1", true, false},
        {"lpt9.log", true, false},
        {"COM\xC2\xB9", true, false},  // COM¹
        {"AUX .txt", true, false},
        {"COM10", true, true},
        {"CONSOLE", true, true},
        {"NULL.txt", true, true},
    };
    for (const Case& c : cases) {
        // The function returns the problem it found, so an empty result means the name is
        // accepted.
        EXPECT_EQ(!local_name_problem(c.name, PathSyntax::posix).has_value(), c.posix_ok)
            << "posix: " << c.name;
        EXPECT_EQ(!local_name_problem(c.name, PathSyntax::windows).has_value(), c.windows_ok)
            << "windows: " << c.name;
    }
}

TEST(CollidingNames, FoldLetterCaseOnWindowsOnly) {
    const std::vector<std::string> names = {"Report.pdf", "report.PDF", "other",
                                            "Straße",     "STRASSE",    "other"};
    // The first holder of a name isn't reported, just the later ones: 1 folds like 0, 4 folds like
    // 3 because ß folds to ss, and 5 repeats 2.
    EXPECT_EQ(colliding_names(names, PathSyntax::windows), (std::vector<std::size_t>{1, 4, 5}));
    // Without folding, the exact repeat of "other" is the one collision left.
    EXPECT_EQ(colliding_names(names, PathSyntax::posix), (std::vector<std::size_t>{5}));
}

TEST(SplitVersionedName, IsTheInverseOfTheStampedName) {
    struct Case {
        const char* name;
        const char* plain;  // nullptr: not a versioned name
    };
    const Case cases[] = {
        {"report__20240309-143005.pdf", "report.pdf"},
        {"archive.tar__20240309-143005.gz", "archive.tar.gz"},
        {"Makefile__20240309-143005", "Makefile"},
        {".profile__20240309-143005", ".profile"},
        {"a__b__20240309-143005.txt", "a__b.txt"},
        {"report.pdf", nullptr},
        {"report__2024030-143005.pdf", nullptr},      // short date
        {"report__20241309-143005.pdf", nullptr},     // month 13
        {"report__20230229-143005.pdf", nullptr},     // not a leap year
        {"report__20240309-243005.pdf", nullptr},     // hour 24
        {"a.b__20240309-143005", nullptr},            // the stamp of a.b goes before its dot
        {"report__20240309-143005.tar.gz", nullptr},  // two dots after the stamp
        {"__20240309-143005.pdf", nullptr},           // nothing before the stamp
    };
    for (const Case& c : cases) {
        const auto split = split_versioned_name(c.name);
        if (c.plain == nullptr) {
            EXPECT_FALSE(split) << c.name;
            continue;
        }
        ASSERT_TRUE(split) << c.name;
        EXPECT_EQ(split->plain_name, c.plain);
        EXPECT_EQ(split->stamp, "20240309-143005");
        // Putting the stamp back must give the very name that was split. This is why
        // a.b__20240309-143005 is no versioned name: stamping a.b gives a__20240309-143005.b.
        EXPECT_EQ(insert_version_stamp(split->plain_name, split->stamp), c.name);
    }
}

RemoteEntry file(const std::string& name, std::int64_t size = 1) {
    RemoteEntry entry;
    entry.name = name;
    entry.size = size;
    return entry;
}

RemoteEntry folder(const std::string& name) {
    RemoteEntry entry;
    entry.name = name;
    entry.folder = true;
    return entry;
}

// The text must be a time that parse_point_in_time accepts, since the result is dereferenced
// without a check.
LocalTimeStamp at(const char* text) {
    return *parse_point_in_time(text);
}

TEST(GroupVersions, StampedNamesAreVersionsOnlyBesideTheirPlainName) {
    const std::vector<RemoteEntry> entries = {
        file("report__20240310-090000.pdf"), file("report.pdf"),
        file("report__20240309-143005.pdf"),
        // The user's own file: no "invoice.pdf" in this folder.
        file("invoice__20240101-000000.pdf"), folder("Tax"),
        // Claimed by the manifest as a file of its own although its plain name exists.
        file("notes.txt"), file("notes__20240101-000000.txt")};
    // The rule says yes to one stamped name, which then stays a file of its own, so notes.txt
    // keeps one version instead of two.
    const GroupedListing grouped = group_versions(
        entries, [](const std::string& name) { return name == "notes__20240101-000000.txt"; });
    ASSERT_EQ(grouped.folders.size(), 1U);
    EXPECT_EQ(grouped.folders[0].name, "Tax");
    std::vector<std::string> names;
    for (const VersionedFile& f : grouped.files) {
        names.push_back(f.name + ":" + std::to_string(f.versions.size()));
    }
    // Six remote files become four, in name order and not in listing order. notes.txt comes before
    // notes__20240101-000000.txt because '.' sorts before '_'.
    EXPECT_EQ(names, (std::vector<std::string>{"invoice__20240101-000000.pdf:1", "notes.txt:1",
                                               "notes__20240101-000000.txt:1", "report.pdf:3"}));
    const VersionedFile& report = grouped.files[3];
    // The plain file comes first and has no stamp. The stamped ones follow from oldest to newest,
    // although the listing began with the newest.
    EXPECT_EQ(report.versions[0].entry.name, "report.pdf");
    EXPECT_FALSE(report.versions[0].stamp);
    EXPECT_EQ(report.versions[1].entry.name, "report__20240309-143005.pdf");
    EXPECT_EQ(report.versions[2].entry.name, "report__20240310-090000.pdf");
}

TEST(VersionAt, IsTheNewestStampAtOrBeforeTheTimeElseThePlainOne) {
    const GroupedListing grouped = group_versions(
        {file("r.txt"), file("r__20240309-143005.txt"), file("r__20240310-090000.txt")});
    // A reference into grouped, which therefore has to outlive the checks below.
    const VersionedFile& r = grouped.files.at(0);
    struct Case {
        std::optional<LocalTimeStamp> when;
        const char* expected;
    };
    // No time means the newest version. "14:30" is read as 14:30:00, five seconds before the first
    // stamp, so the plain file is chosen, while 14:30:05 exactly already takes the stamped one. A
    // time before both stamps falls back to the plain file as well.
    const Case cases[] = {
        {std::nullopt, "r__20240310-090000.txt"},
        {at("2024-03-09 14:30"), "r.txt"},
        {at("2024-03-09 14:30:05"), "r__20240309-143005.txt"},
        {at("2024-03-10 08:59:59"), "r__20240309-143005.txt"},
        {at("2030-01-01 00:00"), "r__20240310-090000.txt"},
        {at("1999-01-01 00:00"), "r.txt"},
    };
    for (const Case& c : cases) {
        const FileVersion* chosen = version_at(r, c.when);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->entry.name, c.expected);
    }
    EXPECT_EQ(version_named(r, "r__20240309-143005.txt")->entry.name, "r__20240309-143005.txt");
    EXPECT_EQ(version_named(r, "missing"), nullptr);
}

TEST(PointInTime, TakesMinutesOrSecondsAndRefusesImpossibleTimes) {
    EXPECT_EQ(parse_point_in_time("2024-03-09 14:30"), (LocalTimeStamp{2024, 3, 9, 14, 30, 0}));
    EXPECT_EQ(parse_point_in_time("2024-02-29 23:59:59"),
              (LocalTimeStamp{2024, 2, 29, 23, 59, 59}));
    // Days that don't exist, a missing time, hour 24, fields without their leading zero, and a T
    // between date and time are all refused.
    for (const char* bad : {"2023-02-29 10:00", "2024-03-09", "2024-03-09 24:00", "2024-3-9 1:00",
                            "2024-03-09T14:30", "2024-03-09 14:30:5", "2024-04-31 00:00"}) {
        EXPECT_FALSE(parse_point_in_time(bad)) << bad;
    }
    EXPECT_EQ(parse_version_stamp("20240309-143005"), (LocalTimeStamp{2024, 3, 9, 14, 30, 5}));
    EXPECT_EQ(format_local_time({2024, 3, 9, 4, 5, 6}), "2024-03-09 04:05:06");
}

TEST(BesideName, PutsTheRestoreTimeBeforeTheExtension) {
    const LocalTimeStamp when{2024, 3, 9, 14, 30, 5};
    EXPECT_EQ(beside_name("report.pdf", when), "report (restored 2024-03-09 143005).pdf");
    // The extension starts at the last dot, and a dot that begins the name doesn't count, as with
    // the stamped remote names.
    EXPECT_EQ(beside_name("archive.tar.gz", when), "archive.tar (restored 2024-03-09 143005).gz");
    EXPECT_EQ(beside_name(".profile", when), ".profile (restored 2024-03-09 143005)");
    EXPECT_EQ(beside_name("Makefile", when), "Makefile (restored 2024-03-09 143005)");
    // 254 bytes already. The inserted text takes 29 more, so at most 222 of the 250 x can stay
    // within 255 bytes, and the extension must survive the cut.
    const std::string long_name = std::string(250, 'x') + ".txt";
    const std::string copy = beside_name(long_name, when);
    EXPECT_LE(copy.size(), 255U);
    EXPECT_TRUE(copy.ends_with(" (restored 2024-03-09 143005).txt"));
}

TEST(PartFileName, IsHiddenBesideTheTargetAndKeyedByContent) {
    const std::string part = part_file_name("report.pdf", "Backups/PC/Docs/report.pdf\n\"e1\"\n10");
    EXPECT_TRUE(part.starts_with(".report.pdf."));
    EXPECT_TRUE(part.ends_with(".vexmoor-restore-part"));
    EXPECT_TRUE(is_part_file_of(part, "report.pdf"));
    // The whole target name has to match, not just its beginning.
    EXPECT_FALSE(is_part_file_of(part, "report.pd"));
    // The name and the ending alone aren't enough: the key between them is missing.
    EXPECT_FALSE(is_part_file_of(".report.pdf.vexmoor-restore-part", "report.pdf"));
    // Just "e1" has become "e2" here, and the name must change with it, so that parts of different
    // contents are told apart.
    EXPECT_NE(part, part_file_name("report.pdf", "Backups/PC/Docs/report.pdf\n\"e2\"\n10"));
    // A long name is cut on a character boundary, and the part name stays a name.
    std::string long_name;
    // é takes two bytes in UTF-8, so the name has 240. The leading dot and the 21-byte ending
    // bring that to 262 before any key is added, which forces a cut.
    for (int i = 0; i < 120; ++i) {
        long_name += "é";
    }
    const std::string long_part = part_file_name(long_name, "x");
    EXPECT_LE(long_part.size(), 255U);
    // A cut through the middle of an é would leave bytes that aren't UTF-8, which this check
    // refuses.
    EXPECT_FALSE(local_name_problem(long_part, PathSyntax::windows));
    // The test for a part file must allow for the same shortening, or long names would not be
    // matched with their own parts.
    EXPECT_TRUE(is_part_file_of(long_part, long_name));
}

TEST(ConfinedPath, JoinsOnlyCheckedSegments) {
    const std::filesystem::path base = "/restore/here";
    std::string problem;
    EXPECT_EQ(confined_path(base, {"Docs", "a.txt"}, PathSyntax::posix, &problem),
              std::filesystem::path("/restore/here/Docs/a.txt"));
    // One bad segment refuses the whole path. "/etc/passwd" matters most, because appending an
    // absolute path to a std::filesystem::path on POSIX drops the base and leaves the absolute
    // path alone.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"..", "x"}, {"Docs", "/etc/passwd"}, {"", "x"}, {"a/../../b"}}) {
        EXPECT_FALSE(confined_path(base, bad, PathSyntax::posix, &problem));
        EXPECT_FALSE(problem.empty());
    }
    // The syntax is an argument, so the Windows rules apply here whatever system the test runs on.
    EXPECT_FALSE(confined_path(base, {"C:\\Windows"}, PathSyntax::windows, &problem));
    EXPECT_FALSE(confined_path(base, {"CON"}, PathSyntax::windows, &problem));
}

// A restore looks in the folder the backup wrote to, by the backup's own rule.
TEST(DeviceRemoteRoot, IsWhereTheBackupWrote) {
    struct Case {
        std::string root, device, default_device;
    };
    // The cases cover a device name that is set, an empty one that falls back to the default, both
    // empty, and a root with two segments.
    for (const Case& c : {Case{"Backups", "Laptop", "PC Backup"}, Case{"Backups", "", "PC Backup"},
                          Case{"Backups", "", ""}, Case{"Work/Saved", "Laptop", ""}}) {
        BackupConfig config;
        config.destination_root = c.root;
        config.device_name = c.device;
        EXPECT_EQ(device_remote_root(c.root, c.device, c.default_device),
                  config.remote_root(c.default_device))
            << c.root << " / " << c.device << " / " << c.default_device;
    }
    // The loop shows just that both sides agree. This pins the actual text for the default name.
    EXPECT_EQ(device_remote_root("Backups", "", "PC Backup"), "Backups/PC Backup");
}

}  // namespace
}  // namespace vexmoor
