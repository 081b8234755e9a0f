// Tests of the application data folder, the legacy copy and the two fixed file paths.
#include "core/app_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Puts back the environment variables a test changes.
class SavedEnvironment {
  public:
    SavedEnvironment() {
        for (const char* name : NAMES) {
            const char* value = std::getenv(name);
            // The value is copied into a string because a later setenv may invalidate the pointer
            // from getenv. nullopt records "was not set", which differs from being set to an empty
            // string.
            saved_.emplace_back(value == nullptr ? std::nullopt
                                                 : std::optional<std::string>(value));
        }
    }
    ~SavedEnvironment() {
        // saved_[i] belongs to NAMES[i], as the constructor filled the vector in the same order. A
        // variable that was not set before is removed again.
        for (std::size_t i = 0; i < NAMES.size(); ++i) {
            if (saved_[i]) {
                ::setenv(NAMES[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(NAMES[i]);
            }
        }
    }

  private:
    // Only these variables are restored; a test that changes another one has to add it here, or
    // the change leaks into the tests that follow.
    static constexpr std::array<const char*, 3> NAMES = {"APPDATA", "LOCALAPPDATA", "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

// Reads in binary, so NUL bytes survive. A missing file gives an empty string, the same as an
// empty file.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct FileTimes {
    timespec accessed;
    timespec modified;
};

// A failing ASSERT only returns from this helper; the calling test goes on, although it is marked
// as failed.
void set_times(const fs::path& file, const FileTimes& times) {
    // utimensat expects the access time first and the modification time second.
    const timespec values[2] = {times.accessed, times.modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), values, 0), 0);
}

FileTimes times_of(const fs::path& file) {
    struct stat info {};
    // ASSERT cannot be used in a function that returns a value, hence EXPECT.
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return {info.st_atim, info.st_mtim};
}

// Compares down to the nanosecond, so a copy that kept only whole seconds would be noticed.
bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted to be comparable with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

class AppDataDir : public ::testing::Test {
  protected:
    // The order of these members matters: the environment is saved before SetUp changes it and
    // restored last, and roaming_ is built from temp_, so it has to follow it.
    SavedEnvironment environment_;
    testing::TempDir temp_;
    fs::path roaming_ = temp_ / "Roaming";

    // Only the variable is set; the Roaming folder itself does not exist yet, so app_data_dir has
    // to make the missing parent as well.
    void SetUp() override { ::setenv("APPDATA", roaming_.c_str(), 1); }

    fs::path legacy() const { return roaming_ / "VexmoorBackup"; }
    fs::path folder() const { return roaming_ / "VexmoorDrive"; }
};

// Walks down the order APPDATA, LOCALAPPDATA, HOME. An empty variable must be passed over like an
// unset one: APPDATA is tried empty and then unset, LOCALAPPDATA empty.
TEST_F(AppDataDir, PicksTheBaseFolderFromTheEnvironment) {
    EXPECT_EQ(app_data_dir(), folder());
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(app_data_dir(), folder());  // an existing folder is fine

    ::setenv("APPDATA", "", 1);
    ::setenv("LOCALAPPDATA", (temp_ / "Local").c_str(), 1);
    EXPECT_EQ(app_data_dir(), temp_ / "Local" / "VexmoorDrive");
    EXPECT_TRUE(fs::is_directory(temp_ / "Local" / "VexmoorDrive"));

    ::unsetenv("APPDATA");
    ::setenv("LOCALAPPDATA", "", 1);
    ::setenv("HOME", (temp_ / "home").c_str(), 1);
    EXPECT_EQ(app_data_dir(), temp_ / "home" / "VexmoorDrive");
    EXPECT_TRUE(fs::is_directory(temp_ / "home" / "VexmoorDrive"));
}

// No folder can be made below a regular file, so creation fails here. The caller still gets the
// path it would have had, without an exception, and the file in the way is left alone.
TEST_F(AppDataDir, AFolderThatCannotBeMadeStillGivesItsPath) {
    const fs::path blocker = temp_.write("blocker", "a file, not a folder");
    ::setenv("APPDATA", blocker.c_str(), 1);
    EXPECT_EQ(app_data_dir(), blocker / "VexmoorDrive");
    EXPECT_TRUE(fs::is_regular_file(blocker));
}

TEST_F(AppDataDir, CopiesLegacyFilesWithTheirTimes) {
    const fs::path config =
        temp_.write("Roaming/VexmoorBackup/config.json", "{\"username\": \"ann\"}");
    // The explicit length of 9 keeps the NUL in the middle; built from the literal alone, the
    // string would end after "SQLite".
    const fs::path state =
        temp_.write("Roaming/VexmoorBackup/backup_state.sqlite3", std::string("SQLite\0db", 9));
    // Access and modification times differ in both seconds and nanoseconds, so swapped or rounded
    // values would show up.
    const FileTimes config_times{{1600000000, 123456789}, {1500000000, 987654321}};
    const FileTimes state_times{{1650000000, 5}, {1550000000, 6}};
    set_times(config, config_times);
    set_times(state, state_times);

    app_data_dir();

    // Times first: reading the copies may move their access times.
    const FileTimes copied_config = times_of(folder() / "config.json");
    const FileTimes copied_state = times_of(folder() / "backup_state.sqlite3");
    // The copies are compared with the constants and not with the legacy files, whose access times
    // may move when they are read for the copy.
    EXPECT_TRUE(same_time(copied_config.modified, config_times.modified));
    EXPECT_TRUE(same_time(copied_config.accessed, config_times.accessed));
    EXPECT_TRUE(same_time(copied_state.modified, state_times.modified));
    EXPECT_TRUE(same_time(copied_state.accessed, state_times.accessed));
    EXPECT_EQ(read_all(folder() / "config.json"), "{\"username\": \"ann\"}");
    EXPECT_EQ(read_all(folder() / "backup_state.sqlite3"), std::string("SQLite\0db", 9));

    // The legacy folder stays, and no temporary file is left behind.
    EXPECT_TRUE(fs::exists(config));
    EXPECT_TRUE(fs::exists(state));
    // Comparing the whole listing is what catches a leftover temporary file, whatever its name.
    EXPECT_EQ(names_in(folder()),
              (std::vector<std::string>{"backup_state.sqlite3", "config.json"}));
}

// The decision is made for each file on its own: the existing config.json stays while the missing
// state file is still brought over.
TEST_F(AppDataDir, NeverReplacesAFileThatIsThere) {
    temp_.write("Roaming/VexmoorBackup/config.json", "legacy config");
    temp_.write("Roaming/VexmoorBackup/backup_state.sqlite3", "legacy state");
    temp_.write("Roaming/VexmoorDrive/config.json", "current config");

    app_data_dir();
    EXPECT_EQ(read_all(folder() / "config.json"), "current config");
    EXPECT_EQ(read_all(folder() / "backup_state.sqlite3"), "legacy state");

    // The second call finds the copy from the first one in place, so later changes in the legacy
    // folder no longer have any effect.
    temp_.write("Roaming/VexmoorBackup/backup_state.sqlite3", "newer legacy state");
    app_data_dir();
    EXPECT_EQ(read_all(folder() / "backup_state.sqlite3"), "legacy state");
}

TEST_F(AppDataDir, AFailedCopyIsIgnoredAndTheNextFileStillCopied) {
    // A folder where the file should be cannot be copied as a file.
    fs::create_directories(legacy() / "config.json");
    temp_.write("Roaming/VexmoorBackup/backup_state.sqlite3", "state");

    EXPECT_EQ(app_data_dir(), folder());
    EXPECT_FALSE(fs::exists(folder() / "config.json"));
    EXPECT_EQ(read_all(folder() / "backup_state.sqlite3"), "state");
    // The failed copy must not leave an empty or temporary file behind either.
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"backup_state.sqlite3"}));
}

