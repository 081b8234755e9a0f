// Registry values under a test key of HKEY_CURRENT_USER, the start-up (Run) value written and
// removed the way the application does, and a read under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/windows_command_line.h"

namespace vexmoor {
namespace {

// Values are written and read back through the platform layer, under a key that each test gets for
// itself and that is deleted afterwards. Where the stored type matters, the fixture asks the
// registry directly, so a writer and a reader that agreed on a wrong type would still be caught.
// The last test only reads, because it works on HKEY_LOCAL_MACHINE.
constexpr RegistryRoot HKCU = RegistryRoot::current_user;

class Win32Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the name is made here; the key itself appears with a test's first write, which lets
        // a test read from a key that doesn't exist. The process id keeps two runs at the same
        // time apart.
        key_ = "Software\\VexmoorDriveTests\\" + std::to_string(::GetCurrentProcessId()) + "." +
               std::to_string(::GetTickCount64());
    }
    void TearDown() override {
        // Copying char by char is correct only for ASCII, which key_ is: fixed text, digits and
        // dots. Subkeys with other letters still go, since the deletion starts at key_. The
        // results are ignored because a test that wrote nothing has no key to delete.
        const std::wstring wide(key_.begin(), key_.end());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str());
        ::RegDeleteKeyW(HKEY_CURRENT_USER, wide.c_str());
    }

    // The value's type as stored, or REG_NONE when it is missing.
    DWORD stored_type(const std::string& subkey, const std::wstring& name) const {
        // The subkey is joined on as it stands, so it must be empty or begin with a backslash, and
        // it must be ASCII for the widening below.
        const std::string full = key_ + subkey;
        const std::wstring wide(full.begin(), full.end());
        DWORD type = REG_NONE;
        // RRF_NOEXPAND stops a REG_EXPAND_SZ value from being expanded, so its own type is
        // reported. The null data and size pointers ask for the type alone.
        if (::RegGetValueW(HKEY_CURRENT_USER, wide.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                           &type, nullptr, nullptr) != ERROR_SUCCESS) {
            return REG_NONE;
        }
        return type;
    }

    Platform& platform = current_platform();
    std::string key_;
};

TEST_F(Win32Registry, WritesReadsAndDeletesValues) {
    // Not even the key exists at this point, so this covers a missing key as well as a missing
    // value.
    EXPECT_EQ(platform.registry_read_string(HKCU, key_, "Label"), std::nullopt);
    EXPECT_TRUE(platform.registry_delete_value(HKCU, key_, "Label"));  // nothing there yet

    // None of the keys on this path exist yet, so the write has to create key_, Deeper and Key in
    // one go.
    ASSERT_TRUE(platform.registry_write_string(HKCU, key_ + "\\Deeper\\Key", "Label", "Vexmoor"));
    EXPECT_EQ(platform.registry_read_string(HKCU, key_ + "\\Deeper\\Key", "Label"), "Vexmoor");
    EXPECT_EQ(stored_type("\\Deeper\\Key", L"Label"), static_cast<DWORD>(REG_SZ));

    ASSERT_TRUE(platform.registry_write_string(HKCU, key_, "Label", "second"));
    ASSERT_TRUE(platform.registry_write_string(HKCU, key_, "Label", "replaced"));
    EXPECT_EQ(platform.registry_read_string(HKCU, key_, "label"), "replaced");  // any case

    // This is the largest DWORD, with all 32 bits set. A reader that used that pattern to mean
    // "missing" would fail here.
    ASSERT_TRUE(platform.registry_write_dword(HKCU, key_, "Count", 0xFFFFFFFFu));
    EXPECT_EQ(platform.registry_read_dword(HKCU, key_, "Count"), 0xFFFFFFFFu);
    EXPECT_EQ(stored_type("", L"Count"), static_cast<DWORD>(REG_DWORD));
    // A value of the other type is no value.
    EXPECT_EQ(platform.registry_read_string(HKCU, key_, "Count"), std::nullopt);
    EXPECT_EQ(platform.registry_read_dword(HKCU, key_, "Label"), std::nullopt);

    EXPECT_TRUE(platform.registry_delete_value(HKCU, key_, "Label"));
    EXPECT_EQ(platform.registry_read_string(HKCU, key_, "Label"), std::nullopt);
    // Deleting again still succeeds: true means that the value is gone, not that this call removed
    // it. The same holds when the whole key is missing.
    EXPECT_TRUE(platform.registry_delete_value(HKCU, key_, "Label"));
    EXPECT_TRUE(platform.registry_delete_value(HKCU, key_ + "\\Missing", "Label"));
}

