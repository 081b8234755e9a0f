// Tests of the path normal form, drive parts and source identity under both path syntaxes.
#include "core/path_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/fake_platform.h"

namespace vexmoor {
namespace {

// Holds paths to their expected normal form, drive part, full-path answer and identity. Most calls
// name the syntax, so both sets of rules are checked on one system. PathCase pairs an input with
// its expected text for the normal-form and drive-part tables. Identity builds on the same
// spelling rules and adds case folding under Windows syntax. The last test omits the syntax and so
// follows the current platform, which a FakePlatform replaces partway through.
struct PathCase {
    std::string input;
    std::string expected;
};

TEST(PathNormalForm, WindowsSyntax) {
    const PathCase cases[] = {
        {"C:/Users/Ann/Docs/", "C:\\Users\\Ann\\Docs"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C:\\\\\\", "C:\\"},
        {"C:", "C:"},
        {"C:.", "C:"},
        {"C:foo\\.\\bar", "C:foo\\bar"},
        {"c:\\Data\\.\\x\\\\y\\", "c:\\Data\\x\\y"},
        {"C:\\Data\\..\\Data", "C:\\Data\\..\\Data"},  // ".." stays: nothing is resolved
        {"\\\\server\\share\\dir\\", "\\\\server\\share\\dir"},
        {"//server/share/dir", "\\\\server\\share\\dir"},
        {"\\\\server\\share", "\\\\server\\share\\"},
        {"\\\\server\\share\\", "\\\\server\\share\\"},
        {"\\\\server\\\\share\\\\x", "\\\\server\\share\\x"},
        {"\\\\server", "\\\\server"},
        {"\\\\\\x\\\\y", "\\x\\y"},  // three leading separators are no UNC path
        {"\\", "\\"},
        {"\\x\\\\y\\", "\\x\\y"},
        {"a/./b//c/", "a\\b\\c"},
        {"../x/", "..\\x"},
        {"Mixed\\CASE", "Mixed\\CASE"},
        {"C:\\Data\\.", "C:\\Data"},  // a last "." part, in an otherwise normal path
        {"C:\\D\u00e4ta\\x", "C:\\D\u00e4ta\\x"},
        {"", "."},
        {".", "."},
        {"./", "."},
        {".\\.\\", "."},
        {"Ü\xFF/x", "Ü\xFF\\x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_normal_form(c.input, PathSyntax::windows), c.expected) << c.input;
    }
}

// Leading slashes collapse to one, so //home//ann/./x gives /home/ann/x. As under Windows syntax,
// an empty path becomes ".".
TEST(PathNormalForm, PosixSyntax) {
    const PathCase cases[] = {
        {"/home/ann/docs/", "/home/ann/docs"},
        {"//home//ann/./x", "/home/ann/x"},
        {"a\\b", "a\\b"},  // a backslash is an ordinary character here
        {"/", "/"},
        {"/a/.", "/a"},
        {"/home/ann", "/home/ann"},
        {"///", "/"},
        {"../x/", "../x"},
        {"C:/x", "C:/x"},
        {"", "."},
        {"./.", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_normal_form(c.input, PathSyntax::posix), c.expected) << c.input;
    }
}

// The letter keeps its case, while slashes are normalised. A share's drive part has no closing
// separator, unlike its normal form.
TEST(PathDrivePart, WindowsSyntax) {
    const PathCase cases[] = {
        {"C:\\Data", "C:"},
        {"c:", "c:"},
        {"z:relative", "z:"},
        {"\\\\server\\share\\x", "\\\\server\\share"},
        {"//server/share", "\\\\server\\share"},
        {"relative\\x", ""},
        {"\\rooted", ""},
        {"1:\\x", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_drive_part(c.input, PathSyntax::windows), c.expected) << c.input;
    }
    // Under POSIX syntax the same text has no drive, because C: is just part of a name.
    EXPECT_EQ(path_drive_part("C:\\Data", PathSyntax::posix), "");
}

// C:Restored lacks the root and \Restored lacks the drive, so each still depends on a current
// directory or drive and does not count as full.
TEST(IsFullPath, ADriveWithItsRootOrAShareOnWindowsASlashElsewhere) {
    const struct {
        const char* path;
        bool windows;
        bool posix;
    } cases[] = {
        {"C:\\Restored", true, false},
        {"c:/Restored", true, false},
        {"\\\\nas\\share\\x", true, false},
        {"C:Restored", false, false},
        {"C:", false, false},
        {"Restored", false, false},
        {"\\Restored", false, false},
        {"/home/ann", false, true},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_full_path(c.path, PathSyntax::windows), c.windows) << c.path;
        EXPECT_EQ(is_full_path(c.path, PathSyntax::posix), c.posix) << c.path;
    }
}

TEST(SourceIdentity, IgnoresSpellingAndCaseOnWindowsOnly) {
    EXPECT_EQ(source_identity("C:/Users/Ann/Docs/", PathSyntax::windows),
              source_identity("c:\\users\\ann\\docs", PathSyntax::windows));
    EXPECT_NE(source_identity("C:/Users/Ann/Docs/", PathSyntax::posix),
              source_identity("c:\\users\\ann\\docs", PathSyntax::posix));
    // Lower-casing alone would not make these equal: ß has to fold to ss, so six letters match
    // seven.
    EXPECT_EQ(source_identity("C:\\Straße", PathSyntax::windows),
              source_identity("c:\\STRASSE\\", PathSyntax::windows));
    EXPECT_EQ(source_identity("\\\\NAS\\Share", PathSyntax::windows),
              source_identity("//nas/share/", PathSyntax::windows));
    // Never resolved against the disk.
    EXPECT_NE(source_identity("C:\\Data\\..\\Data", PathSyntax::windows),
              source_identity("C:\\Data", PathSyntax::windows));

    EXPECT_EQ(source_identity("/home/ann/docs/", PathSyntax::posix),
              source_identity("/home//ann/./docs", PathSyntax::posix));
    EXPECT_NE(source_identity("/home/Ann", PathSyntax::posix),
              source_identity("/home/ann", PathSyntax::posix));
    // Pins the exact text, not just equality: backslashes stay and Ä is lowered like the ASCII
    // letters.
    EXPECT_EQ(source_identity("C:\\Data\\Ärger", PathSyntax::windows), "c:\\data\\ärger");
}

TEST(NativePathSyntax, FollowsThePlatform) {
    EXPECT_EQ(native_path_syntax(), PathSyntax::posix);  // these tests run on Linux

    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    // A new FakePlatform acts as Windows until its flag is cleared.
    EXPECT_EQ(native_path_syntax(), PathSyntax::windows);
    EXPECT_EQ(source_identity("C:/Data/"), source_identity("c:\\data"));
    EXPECT_EQ(path_drive_part("d:\\x"), "d:");
    // The syntax is looked up at each call, so the flag takes effect at once and the backslash in
    // a\b/ becomes an ordinary character.
    fake.windows = false;
    EXPECT_EQ(native_path_syntax(), PathSyntax::posix);
    EXPECT_EQ(path_normal_form("a\\b/"), "a\\b");
}

}  // namespace
}  // namespace vexmoor
