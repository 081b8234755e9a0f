// Start with Windows for real: the program's own path (also from a folder with blanks and
// letters beyond ASCII), the Run value written and parsed back as Windows parses it, and registry
// refusals that carry the system's text.
#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/startup_entry.h"
#include "platform/platform.h"
#include "platform/win32_text.h"
#include "windows_test_support.h"

namespace vexmoor {
namespace {

constexpr RegistryRoot HKCU = RegistryRoot::current_user;

std::vector<std::wstring> parse_command_line(const std::wstring& line) {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> args(argv, argv + count);
    ::LocalFree(argv);
    return args;
}

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

bool same_path(const std::string& a, const std::string& b) {
    return ::CompareStringOrdinal(utf8_to_wide(a)->c_str(), -1, utf8_to_wide(b)->c_str(), -1,
                                  TRUE) == CSTR_EQUAL;
}

TEST(ExecutablePath, IsThisProgramAbsolute) {
    const std::string path = current_platform().executable_path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(same_path(path, testing::this_program_utf8())) << path;
    EXPECT_NE(path.rfind("\\\\?\\", 0), 0U) << "no long-path prefix: " << path;
    EXPECT_EQ(path[1], ':');
}

// A copy of this program in a folder with blanks and letters beyond ASCII, started through a
// path with ".." in it, names its own place in full.
TEST(ExecutablePath, FromAFolderWithBlanksAndNonAsciiLetters) {
    const std::wstring folder = testing::make_temp_folder(L"Vexmoor \u00dcbung \u5907\u4efd");
    const std::wstring sub = folder + L"\\sub";
    ASSERT_TRUE(::CreateDirectoryW(sub.c_str(), nullptr));
    const std::wstring copy = folder + L"\\vexmoor drive.exe";
    ASSERT_TRUE(::CopyFileW(testing::this_program().c_str(), copy.c_str(), FALSE));

    const auto result = current_platform().run_console_command(
        {wide_to_utf8(sub + L"\\..\\vexmoor drive.exe"), "--child-executable-path"}, true, 60.0);
    EXPECT_EQ(result.exit_code, 0);
    const std::string reported = from_hex(result.stdout_text);
    EXPECT_TRUE(same_path(reported, wide_to_utf8(copy))) << reported;

    ::DeleteFileW(copy.c_str());
    ::RemoveDirectoryW(sub.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

class RunValue : public ::testing::Test {
  protected:
    void TearDown() override {
        const std::wstring key(STARTUP_REG_PATH.begin(), STARTUP_REG_PATH.end());
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Vexmoor Drive");
    }
    std::optional<std::string> stored() {
        return current_platform().registry_read_string(HKCU, std::string(STARTUP_REG_PATH),
                                                       "Vexmoor Drive");
    }
};

TEST_F(RunValue, NamesThisProgramAndTheFlagAsWindowsParsesThem) {
    Platform& platform = current_platform();
    ASSERT_TRUE(sync_startup_entry(platform, true, true));
    const auto value = stored();
    ASSERT_TRUE(value.has_value());
    const auto args = parse_command_line(*utf8_to_wide(*value));
    ASSERT_EQ(args.size(), 2U) << *value;
    EXPECT_TRUE(same_path(wide_to_utf8(args[0]), platform.executable_path()));
    EXPECT_EQ(args[1], L"--start-minimized");

    ASSERT_TRUE(sync_startup_entry(platform, true, false));
    EXPECT_EQ(parse_command_line(*utf8_to_wide(*stored())).size(), 1U);

    ASSERT_TRUE(sync_startup_entry(platform, false, false));
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(sync_startup_entry(platform, false, false));  // already gone
}

// A key under a volatile key must be volatile too: the registry refuses to make a lasting one
// there, and the refusal carries the system's own words.
TEST(RegistryRefusal, CarriesTheSystemsText) {
    const std::string base = "Software\\VexmoorDriveTests\\Volatile." +
                             std::to_string(::GetCurrentProcessId()) + "." +
                             std::to_string(::GetTickCount64());
    const std::wstring wide_base(base.begin(), base.end());
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, wide_base.c_str(), 0, nullptr,
                                REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(handle);

    Platform& platform = current_platform();
    const std::string expected = system_error_text(ERROR_CHILD_MUST_BE_VOLATILE);
    const SystemOutcome text = platform.registry_write_string(HKCU, base + "\\Child", "v", "x");
    EXPECT_FALSE(text);
    EXPECT_EQ(text.error, expected);
    const SystemOutcome number = platform.registry_write_dword(HKCU, base + "\\Child", "n", 1);
    EXPECT_FALSE(number);
    EXPECT_EQ(number.error, expected);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(expected.find('\n'), std::string::npos);

    // A name that is not UTF-8 is refused with a reason as well.
    const SystemOutcome bad = platform.registry_delete_value(HKCU, base, "bad\xff");
    EXPECT_FALSE(bad);
    EXPECT_FALSE(bad.error.empty());

    ::RegDeleteKeyW(HKEY_CURRENT_USER, wide_base.c_str());
}

}  // namespace
}  // namespace vexmoor