TEST_F(Win32Registry, KeepsTextExactlyAndKnowsTheDefaultValue) {
    // The empty text must come back as an empty string and not as nullopt. The second text needs a
    // surrogate pair in UTF-16, and the 5000 characters would be cut by a small fixed buffer.
    const std::vector<std::string> texts = {"", "Jörg Müller ✓ 密码 😀", std::string(5000, 'x')};
    for (const auto& text : texts) {
        ASSERT_TRUE(platform.registry_write_string(HKCU, key_, "Text", text));
        EXPECT_EQ(platform.registry_read_string(HKCU, key_, "Text"), text);
    }
    ASSERT_TRUE(platform.registry_write_string(HKCU, key_ + "\\Ünïcode", "Näme", "v"));
    EXPECT_EQ(platform.registry_read_string(HKCU, key_ + "\\Ünïcode", "Näme"), "v");

    // The empty name is the key's default value, as DriveIcons\{letter}\DefaultLabel uses it.
    ASSERT_TRUE(platform.registry_write_string(HKCU, key_ + "\\DefaultLabel", "", "Vexmoor"));
    EXPECT_EQ(platform.registry_read_string(HKCU, key_ + "\\DefaultLabel", ""), "Vexmoor");
    EXPECT_EQ(stored_type("\\DefaultLabel", L""), static_cast<DWORD>(REG_SZ));

    // Text that is not UTF-8 can't name anything.
    EXPECT_FALSE(platform.registry_write_string(HKCU, key_, "bad\xff", "v"));
    EXPECT_EQ(platform.registry_read_string(HKCU, key_, "bad\xff"), std::nullopt);
}

TEST_F(Win32Registry, RunValueWrittenAndRemoved) {
    // The path ends like the real Run key but lies under the test key, so nothing is registered to
    // start at sign-in.
    const std::string run_key = key_ + "\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string command = windows_command_line(
        {"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe", "--start-minimized"});
    // The path has spaces and gets quotes; the switch has none and stays bare. This is checked
    // first because the round trip below would succeed with any text.
    ASSERT_EQ(command, "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\" --start-minimized");

    ASSERT_TRUE(platform.registry_write_string(HKCU, run_key, "Vexmoor Drive", command));
    EXPECT_EQ(platform.registry_read_string(HKCU, run_key, "Vexmoor Drive"), command);
    EXPECT_EQ(stored_type("\\Microsoft\\Windows\\CurrentVersion\\Run", L"Vexmoor Drive"),
              static_cast<DWORD>(REG_SZ));

    EXPECT_TRUE(platform.registry_delete_value(HKCU, run_key, "Vexmoor Drive"));
    EXPECT_EQ(platform.registry_read_string(HKCU, run_key, "Vexmoor Drive"), std::nullopt);
    EXPECT_TRUE(platform.registry_delete_value(HKCU, run_key, "Vexmoor Drive"));
}

TEST_F(Win32Registry, ReadsUnderTheLocalMachine) {
    const std::string version_key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    const auto version =
        platform.registry_read_string(RegistryRoot::local_machine, version_key, "CurrentVersion");
    // The value is dereferenced on the next line, so the test has to stop here if it is missing.
    ASSERT_TRUE(version.has_value());
    EXPECT_FALSE(version->empty());
    // The key was read successfully just above, so nullopt here comes from the missing value and
    // not from a key that couldn't be opened.
    EXPECT_EQ(platform.registry_read_dword(RegistryRoot::local_machine, version_key,
                                           "VexmoorNoSuchValue"),
              std::nullopt);
}

}  // namespace
}  // namespace vexmoor
