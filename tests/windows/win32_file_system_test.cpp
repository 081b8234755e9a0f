// The file-system seam on Windows: names in several scripts, atomic replace over an existing
// file, file times to the 100 ns step, folder identity, folders from the environment, local time.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "windows_test_support.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Names that the ANSI code page of any one system can't hold all at once.
const char* const SCRIPT_NAMES[] = {"Ελληνικά", "日本語", "Ünïcödé", "Кириллица", "emoji 😀"};

fs::path temp_folder(const wchar_t* stem) {
    return fs::path(testing::make_temp_folder(stem));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t buffer[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
        if (length > 0 && length < 32768)
            old_ = std::wstring(buffer, length);
        ::SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnv() { ::SetEnvironmentVariableW(name_, old_.empty() ? nullptr : old_.c_str()); }

  private:
    const wchar_t* name_;
    std::wstring old_;
};

TEST(Win32FileSystem, NamesInSeveralScriptsRoundTripThroughUtf8) {
    const fs::path folder = temp_folder(L"vexmoor-names");
    for (const char* name : SCRIPT_NAMES) {
        SCOPED_TRACE(name);
        const fs::path sub = folder / utf8_to_path(name);
        const fs::path file = sub / utf8_to_path(std::string(name) + ".txt");
        // The UTF-16 name is the one the system shows: no '?' from a code page on the way.
        EXPECT_EQ(path_to_utf8(file.filename()), std::string(name) + ".txt");
        EXPECT_EQ(file.native().find(L'?'), std::wstring::npos);

        ASSERT_TRUE(fs::create_directory(sub));
        replace_file_atomically(file, name, "cannot save");
        EXPECT_EQ(read_whole_file(file), std::string(name));

        const auto facts = file_facts(file);
        ASSERT_TRUE(facts);
        EXPECT_TRUE(facts->regular);
        EXPECT_EQ(facts->size, static_cast<std::int64_t>(std::string(name).size()));
        const auto folder_facts = file_facts(sub);
        ASSERT_TRUE(folder_facts);
        EXPECT_TRUE(folder_facts->folder);

        // The listing gives back the same text.
        bool listed = false;
        for (const auto& entry : fs::directory_iterator(sub))
            listed = listed || path_to_utf8(entry.path().filename()) == std::string(name) + ".txt";
        EXPECT_TRUE(listed);
    }
    EXPECT_FALSE(file_facts(folder / "missing.txt"));
    EXPECT_FALSE(file_facts(folder / "missing" / "below.txt"));
    EXPECT_EQ(file_system_path_syntax(), PathSyntax::windows);
    fs::remove_all(folder);
}

TEST(Win32FileSystem, AtomicReplaceOverAnExistingFileLeavesNothingBehind) {
    const fs::path folder = temp_folder(L"vexmoor-replace");
    const fs::path file = folder / utf8_to_path("config Ελληνικά.json");
    replace_file_atomically(file, "first", "cannot save the settings");
    replace_file_atomically(file, "second, longer", "cannot save the settings");
    EXPECT_EQ(read_whole_file(file), "second, longer");
    replace_file_atomically(file, "", "cannot save the settings");
    EXPECT_EQ(read_whole_file(file), "");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A target that is a folder can't be replaced; the failure names the step and the prefix.
    fs::create_directory(folder / "in the way");
    try {
        replace_file_atomically(folder / "in the way", "x", "cannot save the settings");
        ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot save the settings: cannot replace"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(replace_file_atomically(folder / "gone" / "x.json", "x", "cannot save"),
                 fs::filesystem_error);
    fs::remove_all(folder);
}

TEST(Win32FileSystem, FileTimesKeepTheHundredNanosecondStep) {
    const fs::path folder = temp_folder(L"vexmoor-times");
    const fs::path file = folder / utf8_to_path("日本語.bin");
    replace_file_atomically(file, "abc", "cannot save");

    // 2023-11-14 22:13:20.1234567 UTC; the 89 ns below the step are dropped.
    const FileTimes times{1600000000987654300LL, 1700000000123456789LL};
    ASSERT_TRUE(write_file_times(file, times));
    const auto read = read_file_times(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->modified_ns, 1700000000123456700LL);
    EXPECT_EQ(read->accessed_ns, 1600000000987654300LL);
    const auto facts = file_facts(file);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->mtime_ns, 1700000000123456700LL);

    // Before 1970 too.
    ASSERT_TRUE(write_file_times(file, {-1234567800LL, -100LL}));
    EXPECT_EQ(read_file_times(file)->modified_ns, -100LL);
    EXPECT_EQ(read_file_times(file)->accessed_ns, -1234567800LL);
    fs::remove_all(folder);
}

