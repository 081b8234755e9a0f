// Start with Windows: the start-up command line and the Run value written, removed or refused.
#include "core/startup_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "support/fake_platform.h"

namespace vexmoor {
namespace {

// The key is given without its root; run_value supplies the current user's root, so no
// machine-wide setting is involved.
const std::string RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The quotes go round the path alone and the flag stays outside them, otherwise Windows would take
// the flag as part of the program's name. Each kind of path is checked for the whole command text,
// so a stray blank at the end would fail as well.
TEST(StartupCommand, QuotesOnlyAPathWithABlankAndAddsTheFlagForAHiddenStart) {
    const struct {
        const char* executable;
        bool minimized;
        const char* expected;
    } cases[] = {
        {"C:\\Apps\\vexmoor-drive.exe", false, "C:\\Apps\\vexmoor-drive.exe"},
        {"C:\\Apps\\vexmoor-drive.exe", true, "C:\\Apps\\vexmoor-drive.exe --start-minimized"},
        {"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe", false,
         "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\""},
        {"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe", true,
         "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\" --start-minimized"},
        // Letters beyond ASCII stand as they are; only blanks and tabs call for quotes.
        {"C:\\Users\\J\xc3\xbcrgen\\Programme\\vexmoor-drive.exe", true,
         "C:\\Users\\J\xc3\xbcrgen\\Programme\\vexmoor-drive.exe --start-minimized"},
        {"D:\\\xe5\xa4\x87\xe4\xbb\xbd \xc3\x9c" "bung\\vexmoor-drive.exe", false,
         "\"D:\\\xe5\xa4\x87\xe4\xbb\xbd \xc3\x9c" "bung\\vexmoor-drive.exe\""},
        {"\\\\server\\share\\tab\there\\vexmoor-drive.exe", false,
         "\"\\\\server\\share\\tab\there\\vexmoor-drive.exe\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup_command(c.executable, c.minimized), c.expected) << c.executable;
    }
}

// Reads back from the fake registry that sync_startup_entry wrote to. A missing value comes back
// as nullopt, which keeps "removed" apart from "written but empty".
std::optional<std::string> run_value(testing::FakePlatform& platform) {
    return platform.registry_read_string(RegistryRoot::current_user, RUN_KEY, "Vexmoor Drive");
}

// The steps build on each other through one platform: write, replace, remove, remove again. Run in
// another order, the expected values and the final count would no longer hold.
TEST(SyncStartupEntry, WritesReplacesAndRemovesTheRunValue) {
    testing::FakePlatform platform;
    platform.executable = "C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe";

    // The first flag turns the entry on, the second asks for the hidden start.
    ASSERT_TRUE(sync_startup_entry(platform, true, true));
    EXPECT_EQ(run_value(platform),
              "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\" --start-minimized");

    // Every sync writes the present location and option anew.
    platform.executable = "D:\\Tools\\vexmoor-drive.exe";
    ASSERT_TRUE(sync_startup_entry(platform, true, false));
    EXPECT_EQ(run_value(platform), "D:\\Tools\\vexmoor-drive.exe");

    // With the entry turned off, the hidden-start option has no effect: the value goes even though
    // it is true.
    ASSERT_TRUE(sync_startup_entry(platform, false, true));
    EXPECT_EQ(run_value(platform), std::nullopt);
    // Turning it off when no value is there is no error.
    EXPECT_TRUE(sync_startup_entry(platform, false, false));
    // Two writes and two removals. The last removal found no value, yet it still went to the
    // registry and counts as a change.
    EXPECT_EQ(platform.registry_changes, 4);
}

// Both directions are run because turning on writes a value while turning off deletes one, and
// each must hand on the system's reason instead of reporting success.
TEST(SyncStartupEntry, ARefusedChangeCarriesTheSystemsReasonIntoTheBoxText) {
    for (const bool on : {true, false}) {
        testing::FakePlatform platform;
        platform.registry_writes_fail = true;
        platform.registry_error = "Access is denied.";
        const SystemOutcome result = sync_startup_entry(platform, on, false);
        EXPECT_FALSE(result);
        EXPECT_EQ(startup_error_text(result.error),
                  "Could not update Windows startup setting:\nAccess is denied.");
    }
    // A program that can't find itself writes nothing rather than a broken command.
    testing::FakePlatform platform;
    // An empty path is how the fake says that the program's location is unknown.
    platform.executable.clear();
    const SystemOutcome result = sync_startup_entry(platform, true, false);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error.empty());
    // The refusal has to come before the registry is touched, so that an entry already there would
    // stay as it was.
    EXPECT_EQ(platform.registry_changes, 0);
}

// Off Windows the call reports success without doing anything, so callers need no platform check
// of their own and no error box appears.
TEST(SyncStartupEntry, ElsewhereThanWindowsAsksNothingOfTheRegistry) {
    for (const bool on : {true, false}) {
        testing::FakePlatform platform;
        platform.windows = false;
        EXPECT_TRUE(sync_startup_entry(platform, on, true));
        EXPECT_EQ(platform.registry_changes, 0);
    }
}

}  // namespace
}  // namespace vexmoor
