// The platform on systems other than Windows: neutral answers for Windows-only operations, the
// host name, message boxes on standard error, and the browser launcher started without a shell.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "platform/web_url.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

// The tests ask the current platform and compare its answers with the system's own or with fixed
// neutral ones. Operations that exist only on Windows must fail quietly through false, an empty
// optional or an outcome with an error text. Opening an address is followed to its end: a small
// launcher script placed first on PATH writes down what it was given. The check on which addresses
// may be opened is also tested alone, without starting anything.
TEST(PosixPlatform, ExecutablePathIsThisProgramWithLinksResolved) {
    const std::string path = current_platform().executable_path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::path(path).is_absolute());
    EXPECT_EQ(path, std::filesystem::canonical("/proc/self/exe").string());
}

TEST(PosixPlatform, AnswersWindowsOnlyOperationsNeutrally) {
    Platform& platform = current_platform();
    EXPECT_FALSE(platform.is_windows());
    EXPECT_EQ(platform.path_syntax(), PathSyntax::posix);

    const std::string run_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    EXPECT_FALSE(
        platform.registry_write_string(RegistryRoot::current_user, run_key, "Vexmoor Drive", "x"));
    EXPECT_FALSE(platform.registry_write_dword(RegistryRoot::current_user, run_key, "n", 1));
    EXPECT_EQ(platform.registry_read_string(RegistryRoot::current_user, run_key, "Vexmoor Drive"),
              std::nullopt);
    EXPECT_EQ(platform.registry_read_dword(RegistryRoot::local_machine, run_key, "n"),
              std::nullopt);
    const SystemOutcome deleted =
        platform.registry_delete_value(RegistryRoot::current_user, run_key, "x");
    EXPECT_FALSE(deleted);
    // The outcome converts to false on failure, and the text must then say why, so that a caller
    // has something to show.
    EXPECT_FALSE(deleted.error.empty());

    EXPECT_EQ(platform.protect_data({1, 2, 3}), std::nullopt);
    EXPECT_EQ(platform.unprotect_data({1, 2, 3}), std::nullopt);

    // This call returns nothing to check; it only has to be harmless here.
    platform.enable_dpi_awareness();
    EXPECT_FALSE(platform.is_user_admin());
    EXPECT_FALSE(platform.drive_root_exists("C"));
    EXPECT_FALSE(platform.start_explorer("/"));
    // Drive mapping is a Windows matter: refused with a reason, never pretended.
    const SystemOutcome mapped = platform.map_network_drive("Z", "\\\\h@SSL\\dav", "ann", "pw");
    EXPECT_FALSE(mapped);
    EXPECT_FALSE(mapped.error.empty());
    EXPECT_FALSE(platform.cancel_network_drive("Z"));
}

TEST(PosixPlatform, InstanceLockNeverReportsAnotherCopy) {
    Platform& platform = current_platform();
    // Both locks are held at the same time under one name, and still neither reports another copy.
    // The lock objects must exist all the same, so callers can treat them as they do on Windows.
    auto first = platform.acquire_instance_lock("Local\\VexmoorDrive.SingleInstance");
    auto second = platform.acquire_instance_lock("Local\\VexmoorDrive.SingleInstance");
    EXPECT_FALSE(first.already_exists);
    EXPECT_FALSE(second.already_exists);
    EXPECT_NE(first.lock, nullptr);
    EXPECT_NE(second.lock, nullptr);
}

TEST(PosixPlatform, HostNameIsTheSystems) {
    // The zeroed array and the size reduced by one keep a terminating zero even if the name fills
    // the buffer.
    char expected[256] = {};
    ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
    EXPECT_EQ(current_platform().host_name(), expected);
}

TEST(PosixPlatform, MessageBoxGoesToStandardError) {
    ::testing::internal::CaptureStderr();
    current_platform().show_message_box("Vexmoor Drive", "Vexmoor Drive is already running.",
                                        MessageBoxKind::information);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Vexmoor Drive: Vexmoor Drive is already running.\n");
}

TEST(WebUrl, OnlyWebAddressesAreOpened) {
    struct Case {
        std::string url;
        bool openable;
    };
    const std::vector<Case> cases = {
        {"https://storage.vexmoor.example", true},
        {"HTTP://storage.vexmoor.example/s/abc?x=1;y=$(id)", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"https://host/\nsecond line", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_openable_web_url(c.url), c.openable) << c.url;
}

// A stand-in xdg-open on PATH records the arguments it was started with.
TEST(PosixPlatform, OpenUrlStartsTheLauncherWithTheUrlAsOneArgument) {
    testing::TempDir dir;
    const auto record = dir.path() / "args";
    // The script prints each argument followed by "|", so an address split in two would show a
    // second bar. It writes to a temporary name and renames it, so that once the record exists it
    // is complete.
    const auto launcher = dir.write(
        "xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" +
                        record.string() + ".tmp\" \"" + record.string() + "\"\n");
    ::chmod(launcher.c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    // The old value is copied because the setenv below may invalidate the pointer from getenv.
    const std::string saved_path = old_path ? old_path : "";
    ::setenv("PATH", (dir.path().string() + ":" + saved_path).c_str(), 1);

    // The address holds a space, a semicolon and a command substitution. A shell would split it
    // and create the file "pwned", whose absence is checked at the end.
    const std::string url =
        "https://storage.vexmoor.example/s/a b;$(touch " + (dir.path() / "pwned").string() + ")";
    const bool started = current_platform().open_url(url).ok;
    // The results are only stored here and checked after PATH is put back, so a failed check
    // cannot leave the changed PATH to later tests.
    const SystemOutcome refusal = current_platform().open_url("file:///etc/passwd");
    const bool refused = !refusal && !refusal.error.empty();
    ::setenv("PATH", saved_path.c_str(), 1);

    EXPECT_TRUE(started);
    EXPECT_TRUE(refused);
    // open_url may return before the launcher has done its work, so the record is awaited for up
    // to 250 times 20 ms, about five seconds.
    for (int i = 0; i < 250 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::stringstream recorded;
    recorded << std::ifstream(record).rdbuf();
    EXPECT_EQ(recorded.str(), url + "|");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

}  // namespace
}  // namespace vexmoor
