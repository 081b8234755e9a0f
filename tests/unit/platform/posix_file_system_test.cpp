// The file-system seam on this system: facts, identity, reading, atomic replace, times, folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // The old value is copied before the change because setenv may invalidate the text getenv
    // points to. A null value removes the variable for the test.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // An empty old_ means the variable was not set before, so it is removed again instead of being
    // left as an empty string.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PosixFileSystemTest, FactsFollowLinksAndKeepNanoseconds) {
    testing::TempDir temp;
    const fs::path file = temp.write("a.txt", "hello");
    // The first entry is the access time and the second the modification time. They differ, so a
    // mix-up of the two would show.
    const timespec times[2] = {{1600000000, 5}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    fs::create_symlink(file, temp / "link");
    fs::create_symlink(temp / "gone", temp / "broken");

    // Asked through the link, the facts are those of the target: 5 bytes for "hello", and
    // 1700000000 seconds plus 123456789 ns joined into one count.
    const auto facts = file_facts(temp / "link");
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->regular);
    EXPECT_FALSE(facts->folder);
    EXPECT_EQ(facts->size, 5);
    EXPECT_EQ(facts->mtime_ns, 1700000000123456789LL);

    const auto folder = file_facts(temp.path());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->folder);
    EXPECT_FALSE(folder->regular);

    // A broken link, a missing name and a path that goes on below a file all give an empty result
    // rather than an exception.
    EXPECT_FALSE(file_facts(temp / "broken"));
    EXPECT_FALSE(file_facts(temp / "missing"));
    EXPECT_FALSE(file_facts(temp / "a.txt" / "below-a-file"));

    const auto file_times = read_file_times(file);
    ASSERT_TRUE(file_times);
    EXPECT_EQ(file_times->accessed_ns, 1600000000000000005LL);
    EXPECT_EQ(file_times->modified_ns, 1700000000123456789LL);
    // A time before 1970 must be split rounding down, since the nanosecond part of a timespec
    // cannot be negative: -1500000001 becomes -2 seconds plus 499999999 ns.
    ASSERT_TRUE(write_file_times(file, {-1500000001LL, 42}));
    EXPECT_EQ(read_file_times(file)->accessed_ns, -1500000001LL);
    EXPECT_EQ(read_file_times(file)->modified_ns, 42);
}

TEST(PosixFileSystemTest, FolderIdentitySeesThroughLinks) {
    testing::TempDir temp;
    fs::create_directories(temp / "A/B");
    fs::create_directory_symlink(temp / "A", temp / "A/B/up");

    const auto a = folder_identity(temp / "A");
    ASSERT_TRUE(a);
    EXPECT_EQ(folder_identity(temp / "A/B/up"), a);
    EXPECT_NE(folder_identity(temp / "A/B"), a);
    EXPECT_FALSE(folder_identity(temp / "missing"));

    std::error_code ec;
    // The path goes from A/B through the link back to A, down to B and up again, so it ends at A.
    EXPECT_EQ(resolved_path(temp / "A/B/up/B/..", ec), fs::canonical(temp / "A"));
    EXPECT_FALSE(ec);
    // On failure the result is empty and ec is set; both are checked, since ec was clear after the
    // call before.
    EXPECT_TRUE(resolved_path(temp / "missing", ec).empty());
    EXPECT_TRUE(ec);
    // A/B holds only the link and A holds only the real folder B, so each loop sees one kind.
    for (const auto& entry : fs::directory_iterator(temp / "A/B"))
        EXPECT_TRUE(is_link(entry)) << entry.path();
    for (const auto& entry : fs::directory_iterator(temp / "A"))
        EXPECT_FALSE(is_link(entry)) << entry.path();
    // Equal identities must hash alike, or an unordered container would fail to find a folder
    // reached by another path.
    EXPECT_EQ(FolderIdentityHash{}(*a), FolderIdentityHash{}(*folder_identity(temp / "A/B/up")));
}

