// A restore killed with SIGKILL at points spread over it, each followed by a clean run: every
// file is then whole under its name, no part file is left in the target, none outside it.
// VEXMOOR_KILL_POINTS sets the number of points (default 4; bench/kill_test.sh runs 20).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/cli_process.h"
#include "support/file_tree.h"
#include "support/kill_points.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using testing::kill_points;
using testing::tree_of;
using Clock = std::chrono::steady_clock;

// Counts the server requests of one undisturbed restore, then kills further restores at even
// fractions of that count and lets a second run finish each into the same target. One backup, one
// server and one state file serve all kill points, while every point has a target folder of its
// own. Source tree and targets lie below "work", the folders of the program runs outside it, so a
// comparison of the paths in "work" shows what a restore put in a wrong place. The server must be
// reset before each counted run, or requests of an earlier one would move the kill point.
void make_tree(const fs::path& root) {
    // The fixed seed gives the same sizes and bytes in every run of the test.
    std::mt19937_64 random(23);
    const auto write_random = [&](const fs::path& file, std::size_t size) {
        fs::create_directories(file.parent_path());
        std::string content(size, '\0');
        for (std::size_t at = 0; at < size; ++at) {
            content[at] = static_cast<char>(random());
        }
        std::ofstream(file, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(size));
    };
    for (int index = 0; index < 300; ++index) {
        // Sizes go from 512 to 16895 bytes, as the remainder is at most 16383.
        write_random(
            root / ("dir" + std::to_string(index % 6)) / ("small" + std::to_string(index) + ".bin"),
            512 + random() % (16 * 1024));
    }
    for (int index = 0; index < 4; ++index) {
        write_random(root / "mid" / ("mid" + std::to_string(index) + ".bin"),
                     3 * 1024 * 1024 + index);
    }
    // One file far larger than the others, so that a kill can also fall into the middle of a long
    // download.
    write_random(root / "large" / "large.bin", 24 * 1024 * 1024);
}

// Every path below a folder.
std::set<std::string> paths_below(const fs::path& root, const fs::path& except) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The excluded folder is left out together with its content. The iterator would still
        // descend into it after the continue, so the descent has to be switched off first.
        if (it->path() == except) {
            it.disable_recursion_pending();
            continue;
        }
        paths.insert(it->path().string());
    }
    return paths;
}

class RestoreKillTest : public ::testing::Test {
  protected:
    // Returns while the program is still running; the caller has to wait for it or signal it. Each
    // run needs a different name, as the name decides its folder.
    testing::CliProcess start(const std::string& program, const std::vector<std::string>& extra,
                              const std::string& name) {
        const fs::path folder = temp_ / "runs" / name;
        fs::create_directories(folder);
        std::vector<std::string> args = {"--storage-url",
                                         server_.base_url(),
                                         "--ca-file",
                                         server_.ca_file().string(),
                                         "--user",
                                         server_.username(),
                                         "--password-stdin",
                                         "--device-name",
                                         "PC",
                                         "--state",
                                         (temp_ / "state.sqlite3").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return testing::CliProcess(folder, args, server_.password() + "\n", program);
    }

    testing::StorageServer server_;
    testing::TempDir temp_;
};

TEST_F(RestoreKillTest, EveryFileIsWholeAfterAKillAndACleanRun) {
    make_tree(temp_ / "work" / "tree");
    ASSERT_EQ(
        start(testing::CliProcess::backup_program(), {(temp_ / "work" / "tree").string()}, "backup")
            .wait()
            .exit_code,
        0);
    // The keys are relative to the tree, such as "dir0/small0.bin", so the same map fits any
    // folder the tree is restored into.
    const auto expected = tree_of(temp_ / "work" / "tree");

    // An uninterrupted restore's requests place the kill points.
    server_.reset();
    const fs::path reference = temp_ / "work" / "reference";
    const testing::CliResult whole =
        start(testing::CliProcess::restore_program(), {"--to", reference.string()}, "reference")
            .wait();
    ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
    ASSERT_EQ(tree_of(reference / "tree"), expected);
    // Read before any other run starts, so it holds the requests of the reference restore alone.
    const std::size_t length = server_.requests().size();

    const int points = kill_points();
    for (int point = 1; point <= points; ++point) {
        const fs::path target = temp_ / "work" / ("target" + std::to_string(point));
        // Taken before the killed run and without its target. Targets of earlier points are
        // included, so a path added to or lost from one of them shows as well.
        const std::set<std::string> before = paths_below(temp_ / "work", target);
        server_.reset();
        // With 1000 requests and 4 points the kills come at 200, 400, 600 and 800. Dividing by
        // points + 1 keeps the last point clear of the run's end, and multiplying first keeps the
        // integer division from giving 0.
        const std::size_t at = length * point / (points + 1);
        testing::CliProcess killed =
            start(testing::CliProcess::restore_program(), {"--to", target.string()},
                  "killed" + std::to_string(point));
        const auto started = Clock::now();
        // The time limit ends the wait if the run stops short of the planned number of requests.
        // The log is polled each millisecond, so the kill may come a few requests later than
        // planned.
        while (server_.requests().size() < at && Clock::now() - started < std::chrono::minutes(2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto when = Clock::now() - started;
        // SIGKILL cannot be caught, so the program gets no chance to tidy up.
        killed.signal(SIGKILL);
        const testing::CliResult cut = killed.wait();
        std::size_t parts_left = 0;
        // An early kill can come before the target folder has been made.
        if (fs::exists(target)) {
            for (const auto& [name, content] : tree_of(target)) {
                parts_left += name.ends_with(".vexmoor-restore-part") ? 1 : 0;
            }
        }

        // Nothing is removed in between: this run meets whatever the killed one left in the
        // target.
        const testing::CliResult clean =
            start(testing::CliProcess::restore_program(), {"--to", target.string()},
                  "clean" + std::to_string(point))
                .wait();
        ASSERT_EQ(clean.exit_code, 0) << clean.out << clean.err;
        // Whole files only, under their names, and no part file.
        EXPECT_TRUE(tree_of(target / "tree") == expected);
        // Walks the whole target and not just "tree", so a stray file next to it is found too. The
        // prefix "tree/" has 5 characters, and what follows is the key in expected.
        for (const auto& [name, content] : tree_of(target)) {
            EXPECT_TRUE(name.starts_with("tree/") && expected.contains(name.substr(5))) << name;
        }
        // Nothing appeared outside the target.
        EXPECT_EQ(paths_below(temp_ / "work", target), before);
        // Exit code 137, which is 128 + 9, means that the signal ended the program; any other code
        // means that it had finished before.
        std::cout << "kill point " << point << "/" << points << " at request " << at << " of "
                  << length << ", "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(when).count()
                  << " ms into the run: "
                  << (cut.exit_code == 128 + SIGKILL ? "killed" : "had ended")
                  << "; part files left: " << parts_left
                  << "; clean run: " << clean.out_lines().back() << std::endl;
    }
}

}  // namespace
}  // namespace vexmoor
