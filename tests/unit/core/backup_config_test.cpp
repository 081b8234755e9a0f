// Tests of the configuration record's derived values: Keep marks, the schedule copy, remote root.
#include "core/backup_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fake_platform.h"

namespace vexmoor {
namespace {

using Paths = std::vector<std::string>;

// Checks the values a BackupConfig derives from its fields: which source items are kept, the
// reduced copy for scheduled runs, and the remote root folder. The tests install a FakePlatform
// first, because path comparison and the default device name depend on the platform. sample_config
// fills many fields, so a field lost in copying shows up, and it writes one Keep mark in another
// spelling than its folder and another for a path that is no source item.
BackupConfig sample_config() {
    BackupConfig config;
    config.username = "ann";
    config.password = "secret";
    config.device_name = "Laptop";
    config.schedule = "Daily";
    config.schedule_enabled = true;
    config.folders = {"C:\\Data\\A", "C:\\Data\\B", "C:\\Data\\C"};
    config.scheduled_sources = {"c:/data/c/", "C:\\Data\\D"};
    config.last_backup_at = "2024-05-01T02:00:00";
    config.last_backup_summary = "Uploaded 3";
    return config;
}

TEST(BackupConfig, CopyForScheduleKeepsOnlyKeptSourcesOnWindows) {
    testing::FakePlatform fake;
    // Declared after the fake, so it is destroyed before it and the override never outlives the
    // platform it points to. The same order is needed in each test here.
    const ScopedPlatformOverride override(fake);
    const BackupConfig config = sample_config();

    const BackupConfig copy = config.copy_for_schedule();
    // The mark "c:/data/c/" and the folder "C:\Data\C" are the same Windows path. The copy takes
    // the folder's spelling, for the folders and for the marks.
    EXPECT_EQ(copy.folders, Paths{"C:\\Data\\C"});  // D is no source item: not added
    EXPECT_EQ(copy.scheduled_sources, Paths{"C:\\Data\\C"});

    BackupConfig expected = config;
    expected.folders = copy.folders;
    expected.scheduled_sources = copy.scheduled_sources;
    EXPECT_EQ(copy, expected);           // every other field copied
    EXPECT_EQ(config, sample_config());  // the original untouched
}

TEST(BackupConfig, LetterCaseMattersOffWindows) {
    testing::FakePlatform fake;
    fake.windows = false;
    const ScopedPlatformOverride override(fake);
    BackupConfig config;
    config.folders = {"/home/ann/Docs", "/home/ann/docs/", "/srv/x"};
    config.scheduled_sources = {"/home/ann//docs"};
    // Off Windows the doubled slash and the final slash still don't matter, but letter case does,
    // so only the second folder matches. It comes back with its own text, final slash included.
    EXPECT_EQ(config.scheduled_folders(), Paths{"/home/ann/docs/"});
    EXPECT_TRUE(config.source_is_scheduled("/home/ann/./docs"));
    EXPECT_FALSE(config.source_is_scheduled("/home/ann/Docs"));
    // The same sample has one kept folder on Windows and none here, where "c:/data/c/" and
    // "C:\Data\C" are different paths.
    EXPECT_TRUE(sample_config().scheduled_folders().empty());
}

TEST(BackupConfig, ScheduledFoldersKeepOrderTextAndDuplicates) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    BackupConfig config;
    config.folders = {"C:\\B", "C:\\A", "c:/a/", "D:\\", "C:\\A"};
    config.scheduled_sources = {"C:\\a", "d:/"};
    // The first mark matches three of the folders and the second matches "D:\". All four are
    // returned in list order, the repeated "C:\A" twice; only "C:\B" is left out.
    EXPECT_EQ(config.scheduled_folders(), (Paths{"C:\\A", "c:/a/", "D:\\", "C:\\A"}));

    // A "." part and extra slashes are ignored, but ".." is not resolved, so "C:\A\..\A" doesn't
    // match. "D:" without a separator is not the root "D:\".
    const struct {
        const char* path;
        bool expected;
    } cases[] = {
        {"C:\\A", true}, {"c:\\A\\.", true}, {"C:/A//", true}, {"C:\\A\\..\\A", false},
        {"D:\\", true},  {"D:", false},      {"C:\\B", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(config.source_is_scheduled(c.path), c.expected) << c.path;
    }

    // The marks of all folders at once agree with the question asked of each.
    std::vector<bool> one_by_one;
    for (const std::string& folder : config.folders) {
        one_by_one.push_back(config.source_is_scheduled(folder));
    }
    EXPECT_EQ(config.kept_marks(), one_by_one);
    EXPECT_TRUE(config.has_kept_source());

    // Kept only in another spelling: found by identity, not by text.
    config.scheduled_sources = {"c:/b/"};
    // There is one mark for each folder, by position: the first is "C:\B", the other four are not
    // kept.
    EXPECT_EQ(config.kept_marks(), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_TRUE(config.has_kept_source());
    config.scheduled_sources = {"C:\\Z"};
    EXPECT_FALSE(config.has_kept_source());

    config.scheduled_sources.clear();
    EXPECT_TRUE(config.scheduled_folders().empty());
    EXPECT_FALSE(config.has_kept_source());
    EXPECT_FALSE(config.source_is_scheduled("C:\\A"));
}

TEST(BackupConfig, RemoteRoot) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    // An empty device name gives the host's default, while one of blanks only is cleaned and ends
    // as "item". Empty parts of the destination are dropped, and a character such as ":" becomes
    // "_": "/Backups//Sub/" with "PC:1" gives "Backups/Sub/PC_1".
    const struct {
        const char* destination_root;
        const char* device_name;
        const char* expected;
    } cases[] = {
        {"Backups", "", "Backups/DESK-01 Backup"},
        {"Backups", "My PC", "Backups/My PC"},
        {"/Backups//Sub/", "PC:1", "Backups/Sub/PC_1"},
        {"", "", "DESK-01 Backup"},
        {"Backups", "  ", "Backups/item"},
    };
    for (const auto& c : cases) {
        BackupConfig config;
        config.destination_root = c.destination_root;
        config.device_name = c.device_name;
        EXPECT_EQ(config.remote_root(), c.expected) << c.destination_root << " | " << c.device_name;
    }
}

}  // namespace
}  // namespace vexmoor
