// The core and the engine on Windows files: config.json with CR LF line ends and replaced while
// others hold it open, the application data folder from APPDATA with the legacy copy, source
// labels of drive roots, the manifest on a real SQLite file in a folder with a non-ASCII name,
// the walk past a junction and a symbolic link, and the user's exclusion patterns on Windows paths.
#include <windows.h>
// After windows.h.
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/backup_config.h"
#include "core/source_paths.h"
#include "engine/backup_manifest.h"
#include "engine/source_walk.h"
#include "platform/file_system.h"
#include "windows_test_support.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class SetEnv {
  public:
    // 32768 characters is the most a Windows environment variable can hold, counting the closing
    // zero, so one fixed buffer is enough. The old value is read before the new one is set.
    SetEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
        wchar_t buffer[32768];
        const DWORD length = ::GetEnvironmentVariableW(name, buffer, 32768);
        // The call returns 0 when there is no value to read, and the size it needs when the buffer
        // is too small. Only a length between the two means that the buffer holds the value.
        had_ = length > 0 && length < 32768;
        if (had_)
            old_ = std::wstring(buffer, length);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    // Passing nullptr removes the variable, so a name that had no value before the test has none
    // after it.
    ~SetEnv() { ::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }

  private:
    // The pointer is kept, not the text, and the destructor uses it again. The name must outlive
    // this object, as a string literal does.
    const wchar_t* name_;
    std::wstring old_;
    bool had_ = false;
};

