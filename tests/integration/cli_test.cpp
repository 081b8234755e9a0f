// vexmoor-backup as a user runs it: the built program against the reference server over HTTPS.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/backup_config.h"
#include "support/cli_process.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using testing::CliProcess;
using testing::CliResult;

// Runs the built program as a child process against one reference server that the whole suite
// shares, then checks its exit status, its two output streams and what the server stored or was
// asked. A test puts source files in its own temporary folder, builds a command line, feeds the
// password through standard input and waits for the result. Plain runs go through run_cli; the
// interrupt tests hold the CliProcess themselves, because they must signal it between start and
// wait. Exit status 0 means all went well, 1 that some files failed, 2 that the run itself ended
// in an error, and 64 bad usage.
class CliTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<testing::StorageServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        // This calls the server object's own reset, not that of the unique_ptr, which would
        // destroy the server the other tests still need. Checks on the whole request log, such as
        // the exact count in the last test, rely on each test starting afresh.
        server().reset();
        // The test's name becomes the device name, and so a folder in the remote path, which keeps
        // the uploads of different tests apart.
        device_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    static testing::StorageServer& server() { return *server_; }

    // The usual command line: server, CA, user, manifest and device of this test.
    [[nodiscard]] std::vector<std::string> base_args(bool with_user = true) const {
        // The password is announced here but not included, so the caller must pass it as input.
        // The state file has a fixed path within the test's folder, so two runs in one test share
        // it.
        std::vector<std::string> args = {"--storage-url",
                                         server().base_url(),
                                         "--ca-file",
                                         server().ca_file().string(),
                                         "--password-stdin",
                                         "--state",
                                         (temp_ / "state.sqlite3").string()};
        if (with_user) {
            args.insert(args.end(), {"--user", server().username(), "--device-name", device_});
        }
        return args;
    }

    CliResult run_cli(std::vector<std::string> args, const std::string& input) {
        // The counter goes up before use, giving call1, then call2, so repeated runs in one test
        // never share a folder.
        const fs::path folder = temp_ / ("call" + std::to_string(++calls_));
        fs::create_directories(folder);
        CliProcess process(folder, args, input);
        return process.wait();
    }

    CliResult backup(std::vector<std::string> sources) {
        std::vector<std::string> args = base_args();
        // Sources are positional and follow the options.
        args.insert(args.end(), sources.begin(), sources.end());
        return run_cli(args, server().password() + "\n");
    }

    // Expected server path under the root used when no configuration names another. The relative
    // part begins with the source folder's own name: Docs/a.txt becomes Backups/<test
    // name>/Docs/a.txt.
    [[nodiscard]] std::string remote(std::string_view rel) const {
        return "Backups/" + device_ + "/" + std::string(rel);
    }

    static std::unique_ptr<testing::StorageServer> server_;
    testing::TempDir temp_;
    std::string device_;
    int calls_ = 0;
};

std::unique_ptr<testing::StorageServer> CliTest::server_;

TEST_F(CliTest, BacksUpAndPrintsTheActivityLogThenTheSummary) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    const auto b = temp_.write("Docs/b.txt", "bravo");

    const CliResult first = backup({(temp_ / "Docs").string()});

    EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
    const auto lines = first.out_lines();
    // Sign-in, file count, two uploads and the summary make five. This must be an ASSERT, since
    // the lines below index into the vector.
    ASSERT_EQ(lines.size(), 5U) << first.out;
    // Only the end is compared, because the text up to the bracket is not fixed by the test. The
    // 10 B in the next line are the five bytes of alpha plus the five of bravo.
    EXPECT_TRUE(lines[0].ends_with("] Signing into Vexmoor Storage as ann...")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] Found 2 file(s), 10 B total.")) << lines[1];
    // The program prints resolved paths, so the expected one goes through canonical too; otherwise
    // a temporary folder reached by a symbolic link would not match.
    EXPECT_EQ(lines[2], "UPLOADED: " + fs::canonical(a).string() + " -> " + remote("Docs/a.txt"));
    EXPECT_EQ(lines[3], "UPLOADED: " + fs::canonical(b).string() + " -> " + remote("Docs/b.txt"));
    EXPECT_EQ(lines[4], "Backup complete. Uploaded 2; skipped 0; failed 0.");
    // Standard error is no terminal here: no progress line, nothing else either.
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out.find(server().password()), std::string::npos);
    EXPECT_EQ(server().read_user_file(remote("Docs/a.txt")), "alpha");

    // Same files, same state file, same server: nothing has changed, so both files must count as
    // skipped.
    const CliResult second = backup({(temp_ / "Docs").string()});
    EXPECT_EQ(second.exit_code, 0);
    ASSERT_FALSE(second.out_lines().empty());
    EXPECT_EQ(second.out_lines().back(), "Backup complete. Uploaded 0; skipped 2; failed 0.");
}