// The leftover carries this process's own id in its name, as can happen when the system hands out
// an id again. The partial text must not end up in config.json, and the leftover must be gone
// afterwards.
TEST_F(AppDataDir, ACopyCutOffEarlierDoesNotBlockTheNextStart) {
    temp_.write("Roaming/VexmoorBackup/config.json", "{\"complete\": true}");
    // What a start killed half way through the copy leaves behind.
    temp_.write("Roaming/VexmoorDrive/.config.json.legacy-" + std::to_string(::getpid()) + ".tmp",
                "{\"comp");

    app_data_dir();
    EXPECT_EQ(read_all(folder() / "config.json"), "{\"complete\": true}");
    EXPECT_EQ(names_in(folder()), (std::vector<std::string>{"config.json"}));
}

TEST_F(AppDataDir, NoLegacyFolderMeansNoCopy) {
    app_data_dir();
    // names_in would throw if the folder were missing, so this also shows that it was made.
    EXPECT_TRUE(names_in(folder()).empty());
}

// CONFIG_PATH and STATE_PATH are fixed once per process; this is the only test that asks.
TEST(FixedPaths, AreComputedOnceAndNeverChange) {
    const SavedEnvironment environment;
    const testing::TempDir temp;
    ::setenv("APPDATA", temp.path().c_str(), 1);
    // The legacy file has to be there before the first call to CONFIG_PATH, because the copy is
    // tied to that first use.
    temp.write("VexmoorBackup/config.json", "{}");

    // Each thread writes only its own slot and the vector is not resized while they run, so no
    // lock is needed.
    std::vector<const fs::path*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // `i` is captured by value because the loop goes on changing it while the thread starts.
        threads.emplace_back([&seen, i] { seen[i] = &CONFIG_PATH(); });
    }
    for (auto& thread : threads)
        thread.join();
    for (const fs::path* path : seen)
        EXPECT_EQ(path, seen[0]);

    EXPECT_EQ(CONFIG_PATH(), temp.path() / "VexmoorDrive" / "config.json");
    EXPECT_EQ(STATE_PATH(), temp.path() / "VexmoorDrive" / "backup_state.sqlite3");
    EXPECT_EQ(read_all(CONFIG_PATH()), "{}");  // the legacy copy ran on first use

    ::setenv("APPDATA", (temp / "elsewhere").c_str(), 1);
    // Both paths were already asked for above, so the new APPDATA must not reach them.
    EXPECT_EQ(CONFIG_PATH(), temp.path() / "VexmoorDrive" / "config.json");
    EXPECT_EQ(STATE_PATH(), temp.path() / "VexmoorDrive" / "backup_state.sqlite3");
}

}  // namespace
}  // namespace vexmoor
