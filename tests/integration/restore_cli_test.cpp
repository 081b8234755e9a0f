// vexmoor-restore as a user runs it: after vexmoor-backup, against the reference server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/cli_process.h"
#include "support/file_tree.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::CliResult;
using testing::tree_of;

// Runs the two command line programs as child processes and judges them by exit code and printed
// lines. Every test begins with a real backup of two small files, made in SetUp(), and the restore
// calls build on the stored files and the state file it leaves. Both programs get the same
// account, device name and state path from run(), which is what lets a restore find what the
// backup stored. Server and folders belong to the test object, so no test sees the files of
// another.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

class RestoreCliTest : public ::testing::Test {
  protected:
    // The assertion is fatal: if the first backup fails, the test body does not run, since it
    // would have nothing to restore.
    void SetUp() override {
        write_file(source_ / "a.txt", "alpha");
        write_file(source_ / "Sub" / "b.txt", "bravo");
        ASSERT_EQ(run(CliProcess::backup_program(), {source_.string()}).exit_code, 0);
    }

    // An empty input stands for the server's right password, so a test that wants another one has
    // to pass a text that is not empty. The call blocks until the program has ended.
    CliResult run(const std::string& program, std::vector<std::string> extra,
                  const std::string& input = "") {
        std::vector<std::string> args = {"--storage-url",   server_.base_url(),
                                         "--ca-file",       server_.ca_file().string(),
                                         "--user",          server_.username(),
                                         "--device-name",   "PC",
                                         "--state",         (temp_ / "state.sqlite3").string(),
                                         "--password-stdin"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The counter gives each call its own folder; the backup in SetUp() takes call1, so a
        // test's first call gets call2.
        const fs::path folder = temp_ / ("call" + std::to_string(++calls_));
        fs::create_directories(folder);
        CliProcess process(folder, args, input.empty() ? server_.password() + "\n" : input,
                           program);
        return process.wait();
    }

    CliResult restore(std::vector<std::string> extra) {
        return run(CliProcess::restore_program(), std::move(extra));
    }

    testing::StorageServer server_;
    testing::TempDir temp_;
    // Initialised from temp_, so it has to stay declared after it. The last part of the path,
    // "Files", is the top folder of the stored tree and of every restored one.
    fs::path source_ = temp_ / "Files";
    int calls_ = 0;
};

TEST_F(RestoreCliTest, RestoresIntoAFolderAndSaysSo) {
    const fs::path target = temp_ / "back";
    const CliResult result = restore({"--to", target.string()});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::map<std::string, std::string> expected = {{"Files/Sub/b.txt", "bravo"},
                                                         {"Files/a.txt", "alpha"}};
    EXPECT_EQ(tree_of(target), expected);
    const std::vector<std::string> lines = result.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Restore complete. Restored 2; skipped 0; failed 0.");
    EXPECT_NE(result.out.find("RESTORED: Backups/PC/Files/a.txt -> " +
                              (target / "Files" / "a.txt").string() + "\n"),
              std::string::npos)
        << result.out;

    // Again: every file is there whole.
    const CliResult again = restore({"--to", target.string(), "Files"});
    // Naming the folder selects both files in it, hence the count of 2 skipped below.
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find("SKIP identical: " + (target / "Files" / "Sub" / "b.txt").string()),
              std::string::npos)
        << again.out;
    EXPECT_EQ(again.out_lines().back(), "Restore complete. Restored 0; skipped 2; failed 0.");
}

TEST_F(RestoreCliTest, ListsAndVerifies) {
    write_file(source_ / "a.txt", "alpha, changed");
    // A fixed modification time gives the second version a time of its own. Stored version names
    // carry that time in local form, so the listing below is searched for "a__" only and not for
    // digits that depend on the time zone.
    ASSERT_TRUE(write_file_times(source_ / "a.txt", FileTimes{0, 1710000000LL * 1000000000}));
    ASSERT_EQ(run(CliProcess::backup_program(), {source_.string()}).exit_code, 0);

    const CliResult listed = restore({"--list"});
    ASSERT_EQ(listed.exit_code, 0) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("Files/\nFiles/a.txt\n    first version        5 B  a.txt\n    "),
              std::string::npos)
        << listed.out;
    // "alpha, changed" has 14 characters, against the 5 of "alpha" in the first version.
    EXPECT_NE(listed.out.find("14 B  a__"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("Files/Sub/\nFiles/Sub/b.txt\n"), std::string::npos) << listed.out;

    const CliResult verified = restore({"--verify"});
    EXPECT_EQ(verified.exit_code, 0) << verified.out;
    // Three files are stored by now, two versions of a.txt and one b.txt, but a plain verify
    // counts the newest version of each, which makes 2.
    EXPECT_EQ(verified.out_lines().back(), "Verify complete. Verified 2; mismatched 0; missing 0.");

    // Same length as "bravo", so the size alone does not reveal the change.
    write_file(server_.user_root() / "Backups" / "PC" / "Files" / "Sub" / "b.txt", "BRAVO");
    const CliResult mismatched = restore({"--verify", "Files/Sub"});
    EXPECT_EQ(mismatched.exit_code, 1);
    EXPECT_NE(mismatched.out.find("MISMATCH: Backups/PC/Files/Sub/b.txt\n"), std::string::npos);
    EXPECT_EQ(mismatched.out_lines().back(),
              "Verify complete. Verified 0; mismatched 1; missing 0.");
}

// Three exit codes are told apart: 64 for wrong usage, 1 for a run that failed and 2 for a login
// that the storage refused.
TEST_F(RestoreCliTest, RefusesBadUsageAndEndsRunsThatCannotStart) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    const Case cases[] = {
        {{}, 64},                                 // no mode
        {{"--list", "--verify"}, 64},             // two modes
        {{"--to", "x", "--password", "pw"}, 64},  // a password as an argument
        {{"--verify", "--at", "2024-03-09 14:30"}, 64},
        {{"--to", "x", "--at", "yesterday"}, 64},
        {{"--to", "x", "../up"}, 64},
        {{"--to", "x", "--files-in-flight", "0"}, 64},
        {{"--to", (temp_ / "x").string(), "Nothing/here"}, 1},  // not on the storage
    };
    for (const Case& c : cases) {
        const CliResult result = restore(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    }
    // Calls run() directly because restore() has no way to pass another password.
    const CliResult refused = run(CliProcess::restore_program(), {"--list"}, "wrong password\n");
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_TRUE(refused.out_lines().back().starts_with("Restore error: The storage refused"))
        << refused.out;
    const CliResult version = restore({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Only the major number is fixed here, so a new minor version does not break the test.
    EXPECT_TRUE(version.out.starts_with("vexmoor-restore 1.")) << version.out;
    EXPECT_TRUE(version.out.ends_with(" (Vexmoor Drive)\n")) << version.out;
    const CliResult help = restore({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.out.find("--original"), std::string::npos);
}

}  // namespace
}  // namespace vexmoor
