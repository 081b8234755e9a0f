// Tests of the WebDAV URL match, the `net use` inventory and the storage-drive test.
#include "core/network_drives.h"

#include <gtest/gtest.h>

#include <string>

#include "core/constants.h"
#include "platform/platform.h"
#include "support/fake_platform.h"

namespace vexmoor {
namespace {

// Checks how a drive letter or UNC path is recognised as the storage's WebDAV share. The
// transcript helper builds command output around the configured storage host, the parser turns
// such output into pairs of letter and remote name, and the path test looks a letter up there or
// judges a UNC path directly. Tests that need Windows behaviour or scripted commands first install
// a FakePlatform through ScopedPlatformOverride, and its recorded console calls show whether a
// command ran.
constexpr const char* MOUNT = "https://storage.vexmoor.example/dav/";

// The host of the build's storage address, however it was configured.
std::string storage_host() {
    std::string url(DEFAULT_STORAGE_URL);
    url = url.substr(url.find("//") + 2);
    return url.substr(0, url.find_first_of(":/"));
}

// What `net use` prints on an English Windows, line ends and all.
std::string net_use_transcript() {
    // The rows cover what the parser has to cope with: a storage share, an unavailable drive, a
    // connection without a letter, and a lower-case letter whose remote name holds a blank and
    // whose network name wraps onto the next line.
    return "New connections will be remembered.\r\n"
           "\r\n"
           "\r\n"
           "Status       Local     Remote                    Network\r\n"
           "\r\n"
           "-------------------------------------------------------------------------------\r\n"
           "OK           Z:        \\\\" +
           storage_host() +
           "@SSL\\dav  Web Client Network\r\n"
           "Unavailable  Y:        \\\\nas\\share                Microsoft Windows Network\r\n"
           "OK                     \\\\nas\\IPC$                 Microsoft Windows Network\r\n"
           "Disconnected x:        \\\\backup-host\\Photos Archive\r\n"
           "                                                Microsoft Windows Network\r\n"
           "The command completed successfully.\r\n"
           "\r\n";
}

TEST(WebdavMountUrl, IsTheStorageAddressWithDav) {
    EXPECT_EQ(webdav_mount_url("https://host.example:8443/"), "https://host.example:8443/dav/");
    // Outer blanks and surplus closing slashes go before the suffix is added, so exactly one slash
    // stands in front of dav.
    EXPECT_EQ(webdav_mount_url(" https://host.example// "), "https://host.example/dav/");
    const std::string url = webdav_mount_url(DEFAULT_STORAGE_URL);
    // The configured address can vary, so only the shape of the result is checked: its last five
    // characters, and no doubled slash before dav.
    EXPECT_EQ(url.substr(url.size() - 5), "/dav/");
    EXPECT_EQ(url.find("//dav"), std::string::npos);
    // Without a mount argument the match uses the configured storage address, which is why the
    // provider is built from storage_host().
    EXPECT_TRUE(provider_matches_webdav_url("\\\\" + storage_host() + "@SSL\\dav"));
    EXPECT_FALSE(provider_matches_webdav_url("\\\\" + storage_host() + "\\share"));
}

// Host and path must both match, in either slash style and any letter case. The mount path counts
// in whole parts from the start of the share: \dav\sub passes, while \davx and \xdav fail. A
// DavWWWRoot part in front of it is passed over.
TEST(ProviderMatchesWebdavUrl, RecognisesTheStorageShare) {
    const struct {
        const char* provider;
        const char* mount;
        bool expected;
    } cases[] = {
        {"\\\\storage.vexmoor.example@SSL\\dav", MOUNT, true},
        {"\\\\storage.vexmoor.example@SSL\\DavWWWRoot\\dav", MOUNT, true},
        {"//storage.vexmoor.example@SSL/DavWWWRoot/dav/", MOUNT, true},
        {"\\\\STORAGE.Vexmoor.EXAMPLE@SSL\\DAV", MOUNT, true},
        {"\\\\storage.vexmoor.example@SSL\\dav\\sub", MOUNT, true},
        {"\\\\storage.vexmoor.example\\share", MOUNT, false},
        {"\\\\otherhost@SSL\\dav", MOUNT, false},
        {"\\\\storage.vexmoor.example@SSL\\davx", MOUNT, false},
        {"\\\\storage.vexmoor.example@SSL\\xdav", MOUNT, false},
        {"", MOUNT, false},
        // Port, user name and letter case of the URL don't change the host.
        {"\\\\storage.vexmoor.example@SSL@8443\\dav", "https://storage.vexmoor.example:8443/dav/",
         true},
        {"\\\\storage.vexmoor.example@SSL\\dav", "https://ann@Storage.Vexmoor.Example/dav", true},
        {"\\\\::1@SSL\\dav", "https://[::1]:8443/dav/", true},
        // A nested mount path must appear whole.
        {"\\\\h.example@SSL\\remote.php\\dav", "https://h.example/remote.php/dav/", true},
        {"\\\\h.example@SSL\\dav", "https://h.example/remote.php/dav/", false},
        // Without a path, the host alone decides.
        {"\\\\h.example\\anything", "https://h.example", true},
        {"\\\\h.example\\anything", "https://h.example/?q=1", true},
        // Without a host, nothing matches.
        {"\\\\h.example@SSL\\dav", "not a url", false},
        {"\\\\h.example@SSL\\dav", "h.example/dav", false},
        {"\\\\h.example@SSL\\dav", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(provider_matches_webdav_url(c.provider, c.mount), c.expected)
            << c.provider << " vs " << c.mount;
    }
}

TEST(ParseNetUseOutput, ReadsARealTranscript) {
    // Letters are stored in upper case without the colon, so x: becomes X. The IPC$ row and the
    // wrapped line have no letter and add nothing, which leaves three entries.
    const NetworkDriveInventory expected = {
        {"Z", "\\\\" + storage_host() + "@SSL\\dav"},
        {"Y", "\\\\nas\\share"},
        {"X", "\\\\backup-host\\Photos"},  // cut at the first blank
    };
    EXPECT_EQ(parse_net_use_output(net_use_transcript()), expected);
}

// A line adds an entry only when a single letter with a colon is followed directly by a remote
// name that starts with two backslashes. Other lines are skipped without ending the parse.
TEST(ParseNetUseOutput, PassesOverWhatItDoesNotUnderstand) {
    const struct {
        std::string output;
        NetworkDriveInventory expected;
    } cases[] = {
        {"", {}},
        {"OK Z:\n", {}},                                    // letter is the last token
        {"OK Q: C:\\local\n", {}},                          // not a remote name
        {"OK Z: W: \\\\x\\y\n", {}},                        // only the first letter token counts
        {"OK AB: \\\\x\\y\nOK 1: \\\\x\\y\n", {}},          // not a drive letter
        {"z: \\\\a\\b\nZ: \\\\c\\d", {{"Z", "\\\\c\\d"}}},  // a later line wins
        {"OK\tM:\t\\\\tab\\sep\r", {{"M", "\\\\tab\\sep"}}},
        // Text in another code page must not upset the parser.
        {"Neue Verbindungen werden gespeichert.\r\nStatus  Lokal  Remotename  Netzwerk\r\n"
         "\x9A\x81\xFF  K:  \\\\nas\\B\x81ro  Microsoft Windows-Netzwerk\r\n",
         {{"K", "\\\\nas\\B\x81ro"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_net_use_output(c.output), c.expected) << c.output;
    }
}

TEST(WindowsNetworkDriveMappings, RunsNetUseWithATimeout) {
    testing::FakePlatform fake;
    // The override has to exist before the call, which takes no platform argument. Declaring fake
    // first also makes it outlive the override, since locals are destroyed in reverse order.
    const ScopedPlatformOverride override(fake);
    fake.script_command("net use", 0, net_use_transcript());

    EXPECT_EQ(windows_network_drive_mappings().size(), 3U);
    // ASSERT leaves the test on a mismatch, so the indexing below never reads an empty list. The
    // check on the timeout guards its dereference in the same way.
    ASSERT_EQ(fake.console_calls.size(), 1U);
    EXPECT_EQ(fake.console_calls[0], (std::vector<std::string>{"net", "use"}));
    ASSERT_TRUE(fake.console_timeouts[0].has_value());
    EXPECT_DOUBLE_EQ(*fake.console_timeouts[0], 2.0);
}

TEST(WindowsNetworkDriveMappings, AnyFailureGivesAnEmptyInventory) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);

    EXPECT_TRUE(windows_network_drive_mappings().empty());  // `net` can't be started

    // The output is a complete transcript that would parse to three drives, so the empty result
    // shows that a non-zero exit code discards even usable output.
    fake.script_command("net use", 2, net_use_transcript(), "System error 53 has occurred.");
    EXPECT_TRUE(windows_network_drive_mappings().empty());  // non-zero exit code

    fake.console_scripts["net use"].times_out = true;
    EXPECT_TRUE(windows_network_drive_mappings().empty());

    fake.script_command("net use", 0, net_use_transcript());
    fake.windows = false;
    // Forgets the calls made by the earlier steps, so the last check sees only what happens once
    // the windows flag is off.
    fake.console_calls.clear();
    EXPECT_TRUE(windows_network_drive_mappings().empty());
    EXPECT_TRUE(fake.console_calls.empty());  // nothing is run off Windows
}

TEST(WindowsNetworkDriveMappings, OffWindowsIsEmpty) {
    // No override is installed here, so this call meets the real platform of the test run instead
    // of a fake with its flag cleared.
    EXPECT_TRUE(windows_network_drive_mappings().empty());
}

TEST(IsVexmoorStoragePath, UsesTheGivenInventory) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    const std::string host = storage_host();
    const NetworkDriveInventory inventory = {
        {"Z", "\\\\" + host + "@SSL\\DavWWWRoot\\dav"},
        {"Y", "\\\\nas\\share"},
    };
    // The path is trimmed and its letter matched in any case, so "  Z:\Docs  " and "z:/docs/" both
    // reach the Z entry. A path with neither a letter nor a UNC start is never storage.
    const struct {
        std::string path;
        bool expected;
    } cases[] = {
        {"Z:\\Docs", true},
        {"z:/docs/", true},
        {"  Z:\\Docs  ", true},
        {"Z:", true},
        {"Y:\\x", false},
        {"C:\\Users", false},
        {"relative\\x", false},
        {"\\rooted\\x", false},
        {"", false},
        {" \t ", false},
        // UNC paths straight into the storage's WebDAV share need no inventory.
        {"\\\\" + host + "@SSL\\dav\\Backups", true},
        {"//" + host + "/dav/x", true},
        {"\\\\" + host + "\\share", false},
        {"\\\\nas\\share\\x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_vexmoor_storage_path(c.path, inventory), c.expected) << c.path;
    }
    // A given inventory is enough for every row, including letters it does not list: C: must not
    // cause a lookup.
    EXPECT_TRUE(fake.console_calls.empty());
}

TEST(IsVexmoorStoragePath, FetchesTheInventoryOnlyWhenNoneIsGiven) {
    testing::FakePlatform fake;
    const ScopedPlatformOverride override(fake);
    fake.script_command("net use", 0, net_use_transcript());

    // An empty inventory given by the caller is used as it is, even though Z: is the storage.
    EXPECT_FALSE(is_vexmoor_storage_path("Z:\\Docs", NetworkDriveInventory{}));
    EXPECT_TRUE(fake.console_calls.empty());

    // With the second argument left out, the inventory comes from the scripted command, where Z:
    // is the storage and Y: an ordinary share.
    EXPECT_TRUE(is_vexmoor_storage_path("Z:\\Docs"));
    // Counted before the next call, so the test leaves open whether a second lookup runs the
    // command again.
    EXPECT_EQ(fake.console_calls.size(), 1U);
    EXPECT_FALSE(is_vexmoor_storage_path("Y:\\Docs"));
}

TEST(IsVexmoorStoragePath, OffWindowsIsFalse) {
    testing::FakePlatform fake;
    fake.windows = false;
    const ScopedPlatformOverride override(fake);
    // On Windows both the mapped letter and the direct UNC path below would count as storage, so
    // the false answers come from the platform alone.
    const NetworkDriveInventory inventory = {{"Z", "\\\\" + storage_host() + "@SSL\\dav"}};
    EXPECT_FALSE(is_vexmoor_storage_path("Z:\\Docs", inventory));
    EXPECT_FALSE(is_vexmoor_storage_path("\\\\" + storage_host() + "@SSL\\dav", inventory));
}

}  // namespace
}  // namespace vexmoor