TEST_F(CliTest, FailedFilesGiveExitStatusOne) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    // Several files travel at once, so the refusal names a.txt rather than whichever file asks
    // first.
    server().add_fault({{"path", "/api/upload_chunk_raw"},
                        {"query", "a.txt"},
                        {"action", "status"},
                        {"status", 400},
                        {"body", R"({"error": "Refused by the test."})"},
                        {"times", 10}});

    const CliResult result = backup({(temp_ / "Docs").string()});

    EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
    const auto lines = result.out_lines();
    ASSERT_FALSE(lines.empty());
    // One refused file must not stop the other: of two files, one is uploaded and one failed.
    EXPECT_EQ(lines.back(), "Backup complete. Uploaded 1; skipped 0; failed 1.");
    EXPECT_NE(result.out.find("ERROR " + fs::canonical(a).string() + ": Refused by the test.\n"),
              std::string::npos)
        << result.out;
}

TEST_F(CliTest, RefusedSignInGivesExitStatusTwo) {
    temp_.write("Docs/a.txt", "alpha");
    std::vector<std::string> args = base_args();
    args.push_back((temp_ / "Docs").string());

    const CliResult result = run_cli(args, "not the password\n");

    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    const auto lines = result.out_lines();
    // Two lines mean the run ended right after the sign-in message, with neither a file count nor
    // a summary.
    ASSERT_EQ(lines.size(), 2U) << result.out;
    EXPECT_EQ(lines[1], "Backup error: Invalid username or password.");
    EXPECT_EQ(result.out.find("not the password"), std::string::npos);
    EXPECT_EQ(result.err.find("not the password"), std::string::npos);
}

TEST_F(CliTest, BadUsageGivesExitStatus64WithTheReasonAndTheUsage) {
    const std::string url = server().base_url();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        const char* reason;
    };
    // These command lines do not use base_args. The first lacks several things at once, and the
    // storage address is the one that must be reported.
    const Case cases[] = {
        {"nothing", {}, "", "--storage-url is required"},
        {"password on the command line",
         {"--storage-url", url, "--user", "ann", "--password", "secret", "src"},
         "",
         "never taken from the command line"},
        {"no --password-stdin",
         {"--storage-url", url, "--user", "ann", "src"},
         "",
         "--password-stdin is required"},
        {"unknown option",
         {"--storage-url", url, "--user", "ann", "--password-stdin", "--fast", "src"},
         "",
         "unknown option --fast"},
        {"no source",
         {"--storage-url", url, "--user", "ann", "--password-stdin"},
         "pw\n",
         "SOURCE"},
        {"no password given",
         {"--storage-url", url, "--user", "ann", "--password-stdin", "src"},
         "",
         "no password on standard input"},
        {"plain http storage address",
         {"--storage-url", "http://127.0.0.1:9", "--user", "ann", "--password-stdin", "src"},
         "pw\n",
         "--storage-url must be an https:// address"},
        {"missing configuration file",
         {"--config", "/nonexistent/config.json", "--storage-url", url, "--password-stdin"},
         "pw\n",
         "configuration file not found"},
    };
    for (const Case& c : cases) {
        const CliResult result = run_cli(c.args, c.input);
        EXPECT_EQ(result.exit_code, 64) << c.name;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find("Usage:"), std::string::npos) << c.name;
        // Only the second case passes this word, as its password; neither the reason nor the usage
        // text may echo it.
        EXPECT_EQ(result.err.find("secret"), std::string::npos) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
    }
    // Bad usage has to be found before the server is contacted. The log covers all the cases
    // above, so one check after the loop is enough.
    for (const auto& request : server().requests()) {
        EXPECT_FALSE(request.value("path", "").starts_with("/api/")) << request.dump();
    }
}

