// The other Win32 operations: the single-instance mutex, data protection, text conversion,
// drive roots, the administrator check, DPI awareness and the host name.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/win32_text.h"
#include "windows_test_support.h"

namespace vexmoor {
namespace {

std::string unique_lock_name() {
    return "Local\\VexmoorDrive.Test." + std::to_string(::GetCurrentProcessId()) + "." +
           std::to_string(::GetTickCount64());
}

TEST(Win32Platform, SecondTakeOfTheMutexFindsItThere) {
    Platform& platform = current_platform();
    const std::string name = unique_lock_name();

    auto first = platform.acquire_instance_lock(name);
    EXPECT_FALSE(first.already_exists);
    ASSERT_NE(first.lock, nullptr);

    auto second = platform.acquire_instance_lock(name);
    EXPECT_TRUE(second.already_exists);
    EXPECT_EQ(second.lock, nullptr);

    // Another process sees it too, which is what keeps a second copy from starting.
    const auto other = platform.run_console_command(
        {testing::this_program_utf8(), "--child-try-lock", name}, true, 60.0);
    EXPECT_EQ(other.exit_code, 1);

    first.lock.reset();
    auto third = platform.acquire_instance_lock(name);
    EXPECT_FALSE(third.already_exists);
    EXPECT_NE(third.lock, nullptr);
    third.lock.reset();
    EXPECT_EQ(platform
                  .run_console_command({testing::this_program_utf8(), "--child-try-lock", name},
                                       true, 60.0)
                  .exit_code,
              0);
}

TEST(Win32Platform, ProtectedDataReadsBackOnlyUndamaged) {
    Platform& platform = current_platform();
    std::vector<std::vector<std::uint8_t>> plains = {
        {}, {'p', 'w'}, std::vector<std::uint8_t>(100000, 0xA5)};
    for (const auto& plain : plains) {
        const auto sealed = platform.protect_data(plain);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_GT(sealed->size(), plain.size());
        EXPECT_EQ(platform.unprotect_data(*sealed), plain);

        // The blob ends with its signature, which every implementation checks (Wine leaves
        // some header bytes unchecked, so a byte in the middle would prove nothing there).
        auto damaged = *sealed;
        damaged.back() ^= 0x40;
        EXPECT_EQ(platform.unprotect_data(damaged), std::nullopt);
        auto cut = *sealed;
        cut.resize(cut.size() - 1);
        EXPECT_EQ(platform.unprotect_data(cut), std::nullopt);
    }
    EXPECT_EQ(platform.unprotect_data({}), std::nullopt);
    EXPECT_EQ(platform.unprotect_data({'n', 'o', 't', ' ', 'a', ' ', 'b', 'l', 'o', 'b'}),
              std::nullopt);
}

TEST(Win32Text, ConvertsBetweenUtf8AndUtf16) {
    const std::string text = "Jörg ✓ 密码 😀";
    const auto wide = utf8_to_wide(text);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(*wide, L"J\u00f6rg \u2713 \u5bc6\u7801 \U0001F600");
    EXPECT_EQ(wide_to_utf8(*wide), text);
    EXPECT_EQ(utf8_to_wide(""), std::wstring());

    EXPECT_EQ(utf8_to_wide("bad \xff byte"), std::nullopt);
    EXPECT_EQ(utf8_to_wide("\xc3"), std::nullopt);  // cut in the middle of a character
    EXPECT_EQ(wide_to_utf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");

    // Console output in the OEM code page: 0x81 is ü in 437, 0x5C stays the backslash.
    EXPECT_EQ(code_page_to_utf8("\\\\srv \x81", 437), "\\\\srv \xc3\xbc");
    EXPECT_EQ(code_page_to_utf8("", 437), "");
}

TEST(Win32Platform, DriveRootsThatExistAndThatDoNot) {
    Platform& platform = current_platform();
    EXPECT_TRUE(platform.drive_root_exists("C"));
    EXPECT_TRUE(platform.drive_root_exists("c:"));
    EXPECT_TRUE(platform.drive_root_exists("C:\\"));
    EXPECT_FALSE(platform.drive_root_exists(""));
    EXPECT_FALSE(platform.drive_root_exists("1"));

    const DWORD used = ::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (used & (1u << i))
            continue;
        const std::string letter(1, static_cast<char>('A' + i));
        EXPECT_FALSE(platform.drive_root_exists(letter)) << letter;
    }
}

TEST(Win32Platform, AdministratorCheckAgreesWithTheToken) {
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    ASSERT_TRUE(::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                           DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                           &administrators));
    BOOL member = FALSE;
    ASSERT_TRUE(::CheckTokenMembership(nullptr, administrators, &member));
    ::FreeSid(administrators);
    EXPECT_EQ(current_platform().is_user_admin(), member != FALSE);
}

TEST(Win32Platform, ProcessBecomesDpiAware) {
    current_platform().enable_dpi_awareness();
    EXPECT_TRUE(::IsProcessDPIAware());
    current_platform().enable_dpi_awareness();  // a second call does no harm
}

TEST(Win32Platform, SystemFactsAndRefusals) {
    Platform& platform = current_platform();
    EXPECT_TRUE(platform.is_windows());
    EXPECT_EQ(platform.path_syntax(), PathSyntax::windows);
    EXPECT_FALSE(platform.host_name().empty());
    // Refused before anything is started.
    EXPECT_FALSE(platform.open_url("C:\\Windows\\System32\\calc.exe"));
    EXPECT_FALSE(platform.open_url("file:///C:/Windows/win.ini"));
}

}  // namespace
}  // namespace vexmoor
