// Tests of source rules: excluded names, the remote label of a source and the device name.
#include "core/source_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Each name is put to both rules, so a folder name that slipped into the file rule, or the other
// way round, fails here too. The whole name counts once it is trimmed and folded: "$recycle.bin2"
// and "pagefile.sys.bak" only begin like an excluded name and match nothing. An empty name and a
// lone invalid byte are plain misses, not errors.
TEST(BackupExcludedNames, FoldedAndTrimmedNamesMatch) {
    const struct {
        const char* name;
        bool dir;
        bool file;
    } cases[] = {
        {"$RECYCLE.BIN", true, false},
        {"$Recycle.Bin", true, false},
        {" System Volume Information\t", true, false},
        {"$recycle.bin2", false, false},
        {"Recycler", false, false},
        {"PAGEFILE.SYS", false, true},
        {"hiberfil.sys", false, true},
        {"SwapFile.sys", false, true},
        {"Memory.DMP", false, true},
        {"DumpStack.log.tmp", false, true},
        {"dumpstack.log", false, true},
        {"pagefile.sys.bak", false, false},
        {"", false, false},
        {"\xFF", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(backup_excluded_dir_name(c.name), c.dir) << c.name;
        EXPECT_EQ(backup_excluded_file_name(c.name), c.file) << c.name;
    }
}

// The fake platform stands in for Windows, so these paths are read by Windows rules on whichever
// system runs the test. Both slashes separate parts, and an excluded folder counts at any depth,
// as the last part or below a network share. A part must match as a whole, which is why
// "$Recycle.Bin.txt" passes as an ordinary name.
TEST(PathContainsBackupExcludedDir, WindowsPaths) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    const struct {
        const char* path;
        bool expected;
    } cases[] = {
        {"C:\\$Recycle.Bin\\S-1-5-21", true},
        {"D:/System Volume Information/x", true},
        {"E:\\$RECYCLE.BIN", true},
        {"C:\\Users\\Ann", false},
        {"C:\\Users\\$Recycle.Bin.txt", false},
        {"\\\\nas\\share\\$recycle.bin\\x", true},
        {"C:\\", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_contains_backup_excluded_dir(c.path), c.expected) << c.path;
    }
}

// No override here, so the platform of the running system applies. Disks written by Windows can be
// mounted elsewhere, so the same folder names count under "/mnt" and "/media". The root and an
// empty path have no part that could match.
TEST(PathContainsBackupExcludedDir, PosixPaths) {
    EXPECT_TRUE(path_contains_backup_excluded_dir("/mnt/usb/$RECYCLE.BIN/x"));
    EXPECT_TRUE(path_contains_backup_excluded_dir("/media/System Volume Information"));
    EXPECT_FALSE(path_contains_backup_excluded_dir("/home/ann"));
    EXPECT_FALSE(path_contains_backup_excluded_dir("/"));
    EXPECT_FALSE(path_contains_backup_excluded_dir(""));
}

// The syntax is passed in, so no fake platform is needed. A drive or share root has no last part
// to take a name from; its own spelling becomes the label, with "_Drive" at the end. In
// "\\server\share" each of the three backslashes turns into "_", giving "__server_share_Drive",
// with or without a closing backslash.
TEST(SourceLabel, WindowsRules) {
    const struct {
        const char* resolved;
        const char* expected;
    } cases[] = {
        {"C:\\Users\\Ann\\Docs", "Docs"},
        {"C:\\Users\\Ann\\Docs\\", "Docs"},
        {"C:\\", "C_Drive"},
        {"d:/", "d_Drive"},
        {"C:\\Users\\Ann\\notes.txt", "notes.txt"},
        {"\\\\server\\share\\", "__server_share_Drive"},
        {"\\\\server\\share", "__server_share_Drive"},
        {"\\\\server\\share\\Photos", "Photos"},
        {"C:\\Data\\ Trailing. ", "Trailing"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(source_label_for_resolved(c.resolved, PathSyntax::windows), c.expected)
            << c.resolved;
    }
}

TEST(SourceLabel, PosixRootGetsANameOfItsOwn) {
    // "/" must not become a label that remote_join drops, or a whole-disk source would
    // spill its files straight into the device folder.
    EXPECT_EQ(source_label_for_resolved("/", PathSyntax::posix), "Root");
    EXPECT_EQ(source_label("/"), "Root");
    EXPECT_EQ(source_label_for_resolved("/home/ann/docs/", PathSyntax::posix), "docs");
    // A colon may stand in a POSIX file name, but the label still replaces it.
    EXPECT_EQ(source_label_for_resolved("/srv/a:b", PathSyntax::posix), "a_b");
}

TEST(SourceLabel, ResolvesOnDisk) {
    const testing::TempDir temp;
    fs::create_directories(temp / "Real Folder");
    temp.write("Real Folder/notes.txt", "x");
    // The link's name differs from its target's, so the label shows whether the link was followed.
    fs::create_directory_symlink(temp / "Real Folder", temp / "link");

    EXPECT_EQ(source_label(temp / "Real Folder"), "Real Folder");
    // Joining an empty part puts a separator at the end of the path; it must not yield an empty
    // label.
    EXPECT_EQ(source_label(temp.path() / "Real Folder" / ""), "Real Folder");
    EXPECT_EQ(source_label(temp / "Real Folder/notes.txt"), "notes.txt");
    EXPECT_EQ(source_label(temp / "link"), "Real Folder");
    EXPECT_EQ(source_label(temp / "link/notes.txt"), "notes.txt");
    // "sub" does not exist, yet ".." takes it away again and leaves the folder itself.
    EXPECT_EQ(source_label(temp / "Real Folder/sub/.."), "Real Folder");
    // Missing parts are taken as written, after the existing part is resolved.
    EXPECT_EQ(source_label(temp / "link/missing/child/"), "child");
    // Here the missing part cancels out and the temporary folder remains, so its own name is the
    // label.
    EXPECT_EQ(source_label(temp / "missing/.."), fs::path(temp.path()).filename().string());
}

TEST(DefaultDeviceName, CleansTheHostName) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    const struct {
        const char* host;
        const char* expected;
    } cases[] = {
        {"DESK-01", "DESK-01 Backup"}, {"", "Windows-PC Backup"}, {"...", "Windows-PC Backup"},
        {" . ", "Windows-PC Backup"},  {"my:pc", "my_pc Backup"}, {"PC.", "PC Backup"},
    };
    for (const auto& c : cases) {
        // The host changes on the one installed fake, so the name has to be read anew at each
        // call; a value kept from the first case would fail the second.
        fake.host = c.host;
        EXPECT_EQ(default_device_name(), c.expected) << c.host;
    }
}

}  // namespace
}  // namespace vexmoor