// Holds a file open the way another program would.
class OpenHandle {
  public:
    // The share flags say what others may do while this handle is open. Without FILE_SHARE_DELETE
    // the file can't be deleted, renamed or replaced.
    OpenHandle(const fs::path& file, DWORD share)
        : handle_(::CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OpenHandle() {
        if (valid())
            ::CloseHandle(handle_);
    }
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with a null handle, so a test
    // against nullptr would miss it.
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Reads from the start of the file, at most 4096 bytes, which is plenty for the small configs
    // used here. If the read fails, the count stays 0 and the result is empty.
    std::string read_all() const {
        std::string content(4096, '\0');
        DWORD got = 0;
        ::SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        ::ReadFile(handle_, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
        content.resize(got);
        return content;
    }

  private:
    HANDLE handle_;
};

// The order of a directory listing is not specified, so compare the result directly only when one
// name is expected.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(path_to_utf8(entry.path().filename()));
    return names;
}

// Line ends must not leak into values, and both UTF-8 text and escaped backslashes must survive
// reading.
TEST(ConfigOnWindows, ReadsAFileWrittenWithCrLfLineEnds) {
    const fs::path folder = testing::make_temp_folder(L"vexmoor-config-crlf");
    const fs::path file = folder / "config.json";
    // The bytes are written as given, so the CR LF pairs really reach the disk. Four backslashes
    // in this source are two in the JSON and one in the value that is read.
    replace_file_atomically(file,
                            "{\r\n  \"username\": \"anna\",\r\n  \"remember_login\": true,\r\n"
                            "  \"device_name\": \"Büro PC\",\r\n"
                            "  \"folders\": [\r\n    \"C:\\\\Users\\\\Анна\\\\Документы\",\r\n"
                            "    \"D:\\\\\"\r\n  ],\r\n  \"schedule\": \"Daily\",\r\n"
                            "  \"schedule_time\": \"21:30\"\r\n}\r\n",
                            "cannot write");
    const BackupConfig config = BackupConfig::load(file);
    EXPECT_EQ(config.username, "anna");
    EXPECT_EQ(config.device_name, "Büro PC");
    EXPECT_EQ(config.folders, (std::vector<std::string>{"C:\\Users\\Анна\\Документы", "D:\\"}));
    EXPECT_EQ(config.schedule, "Daily");
    EXPECT_EQ(config.schedule_time, "21:30");

    // Saved and read back, the record is the same.
    config.save(file);
    // Comparing whole records also covers the fields that the checks above do not name.
    EXPECT_EQ(BackupConfig::load(file), config);
    fs::remove_all(folder);
}

// Replacing a file that someone has open can fail for a moment on Windows. This test overlaps a
// reader of about 300 ms with a save that starts about 50 ms in.
TEST(ConfigOnWindows, SaveWaitsForAReaderThatHoldsTheFileBriefly) {
    const fs::path folder = testing::make_temp_folder(L"vexmoor-config-open");
    const fs::path file = folder / "config.json";
    BackupConfig first;
    first.username = "first";
    first.save(file);
    // Kept as bytes, so that what the reader sees can be compared exactly with the file as it was
    // before the second save.
    const std::string first_bytes = *read_whole_file(file);

    // A reader (the program's own, a virus scanner) holds the file for a moment.
    std::string seen;
    std::thread reader([&] {
        // All three share flags are given, FILE_SHARE_DELETE among them, so this reader permits
        // the file to be replaced under it.
        const OpenHandle handle(file, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        ::Sleep(300);
        // Read only after the pause, when the save has had time to begin. The handle still refers
        // to the file that was opened, so the old content is expected.
        seen = handle.read_all();
    });
    ::Sleep(50);
    // The pause before this gives the reader time to open the file; without it the save could be
    // over before there is anything to collide with.
    BackupConfig second;
    second.username = "second";
    EXPECT_NO_THROW(second.save(file));
    // The thread writes to `seen`, so it must be joined before `seen` is read. The join also makes
    // sure that the handle is closed before the folder is removed.
    reader.join();
    EXPECT_EQ(BackupConfig::load(file).username, "second");
    // The reader saw the whole old file, never a mix.
    EXPECT_EQ(seen, first_bytes);
    fs::remove_all(folder);
}

// The counterpart of the test above: here the holder does not let go, so the save has to give up
// with an exception and leave the old file in place.
TEST(ConfigOnWindows, ALockedFileIsLeftWholeAndTheSaveReportsIt) {
    const fs::path folder = testing::make_temp_folder(L"vexmoor-config-locked");
    const fs::path file = folder / "config.json";
    BackupConfig kept;
    kept.username = "kept";
    kept.save(file);
    {
        // An editor that lets others read only: the file can't be replaced meanwhile.
        const OpenHandle editor(file, FILE_SHARE_READ);
        // If the file were not really held, the save would succeed and the test would say nothing
        // about locking.
        ASSERT_TRUE(editor.valid());
        BackupConfig lost;
        lost.username = "lost";
        EXPECT_THROW(lost.save(file), fs::filesystem_error);
    }
    // The inner block has ended, so the editor's handle is closed and the file can be read and
    // later deleted.
    EXPECT_EQ(BackupConfig::load(file).username, "kept");
    // No temporary file is left behind.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"config.json"});
    fs::remove_all(folder);
}

TEST(AppDataOnWindows, FolderFromAppDataWithTheLegacyFilesCopiedOnce) {
    // The roaming folder has a blank and a non-ASCII letter in its name, so the path from the
    // environment has to be handled as wide text.
    const fs::path roaming =
        fs::path(testing::make_temp_folder(L"vexmoor-appdata")) / utf8_to_path("Roaming Zoë");
    fs::create_directories(roaming / "VexmoorBackup");
    replace_file_atomically(roaming / "VexmoorBackup" / "config.json", "{\"username\": \"old\"}",
                            "cannot write");
    replace_file_atomically(roaming / "VexmoorBackup" / "backup_state.sqlite3", "state",
                            "cannot write");
    // Must stay alive across both calls of app_data_dir() below; its destructor brings the user's
    // real APPDATA back.
    const SetEnv appdata(L"APPDATA", roaming.native());

    // This first call does more than name the folder: it also copies the legacy files, which is
    // why they can be read right afterwards.
    const fs::path folder = app_data_dir();
    EXPECT_EQ(folder, roaming / "VexmoorDrive");
    EXPECT_EQ(read_whole_file(folder / "config.json"), "{\"username\": \"old\"}");
    EXPECT_EQ(read_whole_file(folder / "backup_state.sqlite3"), "state");

    // The copy is made once: files that are there are never replaced.
    replace_file_atomically(roaming / "VexmoorBackup" / "config.json", "{\"username\": \"newer\"}",
                            "cannot write");
    // The legacy config now says "newer", yet the second call must leave the copy with "old".
    // Otherwise settings saved since the move would be overwritten at a later start.
    EXPECT_EQ(app_data_dir(), folder);
    EXPECT_EQ(read_whole_file(folder / "config.json"), "{\"username\": \"old\"}");
    // The roaming folder lies one level inside the temporary folder, so the parent is what has to
    // be removed.
    fs::remove_all(roaming.parent_path());
}

// A drive root has no folder name to use, so its label is built from the letter: "C:\" gives
// "C_Drive".
TEST(SourceLabelOnWindows, DriveRootsAndFolders) {
    EXPECT_EQ(source_label(L"C:\\"), "C_Drive");
    EXPECT_EQ(source_label(L"Z:\\"), "Z_Drive");
    const fs::path folder = testing::make_temp_folder(L"vexmoor-label");
    fs::create_directories(folder / utf8_to_path("Документы"));
    EXPECT_EQ(source_label(folder / utf8_to_path("Документы")), "Документы");
    // Appending an empty path adds a trailing separator, after which filename() is empty. The
    // label must still come from the last real folder.
    EXPECT_EQ(source_label(folder / utf8_to_path("Документы") / ""), "Документы");
    fs::remove_all(folder);
}

// The row is written, the database closed and a second object opened on the same file, so the
// values read must have come from disk.
TEST(ManifestOnWindows, ARealDatabaseInAFolderWithANonAsciiName) {
    const fs::path folder =
        fs::path(testing::make_temp_folder(L"vexmoor-manifest")) / utf8_to_path("Zustand Ä 日本");
    fs::create_directories(folder);
    const fs::path database = folder / "backup_state.sqlite3";
    const std::string key = "C:\\Users\\Анна\\résumé.txt";
    {
        // The nanosecond time of 1700000000000000000 does not fit in 32 bits and is not exact in a
        // double, so it also shows that the column keeps full 64-bit integers.
        BackupManifest manifest(database);
        manifest.upsert(key, "C:\\Users\\Анна", "Backups/PC/Анна/résumé.txt", 12,
                        1700000000000000000, std::string(64, 'a'));
        manifest.close();
    }
    ASSERT_TRUE(fs::is_regular_file(database));
    BackupManifest reopened(database);
    const auto row = reopened.get(key);
    // The checks below dereference the row, so a missing one has to end the test here.
    ASSERT_TRUE(row);
    EXPECT_EQ(row->local_path, key);
    EXPECT_EQ(row->remote_path, "Backups/PC/Анна/résumé.txt");
    EXPECT_EQ(row->size, 12);
    EXPECT_EQ(row->mtime_ns, 1700000000000000000);
    // Keys are compared as the exact text: another case is another file's row.
    EXPECT_FALSE(reopened.get("c:\\users\\анна\\résumé.txt"));
    // Windows does not delete a file that SQLite still has open, so the database is closed before
    // the folder is removed.
    reopened.close();
    fs::remove_all(folder.parent_path());
}

// A junction (mount point) from `link` to the folder `target`, as mklink /J makes it.
bool make_junction(const fs::path& link, const fs::path& target) {
    // A junction is an empty directory with reparse data attached, so the directory comes first.
    // An existing one makes this fail.
    if (!::CreateDirectoryW(link.c_str(), nullptr))
        return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).native();
    const std::wstring& print = target.native();
    // Both names are stored one after the other, each with a closing zero, and sizes are counted
    // in bytes, not characters.
    const std::size_t path_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // The first 8 bytes hold the tag, the data length and a reserved field; the next 8 hold the
    // offset and length of each name. For the target "C:\T" the substitute has 8 characters and
    // the print name 4, so path_bytes is (9 + 5) * 2 = 28 and the buffer has 44 bytes.
    std::vector<unsigned char> buffer(8 + 8 + path_bytes, 0);
    // The fields are 16 bits wide, so the names must stay short enough for their byte counts to
    // fit. memcpy avoids writing through a misaligned or wrongly typed pointer.
    const auto put16 = [&](std::size_t at, std::size_t value) {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(buffer.data() + at, &v, 2);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    // The data length leaves out the first 8 bytes: 8 + 28 = 36 in the example.
    put16(4, 8 + path_bytes);                              // data length
    put16(8, 0);                                           // substitute offset
    put16(10, substitute.size() * sizeof(wchar_t));        // substitute length
    // Offsets count from the start of the names, not of the buffer, and the lengths leave out the
    // closing zero. In the example the substitute length is 16, the print offset 18 and the print
    // length 8.
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // print offset
    put16(14, print.size() * sizeof(wchar_t));             // print length
    // Only the characters are copied; the closing zeros are there already because the buffer was
    // filled with zeros.
    std::memcpy(buffer.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                print.size() * sizeof(wchar_t));

    // FILE_FLAG_BACKUP_SEMANTICS is required to open a directory, and FILE_FLAG_OPEN_REPARSE_POINT
    // opens the directory itself and not what it may point to.
    const HANDLE handle =
        ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const BOOL done =
        ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                          static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    return done != FALSE;
}

// The junction leads back to the top, so a walk that entered it would meet the same files again
// under "Junction", and could go round without end.
TEST(WalkOnWindows, NeitherAJunctionNorASymbolicLinkIsEntered) {
    const fs::path top = testing::make_temp_folder(L"vexmoor-walk-links");
    fs::create_directories(top / "Real" / "Deep");
    replace_file_atomically(top / "Real" / "Deep" / "file.txt", "content", "cannot write");
    replace_file_atomically(top / "top.txt", "top", "cannot write");
    // A junction back up to the top, and a symbolic link to the real folder.
    if (!make_junction(top / "Junction", top)) {
        // A file system without reparse points can't show the behaviour, so the test is skipped,
        // not failed.
        GTEST_SKIP() << "this system makes no junctions (error " << ::GetLastError() << ")";
    }
    // Creating a symbolic link may need a privilege or developer mode. If it is refused, the test
    // goes on with the junction alone, and the message below tells which case ran.
    const bool symbolic = ::CreateSymbolicLinkW(
        (top / "Symbolic").c_str(), (top / "Real").c_str(),
        SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);

    std::vector<std::string> found;
    std::vector<std::string> errors;
    WalkPolicy policy;
    // Errors are collected and the walk continues, so that a link reported as an error shows up in
    // the final check.
    policy.on_error = [&](const fs::path& path, const std::string& reason) {
        errors.push_back(path_to_utf8(path) + ": " + reason);
        return WalkStep::go_on;
    };
    const auto end = walk_source_folder(top, policy, [&](const WalkedFile& file) {
        found.push_back(path_to_utf8(file.path.lexically_relative(top)));
        return WalkStep::go_on;
    });
    EXPECT_EQ(end, WalkEnd::finished);
    // Sorted because the expected list should not depend on the order in which the file system
    // returns names.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Real\\Deep\\file.txt", "top.txt"}))
        << (symbolic ? "with" : "without") << " a symbolic link";
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The links are removed by themselves first, so that remove_all has only real folders to go
    // through and does not meet a junction to the folder it is deleting.
    fs::remove(top / "Junction");
    if (symbolic)
        fs::remove(top / "Symbolic");
    fs::remove_all(top);
}

TEST(WalkOnWindows, UserPatternsMatchWindowsPathsWithoutRegardToCase) {
    const fs::path top = testing::make_temp_folder(L"vexmoor-walk-patterns");
    // The last name is "Straße" in UTF-8 bytes. The literal is split before the "e" because that
    // letter is a hexadecimal digit and would otherwise be read as part of the \x9f escape.
    for (const char* relative : {"Main.C", "Build.TMP", "Web/Node_Modules/lib/x.js",
                                 "Docs/Drafts/d1.txt", "Old/Docs/Drafts/d2.txt",
                                 "Stra\xc3\x9f"
                                 "e/keep.txt"}) {
        const fs::path file = top / utf8_to_path(relative);
        fs::create_directories(file.parent_path());
        replace_file_atomically(file, "x", "cannot write");
    }
    // A pattern with a slash in the middle is tied to the top: "docs/drafts/" removes
    // "Docs/Drafts" but not "Old/Docs/Drafts". "node_modules/" has none and matches under "Web"
    // too. "STRASSE/" matches "Straße" only if case folding turns "ß" into "ss"; lowercasing alone
    // would not do it.
    const ExclusionRules patterns({"*.tmp", "node_modules/", "docs/drafts/", "STRASSE/"},
                                  PathSyntax::windows);
    std::vector<std::string> found;
    std::vector<std::string> excluded;
    WalkPolicy policy;
    // The policy holds a pointer, so the rules must outlive the walk.
    policy.patterns = &patterns;
    policy.on_pattern_excluded_file = [&](const fs::path& file) {
        excluded.push_back(path_to_utf8(file.lexically_relative(top)));
    };
    walk_source_folder(top, policy, [&](const WalkedFile& file) {
        found.push_back(path_to_utf8(file.path.lexically_relative(top)));
        return WalkStep::go_on;
    });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Main.C", "Old\\Docs\\Drafts\\d2.txt"}));
    // Only a file matched by itself is reported. Files below an excluded folder, such as "x.js" or
    // "keep.txt", are not, because the folder is left out as a whole.
    EXPECT_EQ(excluded, std::vector<std::string>{"Build.TMP"});
    fs::remove_all(top);
}

TEST(WalkOnWindows, PathsLongerThan260Characters) {
    const fs::path top = testing::make_temp_folder(L"vexmoor-walk-long");
    // Five parts of 60 characters with their separators add 305 to the temporary folder's path.
    // Each part stays below the limit of 255 for a single name.
    const std::wstring part(60, L'ü');
    fs::path deep = top;
    for (int i = 0; i < 5; ++i)
        deep /= part;
    // Made through the platform layer's own calls, which take the extended form.
    std::error_code ec;
    // The "\\?\" prefix lifts the usual limit of 260 characters. It needs an absolute path with
    // backslashes, since Windows does not tidy up a path in this form.
    fs::create_directories(fs::path(L"\\\\?\\" + deep.native()), ec);
    ASSERT_FALSE(ec) << ec.message();
    const fs::path file = deep / "far.txt";
    // Guards the premise: with a shorter path the rest would pass without testing anything about
    // length.
    ASSERT_GT(file.native().size(), 260u);
    replace_file_atomically(file, "far down", "cannot write");
    EXPECT_EQ(read_whole_file(file), "far down");
    const auto facts = file_facts(file);
    ASSERT_TRUE(facts);
    // "far down" is 8 bytes, so the size belongs to the file just written.
    EXPECT_EQ(facts->size, 8);

    std::vector<fs::path> found;
    std::vector<std::string> errors;
    WalkPolicy policy;
    policy.on_error = [&](const fs::path& path, const std::string& reason) {
        errors.push_back(path_to_utf8(path) + ": " + reason);
        return WalkStep::go_on;
    };
    walk_source_folder(top, policy, [&](const WalkedFile& walked) {
        found.push_back(walked.path);
        return WalkStep::go_on;
    });
    // The walk must report the path in the form it was given, without the extended prefix, or it
    // would not match paths built elsewhere from the same folder.
    EXPECT_EQ(found, std::vector<fs::path>{file});
    EXPECT_TRUE(errors.empty()) << errors.front();
    // The prefix is needed for deleting as well. Taking the error code keeps a failed cleanup from
    // throwing after the checks are done.
    fs::remove_all(fs::path(L"\\\\?\\" + top.native()), ec);
}

}  // namespace
}  // namespace vexmoor