TEST_F(CliTest, ConfigurationFileGivesTheDestinationAndTheKeptSources) {
    temp_.write("Kept/k.txt", "kept");
    temp_.write("Once/o.txt", "once");
    BackupConfig file;
    file.username = server().username();
    file.destination_root = "Vault";
    file.device_name = device_;
    // Both folders are listed but only Kept is scheduled. With no source on the command line, the
    // run must take the scheduled ones alone, hence one upload.
    file.folders = {(temp_ / "Kept").string(), (temp_ / "Once").string()};
    file.scheduled_sources = {(temp_ / "Kept").string()};
    const fs::path config_path = temp_ / "config.json";
    file.save(config_path);

    // Leaving out user and device makes the configuration file their only origin.
    std::vector<std::string> args = base_args(false);
    args.insert(args.end(), {"--config", config_path.string()});
    const CliResult result = run_cli(args, server().password() + "\n");

    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    ASSERT_FALSE(result.out_lines().empty());
    EXPECT_EQ(result.out_lines().back(), "Backup complete. Uploaded 1; skipped 0; failed 0.");
    // The path is spelled out because remote() assumes the Backups root, which Vault replaces
    // here.
    EXPECT_EQ(server().read_user_file("Vault/" + device_ + "/Kept/k.txt"), "kept");
    EXPECT_FALSE(fs::exists(server().user_root() / "Vault" / device_ / "Once"));
}

TEST_F(CliTest, InterruptStopsTheRunAfterTheRequestUnderWay) {
    temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    // The delay holds the first upload open for 1.5 s, ample time for a poll every 20 ms to see it
    // and send the signal while it is under way.
    server().add_fault(
        {{"path", "/api/upload_chunk_raw"}, {"action", "delay"}, {"delay_ms", 1500}});
    std::vector<std::string> args = base_args();
    // One file after the other, so that the second file waits for the delayed first.
    args.emplace_back("--files-in-flight");
    args.emplace_back("1");
    args.push_back((temp_ / "Docs").string());
    const fs::path folder = temp_ / "interrupted";
    fs::create_directories(folder);

    CliProcess process(folder, args, server().password() + "\n");
    // The deadline keeps a program that never uploads from hanging the suite.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool sending = false;
    while (!sending && std::chrono::steady_clock::now() < give_up) {
        for (const auto& request : server().requests()) {
            sending = sending || request.value("path", "") == "/api/upload_chunk_raw";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(sending);
    process.signal(SIGINT);
    const CliResult result = process.wait();

    // A stop ends the whole run, so the status is 2, not the 1 given for single failed files.
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    const auto lines = result.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Backup error: Backup stopped.");
    // The delayed upload is allowed to finish and is still reported, although the last line is the
    // error.
    EXPECT_NE(result.out.find("UPLOADED: "), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("Stop requested."), std::string::npos) << result.err;
}

TEST_F(CliTest, InterruptCutsTheSignInsRetryWait) {
    temp_.write("Docs/a.txt", "alpha");
    // The sign-in answers "busy" long enough to wait out every retry: 67 s if nothing cuts it.
    server().add_fault(
        {{"path", "/api/login"}, {"action", "status"}, {"status", 503}, {"times", 6}});
    std::vector<std::string> args = base_args();
    args.push_back((temp_ / "Docs").string());
    const fs::path folder = temp_ / "interrupted-sign-in";
    fs::create_directories(folder);

    CliProcess process(folder, args, server().password() + "\n");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < give_up) {
        for (const auto& request : server().requests()) {
            answered = answered || request.value("path", "") == "/api/login";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(answered);
    // Taken before the signal, so the measured time covers the entire shutdown.
    const auto stopped_at = std::chrono::steady_clock::now();
    process.signal(SIGINT);
    const CliResult result = process.wait();

    // Ten seconds leaves room for a slow machine yet stays far below the full 67 s of waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(10));
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    const auto lines = result.out_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Backup error: Backup stopped.") << result.out;
    // Shows that the 503 had arrived and a retry was planned, so the stop did not simply come
    // before the first answer.
    EXPECT_NE(result.out.find("RETRY login: HTTP 503"), std::string::npos) << result.out;
    // A single request in the whole log proves that no second sign-in was tried after the signal.
    EXPECT_EQ(server().requests().size(), 1u);
}

}  // namespace
}  // namespace vexmoor
