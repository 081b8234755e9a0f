// A first run killed with SIGKILL at points spread over it, each followed by a clean run: every
// file then is on the storage whole, and no manifest row names content the storage lacks.
// VEXMOOR_KILL_POINTS sets the number of points (default 4; bench/kill_test.sh runs 20 and
// reports each).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/backup_manifest.h"
#include "engine/file_hash.h"
#include "engine/storage_client.h"
#include "support/cli_process.h"
#include "support/kill_points.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using testing::kill_points;
using Clock = std::chrono::steady_clock;

// Small files, a few of 1 MiB and two of two chunks each: hashing, whole chunks, half-sent
// chunks and manifest commits all take a share of the run.
std::vector<fs::path> make_mixed_tree(const fs::path& root) {
    std::mt19937_64 random(17);
    const auto write_random = [&](const fs::path& file, std::size_t size) {
        fs::create_directories(file.parent_path());
        std::string content(size, '\0');
        for (std::size_t at = 0; at < size; at += 8) {
            const std::uint64_t value = random();
            content.replace(at, std::min<std::size_t>(8, size - at),
                            reinterpret_cast<const char*>(&value),
                            std::min<std::size_t>(8, size - at));
        }
        std::ofstream(file, std::ios::binary)
            .write(content.data(), static_cast<std::streamsize>(size));
    };
    std::vector<fs::path> files;
    for (int index = 0; index < 400; ++index) {
        files.push_back(root / ("dir" + std::to_string(index % 10)) /
                        ("small" + std::to_string(index) + ".bin"));
        write_random(files.back(), 1024 + random() % (15 * 1024));
    }
    for (int index = 0; index < 6; ++index) {
        files.push_back(root / "mid" / ("mid" + std::to_string(index) + ".bin"));
        write_random(files.back(), 1024 * 1024 + index);
    }
    for (int index = 0; index < 2; ++index) {
        files.push_back(root / "large" / ("large" + std::to_string(index) + ".bin"));
        write_random(files.back(), static_cast<std::size_t>(CHUNK_BYTES) + 3 * 1024 * 1024);
    }
    return files;
}

class KillTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<testing::StorageServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    testing::CliProcess start(const std::string& device, int run) {
        const fs::path folder = temp_ / "runs" / (device + "-" + std::to_string(run));
        fs::create_directories(folder);
        return testing::CliProcess(
            folder,
            {"--storage-url", server_->base_url(), "--ca-file", server_->ca_file().string(),
             "--user", server_->username(), "--password-stdin", "--device-name", device, "--state",
             (temp_ / (device + ".sqlite3")).string(), (temp_ / "tree").string()},
            server_->password() + "\n");
    }

    // Every manifest row names content that the storage holds under its remote path. Returns
    // how many rows there are.
    std::size_t check_rows(const std::string& device) {
        BackupManifest manifest(temp_ / (device + ".sqlite3"));
        std::size_t rows = 0;
        for (const auto& file : files_) {
            const auto row = manifest.get(fs::canonical(file).string());
            if (!row) {
                continue;
            }
            ++rows;
            const fs::path stored = server_->user_root() / row->remote_path;
            EXPECT_TRUE(fs::exists(stored)) << row->remote_path;
            if (fs::exists(stored)) {
                EXPECT_EQ(file_sha256(stored, nullptr), row->sha256) << row->remote_path;
            }
        }
        return rows;
    }

    static std::unique_ptr<testing::StorageServer> server_;
    testing::TempDir temp_;
    std::vector<fs::path> files_;
};

std::unique_ptr<testing::StorageServer> KillTest::server_;

TEST_F(KillTest, EveryFileIsStoredWholeAfterAKillAndACleanRun) {
    files_ = make_mixed_tree(temp_ / "tree");
    const std::regex summary(R"(Backup complete\. Uploaded (\d+); skipped (\d+); failed 0\.)");

    // The requests of an uninterrupted first run place the kill points: point n of N comes
    // once the server has seen n/(N+1) of them, wherever the run then is (hashing, sending a
    // chunk, between an answer and its manifest row, committing).
    server_->reset();
    testing::CliResult reference = start("reference", 0).wait();
    ASSERT_EQ(reference.exit_code, 0) << reference.out << reference.err;
    EXPECT_EQ(check_rows("reference"), files_.size());
    const std::size_t length = server_->requests().size();

    const int points = kill_points();
    for (int point = 1; point <= points; ++point) {
        const std::string device = "kill-" + std::to_string(point);
        server_->reset();
        const std::size_t at = length * point / (points + 1);
        testing::CliProcess killed = start(device, 1);
        const auto started = Clock::now();
        while (server_->requests().size() < at &&
               Clock::now() - started < std::chrono::minutes(2)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto when = Clock::now() - started;
        killed.signal(SIGKILL);
        const testing::CliResult cut = killed.wait();
        std::size_t checks = 0;
        std::size_t chunks = 0;
        for (const auto& request : server_->requests()) {
            checks += request.value("path", "") == "/api/upload/check" ? 1 : 0;
            chunks += request.value("path", "") == "/api/upload_chunk_raw" ? 1 : 0;
        }
        const std::size_t rows_after_kill = check_rows(device);

        const testing::CliResult clean = start(device, 2).wait();
        ASSERT_EQ(clean.exit_code, 0) << clean.out << clean.err;
        const auto lines = clean.out_lines();
        std::smatch counts;
        ASSERT_FALSE(lines.empty());
        ASSERT_TRUE(std::regex_match(lines.back(), counts, summary)) << lines.back();
        const std::size_t uploaded = std::stoul(counts[1]);
        const std::size_t skipped = std::stoul(counts[2]);
        EXPECT_EQ(uploaded + skipped, files_.size());
        EXPECT_EQ(check_rows(device), files_.size());
        for (const auto& file : files_) {
            BackupManifest manifest(temp_ / (device + ".sqlite3"));
            const auto row = manifest.get(fs::canonical(file).string());
            ASSERT_TRUE(row) << file;
            EXPECT_EQ(row->sha256, file_sha256(file, nullptr)) << file;
        }
        std::cout << "kill point " << point << "/" << points << " at request " << at << " of "
                  << length << ", "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(when).count()
                  << " ms into the run: "
                  << (cut.exit_code == 128 + SIGKILL ? "killed" : "had ended")
                  << "; requests seen: " << checks << " checks, " << chunks
                  << " chunks; rows kept: " << rows_after_kill << " of " << files_.size()
                  << "; clean run: uploaded " << uploaded << ", skipped " << skipped << std::endl;
    }
}

}  // namespace
}  // namespace vexmoor