TEST(Win32FileSystem, ReaderAndFolderIdentity) {
    const fs::path folder = temp_folder(L"vexmoor-reader");
    const std::string content(100000, 'x');
    const fs::path file = folder / utf8_to_path("Ünïcödé.bin");
    replace_file_atomically(file, content, "cannot save");

    {
        // Closed at the end of the block: Windows keeps an open file's folder from going away.
        FileReader reader(file);
        std::string buffer(65536, '\0');
        EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 65536U);
        EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 100000U - 65536U);
        EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 0U);
    }
    EXPECT_THROW(FileReader(folder / "missing"), fs::filesystem_error);
    EXPECT_FALSE(read_whole_file(folder / "missing"));

    fs::create_directories(folder / "A" / "B");
    const auto a = folder_identity(folder / "A");
    ASSERT_TRUE(a);
    EXPECT_EQ(folder_identity(folder / "A" / "B" / ".."), a);
    EXPECT_NE(folder_identity(folder / "A" / "B"), a);
    EXPECT_FALSE(folder_identity(folder / "missing"));
    fs::remove_all(folder);
}

TEST(Win32FileSystem, FoldersFromTheEnvironment) {
    const fs::path system_profile = home_folder();  // as this prefix's user has it
    ASSERT_FALSE(system_profile.empty());
    ScopedEnv profile(L"USERPROFILE", L"C:\\Users\\Zoë");
    ScopedEnv appdata(L"APPDATA", nullptr);
    ScopedEnv local(L"LOCALAPPDATA", L"C:\\Users\\Zoë\\AppData\\Local");
    EXPECT_EQ(home_folder().native(), std::wstring(L"C:\\Users\\Zo\u00EB"));
    EXPECT_EQ(app_data_base_folder().native(),
              std::wstring(L"C:\\Users\\Zo\u00EB\\AppData\\Local"));
    EXPECT_EQ(environment_text("USERPROFILE"), "C:\\Users\\Zoë");
    EXPECT_FALSE(environment_text("APPDATA"));
    {
        // Without USERPROFILE the system's own profile folder, never HOME or a guess.
        ScopedEnv no_profile(L"USERPROFILE", nullptr);
        ScopedEnv home(L"HOME", L"Z:\\not\\the\\profile");
        ScopedEnv drive(L"HOMEDRIVE", L"D:");
        ScopedEnv path(L"HOMEPATH", L"\\Home\\Zoë");
        EXPECT_EQ(home_folder(), system_profile);
    }
}

TEST(Win32FileSystem, LocalTimeFollowsTheZone) {
    // An instant as local parts; UTC+0 keeps the test independent of the prefix's zone only if
    // the zone is asked the same way, so compare with the system's own conversion.
    const std::time_t instant = 1700000000;
    const auto parts = local_time(instant);
    ASSERT_TRUE(parts);
    FILETIME utc{};
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(instant) * 10000000ULL) + 116444736000000000ULL;
    utc.dwLowDateTime = static_cast<DWORD>(ticks);
    utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc_parts{};
    SYSTEMTIME local_parts{};
    ASSERT_TRUE(::FileTimeToSystemTime(&utc, &utc_parts));
    ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &utc_parts, &local_parts));
    EXPECT_EQ(parts->tm_year + 1900, local_parts.wYear);
    EXPECT_EQ(parts->tm_mon + 1, local_parts.wMonth);
    EXPECT_EQ(parts->tm_mday, local_parts.wDay);
    EXPECT_EQ(parts->tm_hour, local_parts.wHour);
    EXPECT_EQ(parts->tm_min, local_parts.wMinute);
    EXPECT_EQ(parts->tm_sec, local_parts.wSecond);
}

}  // namespace
}  // namespace vexmoor

namespace vexmoor {
namespace {

TEST(Win32FileSystemResolve, ResolvedPathIsAbsoluteNormalAndSpelledAsOnDisk) {
    const fs::path folder = fs::path(testing::make_temp_folder(L"vexmoor-resolve"));
    fs::create_directories(folder / utf8_to_path("Ελληνικά") / "Sub");
    std::error_code ec;
    const fs::path base = resolved_path(folder, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(base.is_absolute());
    EXPECT_EQ(base.native().rfind(L"\\\\?\\", 0), std::wstring::npos) << path_to_utf8(base);

    // "." and ".." go, and the case is the one the folder was made with.
    const fs::path resolved =
        resolved_path(folder / utf8_to_path("ελληνικά") / "sub" / ".." / "." / "SUB", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(resolved, base / utf8_to_path("Ελληνικά") / "Sub");

    EXPECT_TRUE(resolved_path(folder / "missing", ec).empty());
    EXPECT_TRUE(ec);

    // A plain folder is no link.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(is_link(entry)) << path_to_utf8(entry.path());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace vexmoor
