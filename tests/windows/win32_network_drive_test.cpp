// Mapped drives through WNet, the Explorer label values and shell starts, for real under Wine.
#include <windows.h>
// Declarations that need windows.h first.
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/win32_shell.h"

namespace vexmoor {
namespace {

// A letter with no drive behind it, from Z down.
std::string unused_letter() {
    // The search runs from Z down to D, so A, B and C are not offered. If every letter in that
    // range is taken, the result is the empty string, which the caller has to check for.
    for (char c = 'Z'; c >= 'D'; --c) {
        const std::string letter(1, c);
        if (!current_platform().drive_root_exists(letter))
            return letter;
    }
    return {};
}

TEST(Win32NetworkDrive, MappingThatCannotBeMadeCarriesTheSystemsText) {
    Platform& platform = current_platform();
    const std::string letter = unused_letter();
    // An empty letter would be refused for its form alone, and the failure below would then say
    // nothing about the mapping.
    ASSERT_FALSE(letter.empty());
    // Nothing answers there: the mapping fails, says why, and leaves no drive behind.
    const SystemOutcome mapped = platform.map_network_drive(
        letter, "\\\\vexmoor-nowhere.invalid@SSL\\dav", "ann", "/delete *");
    EXPECT_FALSE(mapped);
    EXPECT_FALSE(mapped.error.empty());
    EXPECT_FALSE(platform.drive_root_exists(letter));

    // The failed mapping left nothing to cancel, so cancelling has to fail as well and give its
    // own text.
    const SystemOutcome cancelled = platform.cancel_network_drive(letter);
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(cancelled.error.empty());
}

TEST(Win32NetworkDrive, RefusesWhatIsNotADriveLetter) {
    Platform& platform = current_platform();
    // Nothing, a digit, two letters and a share path: the share and sign-in stay the same
    // throughout, so only the letter differs between rounds.
    for (const char* bad : {"", "1", "ZZ", "\\\\server"}) {
        const SystemOutcome mapped = platform.map_network_drive(bad, "\\\\h\\s", "u", "p");
        EXPECT_FALSE(mapped) << bad;
        // A mapping that failed on the network would also be false with some text. Looking for
        // these words shows that the letter was the reason.
        EXPECT_NE(mapped.error.find("drive letter"), std::string::npos) << bad;
        EXPECT_FALSE(platform.cancel_network_drive(bad)) << bad;
    }
}

TEST(Win32NetworkDrive, ExplorerLabelValues) {
    Platform& platform = current_platform();
    const std::string key =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Q\\DefaultLabel";
    // The key name is the share path with each backslash turned into #, because a backslash would
    // start a subkey: \\storage.vexmoor.example@SSL\DavWWWRoot\dav becomes
    // ##storage.vexmoor.example@SSL#DavWWWRoot#dav.
    const std::string mountpoint =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MountPoints2\\"
        "##storage.vexmoor.example@SSL#DavWWWRoot#dav";
    ASSERT_TRUE(platform.registry_write_string(RegistryRoot::current_user, key, "", "Vexmoor"));
    ASSERT_TRUE(platform.registry_write_string(RegistryRoot::current_user, mountpoint,
                                               "_LabelFromReg", "Vexmoor"));
    EXPECT_EQ(platform.registry_read_string(RegistryRoot::current_user, key, ""), "Vexmoor");
    EXPECT_EQ(
        platform.registry_read_string(RegistryRoot::current_user, mountpoint, "_LabelFromReg"),
        "Vexmoor");
    EXPECT_TRUE(platform.registry_delete_value(RegistryRoot::current_user, key, ""));
    EXPECT_TRUE(
        platform.registry_delete_value(RegistryRoot::current_user, mountpoint, "_LabelFromReg"));
}

// The shell is called from worker threads: each call brings COM up for itself and leaves the
// thread's COM as it found it, also a mode the thread chose before.
TEST(Win32Shell, BringsUpComForTheCallAndLeavesTheThreadsOwn) {
    std::thread([] {
        EXPECT_FALSE(win32_shell_open(L"C:\\vexmoor\\no such program.exe", nullptr));
        const HRESULT first = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(first, S_OK);  // the call left no COM behind on this thread
        EXPECT_FALSE(win32_shell_open(L"C:\\vexmoor\\no such program.exe", nullptr));
        EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);  // still the MTA
        ::CoUninitialize();
        ::CoUninitialize();
    }).join();
}

TEST(Win32Shell, FailureCarriesTheSystemsText) {
    const SystemOutcome started = win32_shell_open(L"C:\\vexmoor\\no such program.exe", nullptr);
    EXPECT_FALSE(started);
    EXPECT_FALSE(started.error.empty());

    // The refusal has to explain itself just as a failed start does, so a caller can show the
    // error text in both cases.
    const SystemOutcome refused = current_platform().open_url("file:///C:/Windows/win.ini");
    EXPECT_FALSE(refused);
    EXPECT_FALSE(refused.error.empty());
}

}  // namespace
}  // namespace vexmoor