// The listing tells every kind of entry as the standard library's directory iterator does:
// links (broken ones and loops included) are links, and a link leading to a folder is a folder.
TEST(PosixFileSystemTest, ListingTellsKindsAsTheDirectoryIteratorDoes) {
    testing::TempDir temp;
    const fs::path top = temp / "top";
    fs::create_directories(top / "sub");
    std::ofstream(top / "file.txt") << "x";
    std::ofstream(top / ".hidden") << "x";
    // The name begins like the parent entry but is an ordinary file, so a listing that skips names
    // by their leading dots would lose it.
    std::ofstream(top / "..dots") << "x";
    fs::create_symlink(top / "file.txt", top / "to-file");
    fs::create_directory_symlink(top / "sub", top / "to-sub");
    fs::create_symlink(top / "missing", top / "broken");
    fs::create_symlink(top / "loop", top / "loop");
    ASSERT_EQ(::mkfifo((top / "fifo").c_str(), 0600), 0);

    using Kind = std::pair<bool, bool>;  // folder, link
    std::map<fs::path, Kind> expected;
    for (const auto& entry : fs::directory_iterator(top)) {
        std::error_code ec;
        // For the broken link and the loop there is no target to ask about, so they count as links
        // that are not folders.
        expected[entry.path()] = Kind{entry.is_directory(ec) && !ec, is_link(entry)};
    }
    // The nine are sub, file.txt, .hidden, ..dots, to-file, to-sub, broken, loop and fifo; the
    // count guards against a setup step that failed to create its entry.
    ASSERT_EQ(expected.size(), 9U);
    // The same folder is listed without and with a trailing slash, and both must give the same
    // paths.
    for (const fs::path& folder : {top, fs::path(top.native() + "/")}) {
        std::error_code ec;
        std::map<fs::path, Kind> listed;
        for (const FolderEntry& entry : list_folder(folder, ec))
            listed[entry.path] = Kind{entry.folder, entry.link};
        EXPECT_FALSE(ec);
        for (const auto& [path, kind] : expected) {
            // The count is asserted first because listed[path] would insert a missing entry and so
            // hide it from the size check below, which is there to catch extra entries.
            ASSERT_EQ(listed.count(path), 1U) << path;
            EXPECT_EQ(listed[path], kind) << path;
        }
        EXPECT_EQ(listed.size(), expected.size());
    }

    // A failed listing returns nothing and hands over the system's error: a missing folder, a file
    // in place of a folder, and a link that leads to itself each keep their own code.
    for (const auto& [folder, error] :
         {std::pair{top / "missing", ENOENT}, std::pair{top / "file.txt", ENOTDIR},
          std::pair{top / "loop", ELOOP}}) {
        std::error_code ec;
        EXPECT_TRUE(list_folder(folder, ec).empty()) << folder;
        EXPECT_EQ(ec, std::error_code(error, std::generic_category())) << folder;
    }
}

TEST(PosixFileSystemTest, ReaderFillsWholeBlocksAndReportsFailures) {
    testing::TempDir temp;
    const std::string content(100000, 'x');
    const fs::path file = temp.write("big.bin", content);

    FileReader reader(file);
    std::string buffer(65536, '\0');
    // Of 100000 bytes the first read fills the block of 65536, the second returns the remaining
    // 34464, and 0 then marks the end of the file.
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 65536U);
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 100000U - 65536U);
    EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 0U);

    EXPECT_THROW(FileReader(temp / "missing"), fs::filesystem_error);
    FileReader folder(temp.path());  // opens; reading a folder fails
    EXPECT_THROW(folder.read(buffer.data(), buffer.size()), fs::filesystem_error);

    EXPECT_EQ(read_whole_file(file), content);
    EXPECT_FALSE(read_whole_file(temp / "missing"));
}

TEST(PosixFileSystemTest, AtomicReplaceWritesOwnerOnlyAndLeavesNothingBehind) {
    testing::TempDir temp;
    const fs::path file = temp.write("config.json", "old");

    replace_file_atomically(file, "new content", "cannot save");
    EXPECT_EQ(read_whole_file(file), "new content");
    // The permissions must be exactly read and write for the owner, whatever the replaced file
    // had.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path()))
        ++entries;
    // One entry means that the new file took the place of the old one and no temporary file stayed
    // beside it.
    EXPECT_EQ(entries, 1);

    try {
        // The parent folder does not exist, so the failure comes when the new file is created. The
        // caller's text must open the message, followed by the step that failed.
        replace_file_atomically(temp / "gone" / "x.json", "x", "cannot save the settings");
        ADD_FAILURE() << "no failure";
    } catch (const fs::filesystem_error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot save the settings: cannot create"),
                  std::string::npos)
            << error.what();
    }
}

TEST(PosixFileSystemTest, FoldersFromTheEnvironment) {
    {
        // The base folder is looked up in the order APPDATA, LOCALAPPDATA, home. Here the first is
        // unset, so the second wins although HOME is set as well.
        ScopedEnv home("HOME", "/home/ann");
        ScopedEnv appdata("APPDATA", nullptr);
        ScopedEnv local("LOCALAPPDATA", "/data/local");
        EXPECT_EQ(home_folder(), fs::path("/home/ann"));
        EXPECT_EQ(app_data_base_folder(), fs::path("/data/local"));
        EXPECT_EQ(environment_text("LOCALAPPDATA"), "/data/local");
        EXPECT_FALSE(environment_text("APPDATA"));
    }
    {
        ScopedEnv home("HOME", "/home/ann");
        ScopedEnv appdata("APPDATA", "");  // empty counts as unset
        ScopedEnv local("LOCALAPPDATA", nullptr);
        EXPECT_EQ(app_data_base_folder(), fs::path("/home/ann"));
    }
}

TEST(PosixFileSystemTest, PathTextAndLocalTime) {
    const std::string name = "/tmp/Ελληνικά/日本語/Ünïcödé.txt";
    EXPECT_EQ(path_to_utf8(utf8_to_path(name)), name);
    EXPECT_EQ(file_system_path_syntax(), PathSyntax::posix);

    // The calendar fields depend on the zone, so UTC is set first; 1700000000 is then 2023-11-14
    // 22:13:20. tm_year counts from 1900 and tm_mon from 0.
    ScopedEnv zone("TZ", "UTC");
    ::tzset();
    const auto parts = local_time(1700000000);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->tm_year + 1900, 2023);
    EXPECT_EQ(parts->tm_mon + 1, 11);
    EXPECT_EQ(parts->tm_mday, 14);
    EXPECT_EQ(parts->tm_hour, 22);
    EXPECT_EQ(parts->tm_min, 13);
}

}  // namespace
}  // namespace vexmoor
