// Whole backup runs against the reference storage server over HTTPS, with a real manifest file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/stop_event.h"
#include "core/worker_events.h"
#include "engine/backup_manifest.h"
#include "engine/backup_runner.h"
#include "engine/file_hash.h"
#include "engine/storage_client.h"
#include "engine/upload_budget.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Digests of the contents "alpha", "bravo" and "" as the tests write them. They are literals, so
// the manifest's values are compared with something the code under test did not compute. The
// comparison is by text, so lower-case hex is part of what is checked.
const std::string SHA_ALPHA = "8ed3f6ad685b959ead7022518e1af76cd816f8e8ec7ccdda1ed4018e8f2223f8";
const std::string SHA_BRAVO = "f144a6907dc4284d1f9fe6a7d9b9ff53c02c1d07ba68f24d413d7ff7f757a782";
const std::string SHA_EMPTY = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Everything one run posted, in order.
struct RunOutcome {
    // In the order they were taken from the channel, including whatever was still there after the
    // worker had ended. done() and error() rely on that order.
    std::vector<WorkerEvent> events;

    // One log event can carry several lines. They are flattened here, so an index into the result
    // counts lines, not events.
    [[nodiscard]] std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& event : events) {
            if (const auto* log = std::get_if<LogEvent>(&event.payload)) {
                out.insert(out.end(), log->lines.begin(), log->lines.end());
            }
        }
        return out;
    }
    // Matches by prefix, so "SKIP unchanged" also gathers the "SKIP unchanged hash" and summary
    // lines. Use a longer prefix or has_line() to tell them apart.
    [[nodiscard]] std::vector<std::string> lines_starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            if (line.starts_with(prefix)) {
                out.push_back(line);
            }
        }
        return out;
    }
    // The whole line must match: "Backup stopped." is not found in "ERROR <path>: Backup
    // stopped.".
    [[nodiscard]] bool has_line(std::string_view line) const {
        for (const auto& candidate : lines()) {
            if (candidate == line) {
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] std::vector<OverallEvent> overall() const {
        std::vector<OverallEvent> out;
        for (const auto& event : events) {
            if (const auto* overall = std::get_if<OverallEvent>(&event.payload)) {
                out.push_back(*overall);
            }
        }
        return out;
    }
    // Counts both kinds of final event together, so a run that posts "error" and then "done" gives
    // 2 and is refused by done() and error() alike.
    [[nodiscard]] int finals() const {
        int count = 0;
        for (const auto& event : events) {
            count += event.kind() == "done" || event.kind() == "error" ? 1 : 0;
        }
        return count;
    }
    // The counters of the "done" event, which must be the last event and the only final one.
    [[nodiscard]] std::optional<DoneEvent> done() const {
        if (events.empty() || finals() != 1) {
            return std::nullopt;
        }
        // Looking at the last event alone also catches a log or progress event posted after
        // "done": the variant then holds another type and the result is empty.
        if (const auto* done = std::get_if<DoneEvent>(&events.back().payload)) {
            return *done;
        }
        return std::nullopt;
    }
    // Empty for a run that ended with "done" and also for one that ended badly formed. A test that
    // compares it with a text therefore checks the message, that it came last and that it was the
    // one final event.
    [[nodiscard]] std::optional<std::string> error() const {
        if (events.empty() || finals() != 1) {
            return std::nullopt;
        }
        if (const auto* error = std::get_if<ErrorEvent>(&events.back().payload)) {
            return error->message;
        }
        return std::nullopt;
    }
};

::testing::AssertionResult counts_are(const RunOutcome& outcome, std::int64_t uploaded,
                                      std::int64_t skipped, std::int64_t failed) {
    // Without a proper "done" there are no counters to compare, so the failure text carries the
    // error message and the full log instead, which is what a maintainer needs to see why the run
    // ended otherwise.
    const auto done = outcome.done();
    if (!done) {
        std::string all;
        for (const auto& line : outcome.lines()) {
            all += "\n  " + line;
        }
        const auto error = outcome.error();
        return ::testing::AssertionFailure()
               << "the run did not end with one \"done\" (error: " << error.value_or("none")
               << "); lines:" << all;
    }
    if (done->uploaded != uploaded || done->skipped != skipped || done->failed != failed) {
        return ::testing::AssertionFailure()
               << "done " << done->uploaded << "/" << done->skipped << "/" << done->failed
               << ", expected " << uploaded << "/" << skipped << "/" << failed;
    }
    return ::testing::AssertionSuccess();
}

// Undoes form encoding: "Docs%2Fbig.bin" meets '%' at index 4, reads "2F" as 0x2F, appends '/' and
// goes on with 'b' at index 7. A '%' with fewer than two characters after it is kept as it stands;
// one followed by text that doesn't start like a hex number makes std::stoi throw.
std::string url_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Turns the recorded query string into a map. A key without '=' gets an empty value, and a key
// that comes twice keeps its last value.
std::map<std::string, std::string> query_of(const nlohmann::json& request) {
    std::map<std::string, std::string> out;
    const std::string query = request.value("query", "");
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        const auto equals = pair.find('=');
        // Decoding comes after the split at '&' and '=', so an encoded "%26" or "%3D" inside a
        // value can't be taken for a separator.
        out[url_decode(pair.substr(0, equals))] =
            equals == std::string::npos ? "" : url_decode(pair.substr(equals + 1));
        // For the last pair `end` is the length of the query, so `start` becomes one more than
        // that and the loop ends.
        start = end + 1;
    }
    return out;
}

void set_mtime(const fs::path& file, std::time_t seconds, long nanoseconds = 0) {
    // The first entry is the access time, the second the modification time. The nanoseconds go
    // into the second one, the time that ends up in the manifest.
    const timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Builds the stamp that the run puts into the name of a changed file. It uses the machine's local
// time zone, so expected names must be made with this helper and not written as literals.
std::string local_stamp(std::time_t seconds) {
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Runs share one server for the whole suite, while the temporary folder, manifest, stop flag and
// device name belong to a single test. Tests set the fields below and then call run(), which reads
// them afresh; a second run() in the same test meets the manifest and the stored files of the
// first, which is how unchanged and changed files are tested.
class BackupRunTest : public ::testing::Test {
  protected:
    // gtest calls this before the first fixture object is built. That order matters, because the
    // initializer of password_ already asks the server.
    static void SetUpTestSuite() { server_ = std::make_unique<testing::StorageServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        server().reset();
        // The test's own name serves as device name, so its files lie under a remote root of their
        // own, such as Backups/DroppedConnectionIsRetried, although the server is shared.
        device_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The manifest's folder has to exist before a run. A path in a missing folder ends the run
        // with an error, which ManifestThatCannotBeOpenedEndsTheRun uses.
        fs::create_directories(temp_ / "state");
        manifest_path_ = temp_ / "state" / "backup_state.sqlite3";
    }

    static testing::StorageServer& server() { return *server_; }

    [[nodiscard]] std::string remote_root() const { return "Backups/" + device_; }
    // Reads device_ at the time of the call. After a test has changed device_, the result points
    // to the new device's folder.
    [[nodiscard]] std::string remote(std::string_view rel) const {
        return remote_root() + "/" + std::string(rel);
    }

    using EventHook = std::function<void(const WorkerEvent&)>;
    using IdleHook = std::function<void()>;

    // Runs one backup on a worker thread, as the window does, and gathers its events here.
    RunOutcome run(std::vector<std::string> folders, const EventHook& on_event = {},
                   const IdleHook& on_idle = {}) {
        // Built anew for each call from the fixture's fields, so a test can change patterns,
        // hasher, budget or device between two runs. stop_ is not cleared here: a flag left set
        // stops the next run too.
        BackupConfig config;
        config.storage_url = server().base_url();
        config.username = server().username();
        config.destination_root = "Backups";
        config.device_name = device_;
        config.folders = std::move(folders);
        config.exclusion_patterns = exclusion_patterns_;

        BackupRunnerOptions options;
        options.manifest_path = manifest_path_;
        options.ca_file = server().ca_file().string();
        options.hasher = hasher_;
        options.files_in_flight = files_in_flight_;
        options.upload_budget = upload_budget_;
        // Replaces the waits between retries: the length is noted and no time passes, so a test
        // with waits of up to 30 s still ends quickly. It is called on the runner's side, not on
        // the test's thread.
        options.sleeper = [this](double seconds, const StopEvent* stop_event) {
            {
                // The lock covers the list alone. A hook may block for seconds, and other waiting
                // threads must still be able to note their waits meanwhile.
                std::lock_guard lock(sleeps_mutex_);
                sleeps_.push_back(seconds);
            }
            // The hook comes before the look at the flag, so a hook that sets stop_ breaks off the
            // very wait it was called from. Several tests need this order to stop at a known
            // place.
            if (sleep_hook_) {
                sleep_hook_();
            }
            // A wait of no time that honours the flag as the real wait does.
            if (stop_event != nullptr && stop_event->is_set()) {
                throw BackupError(BACKUP_STOPPED_MESSAGE);
            }
        };

        // Channel and runner are declared before the thread that uses them and outlive it, because
        // the thread is joined before this function returns.
        WorkerEventChannel channel;
        BackupRunner runner(config, server().username(), password_, channel, stop_,
                            std::move(options));
        std::thread worker([&runner] { runner.run(); });

        RunOutcome outcome;
        bool finished = false;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!finished && std::chrono::steady_clock::now() < give_up) {
            auto batch = channel.take_up_to(1000);
            // An empty batch is the moment for the idle hook. It runs on the test's thread about
            // every 5 ms while the run is quiet, so it may ask the server what has arrived.
            if (batch.empty()) {
                if (on_idle) {
                    on_idle();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (auto& event : batch) {
                if (on_event) {
                    on_event(event);
                }
                // The loop over the batch goes on after a final event. Events that follow it in
                // the same batch are kept, so done() and error() can notice them.
                finished = finished || event.kind() == "done" || event.kind() == "error";
                outcome.events.push_back(std::move(event));
            }
        }
        if (!finished) {
            // Asks the worker to give up, since the join below would otherwise wait for a run that
            // may have no reason to end.
            stop_.set();
            ADD_FAILURE() << "the run did not end within 5 minutes";
        }
        // Joining comes before the channel is drained: once the thread has ended, the loop below
        // can't miss an event that is still to be posted. It is also required by std::thread,
        // whose destructor ends the process if the thread is still joinable.
        worker.join();
        // Nothing may follow the final event.
        while (auto late = channel.take()) {
            outcome.events.push_back(std::move(*late));
        }
        return outcome;
    }

    // Opens the manifest at the current manifest_path_ and looks the file up by its canonical
    // path, which is the key the runs record. The file must still exist, as fs::canonical throws
    // otherwise; for a link the row of its target is looked up. Empty means the file was not
    // recorded.
    std::optional<ManifestRow> row(const fs::path& file) {
        BackupManifest manifest(manifest_path_);
        return manifest.get(fs::canonical(file).string());
    }

    // Compares the path without the query. Requests answered by a fault are in the list too, so a
    // chunk that was refused and sent again counts twice.
    std::vector<nlohmann::json> requests_to(std::string_view path) {
        std::vector<nlohmann::json> out;
        for (const auto& request : server().requests()) {
            if (request.value("path", "") == path) {
                out.push_back(request);
            }
        }
        return out;
    }

    // Returns a copy made under the lock, so the caller can compare it while no lock is held.
    std::vector<double> sleeps() {
        std::lock_guard lock(sleeps_mutex_);
        return sleeps_;
    }

    static std::string canonical_text(const fs::path& path) { return fs::canonical(path).string(); }

    static std::unique_ptr<testing::StorageServer> server_;
    testing::TempDir temp_;
    std::string device_;
    fs::path manifest_path_;
    StopEvent stop_;
    // A member initializer, run for each test after SetUpTestSuite. A test that wants a refused
    // sign-in overwrites it before run().
    std::string password_ = server().password();
    // Called inside a retry wait, on the thread that waits. With several files in flight that can
    // be more than one thread, so a hook must not touch unguarded data of the test.
    std::function<void()> sleep_hook_;
    FileHasher hasher_;  // empty: the real digest
    // Tests of which requests go out when (faults counted by request, stops between files) send
    // one file after the other; what the run reports is the same with several in flight.
    std::size_t files_in_flight_ = DEFAULT_FILES_IN_FLIGHT;
    // Stays in force for later runs of the same test until it is cleared.
    std::vector<std::string> exclusion_patterns_;
    std::shared_ptr<UploadBudget> upload_budget_;  // empty: no limit
    std::mutex sleeps_mutex_;
    std::vector<double> sleeps_;
};

std::unique_ptr<testing::StorageServer> BackupRunTest::server_;

// Follows three new files through the log, the storage, the manifest and the progress events. The
// empty file matters: it has no bytes to send, yet must be stored, recorded with size 0 and
// reported like the others.
TEST_F(BackupRunTest, FirstRunUploadsEveryFileUnderItsPlainNameAndRecordsIt) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    const auto b = temp_.write("Docs/Sub/b.txt", "bravo");
    const auto empty = temp_.write("Docs/empty.txt", "");

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 3, 0, 0));
    const std::vector<std::string> lines = outcome.lines();
    // Guards the indexing below, and the iterator at begin() + 2.
    ASSERT_GE(lines.size(), 5U);
    const std::regex stamp(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
    EXPECT_TRUE(std::regex_search(lines[0], stamp)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("] Signing into Vexmoor Storage as ann...")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("] Found 3 file(s), 10 B total.")) << lines[1];
    // The first two lines hold the clock and were checked above. The rest come in scan order,
    // which ignores letter case: Docs/empty.txt goes before Docs/Sub/b.txt, although 'S' sorts
    // before 'e' by byte value.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{
                  "UPLOADED: " + canonical_text(a) + " -> " + remote("Docs/a.txt"),
                  "UPLOADED: " + canonical_text(empty) + " -> " + remote("Docs/empty.txt"),
                  "UPLOADED: " + canonical_text(b) + " -> " + remote("Docs/Sub/b.txt"),
              }));

    EXPECT_EQ(server().read_user_file(remote("Docs/a.txt")), "alpha");
    EXPECT_EQ(server().read_user_file(remote("Docs/Sub/b.txt")), "bravo");
    EXPECT_EQ(server().read_user_file(remote("Docs/empty.txt")), "");

    const struct {
        fs::path file;
        std::string rel;
        std::int64_t size;
        std::string sha;
    } expected[] = {{a, "Docs/a.txt", 5, SHA_ALPHA},
                    {b, "Docs/Sub/b.txt", 5, SHA_BRAVO},
                    {empty, "Docs/empty.txt", 0, SHA_EMPTY}};
    for (const auto& file : expected) {
        const auto recorded = row(file.file);
        ASSERT_TRUE(recorded) << file.file;
        EXPECT_EQ(recorded->remote_path, remote(file.rel));
        EXPECT_EQ(recorded->source_root, canonical_text(temp_ / "Docs"));
        EXPECT_EQ(recorded->size, file.size);
        EXPECT_EQ(recorded->sha256, file.sha);
        struct stat info {};
        ASSERT_EQ(::stat(file.file.c_str(), &info), 0);
        // The seconds are widened to 64 bits before the multiplication. The recorded time must
        // match to the nanosecond, not just to the second.
        EXPECT_EQ(recorded->mtime_ns, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                                          info.st_mtim.tv_nsec);
        EXPECT_TRUE(std::regex_match(recorded->uploaded_at,
                                     std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
    }

    // Progress: the start of the loop, every file's own events, and the end at the total.
    const auto overall = outcome.overall();
    ASSERT_FALSE(overall.empty());
    // The total is 10 because the files have 5, 5 and 0 bytes. The first event stands at 0, before
    // a file has been handled.
    EXPECT_EQ(overall.front().current, 0);
    EXPECT_EQ(overall.front().total, 10);
    EXPECT_EQ(overall.front().label, "Processed 0 B / 10 B");
    EXPECT_EQ(overall.back().current, 10);
    EXPECT_EQ(overall.back().label, "Processed 10 B / 10 B");
    std::vector<std::pair<std::int64_t, std::int64_t>> a_progress;
    for (const auto& event : outcome.events) {
        if (const auto* file = std::get_if<FileEvent>(&event.payload);
            file != nullptr && file->name == canonical_text(a)) {
            a_progress.emplace_back(file->current, file->total);
        }
    }
    // File events are throttled like the overall ones; the first file's goes out, and so does
    // the last file's final state.
    EXPECT_EQ(a_progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 5}}));
}

// The manifest alone must settle that a file is unchanged, so the second run may neither ask the
// storage nor send a chunk.
TEST_F(BackupRunTest, SecondRunWithoutChangesPassesOverEveryFileWithoutAsking) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    temp_.write("Docs/c.txt", "charlie");
    ASSERT_TRUE(counts_are(run({(temp_ / "Docs").string()}), 3, 0, 0));
    // Clears the list of requests, so that the empty lists checked at the end speak of the second
    // run alone.
    server().reset();

    const RunOutcome second = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(second, 0, 3, 0));
    // Three files are skipped but just the first gets a line of its own. The others show up in the
    // summary, which keeps the log short.
    EXPECT_EQ(second.lines_starting("SKIP"),
              (std::vector<std::string>{
                  "SKIP unchanged: 1 file(s) so far. Latest: " + canonical_text(a),
                  "SKIP unchanged summary: 3 file(s).",
              }));
    EXPECT_TRUE(requests_to("/api/upload/check").empty());
    EXPECT_TRUE(requests_to("/api/upload_chunk_raw").empty());
}

// Runs the same tree three times: with patterns, again with them, and without. The last run shows
// that excluding a file leaves nothing behind that would keep it off the storage later.
TEST_F(BackupRunTest, UserPatternsKeepFilesOffTheStorageAndAreSummedUpLast) {
    temp_.write("Proj/main.c", "m");
    temp_.write("Proj/a.tmp", "t");
    temp_.write("Proj/sub/b.tmp", "t");
    temp_.write("Proj/node_modules/lib/x.js", "x");
    exclusion_patterns_ = {"*.tmp", "node_modules/"};
    const std::string proj = (temp_ / "Proj").string();

    const RunOutcome first = run({proj});
    // Excluded files are in none of the three counters; skipped is 0 here although files were held
    // back.
    ASSERT_TRUE(counts_are(first, 1, 0, 0));
    // The count is 2, for a.tmp and sub/b.tmp. The file below node_modules is held back as well
    // but isn't counted, since the pattern shuts out its folder.
    EXPECT_EQ(first.lines_starting("SKIP"),
              std::vector<std::string>{"SKIP excluded summary: 2 file(s)."});
    EXPECT_EQ(server().read_user_file("Backups/" + device_ + "/Proj/main.c"), "m");
    // read_user_file throws for a file that isn't stored, so the exception is the proof that it
    // never went up.
    EXPECT_THROW((void)server().read_user_file("Backups/" + device_ + "/Proj/a.tmp"),
                 std::runtime_error);
    EXPECT_THROW(
        (void)server().read_user_file("Backups/" + device_ + "/Proj/node_modules/lib/x.js"),
        std::runtime_error);

    const RunOutcome second = run({proj});
    EXPECT_EQ(second.lines_starting("SKIP"), (std::vector<std::string>{
                                                 "SKIP unchanged: 1 file(s) so far. Latest: " +
                                                     canonical_text(temp_ / "Proj/main.c"),
                                                 "SKIP unchanged summary: 1 file(s).",
                                                 "SKIP excluded summary: 2 file(s).",
                                             }));

    // Without the patterns the same tree goes up whole.
    exclusion_patterns_.clear();
    // Four files in the tree: main.c is still unchanged, and the three that the patterns held back
    // are now new.
    ASSERT_TRUE(counts_are(run({proj}), 3, 1, 0));
    EXPECT_EQ(server().read_user_file("Backups/" + device_ + "/Proj/node_modules/lib/x.js"), "x");
}

// A new time alone leads to a digest, not to an upload. The new time is then recorded, so the run
// after that skips the file without hashing it again.
TEST_F(BackupRunTest, NewTimeSameContentIsAHashSkipAndThenAMetadataSkip) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    ASSERT_TRUE(counts_are(run({(temp_ / "Docs").string()}), 2, 0, 0));
    // The 42 ns check the precision on the way into the manifest: 1600000000 s and 42 ns must come
    // back as 1600000000000000042, which a double could not hold exactly.
    set_mtime(a, 1600000000, 42);
    server().reset();

    const RunOutcome second = run({(temp_ / "Docs").string()});

    // The two skips have different reasons: a.txt because its digest is the same, b.txt because
    // its size and time are.
    ASSERT_TRUE(counts_are(second, 0, 2, 0));
    EXPECT_TRUE(
        second.has_line("SKIP unchanged hash: 1 file(s) so far. Latest: " + canonical_text(a)));
    EXPECT_TRUE(second.has_line("SKIP unchanged hash summary: 1 file(s)."));
    EXPECT_TRUE(second.has_line("SKIP unchanged summary: 1 file(s)."));
    EXPECT_TRUE(requests_to("/api/upload_chunk_raw").empty());
    const auto recorded = row(a);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->mtime_ns, 1600000000000000042LL);
    EXPECT_EQ(recorded->remote_path, remote("Docs/a.txt"));
    EXPECT_EQ(recorded->sha256, SHA_ALPHA);

    const RunOutcome third = run({(temp_ / "Docs").string()});
    ASSERT_TRUE(counts_are(third, 0, 2, 0));
    EXPECT_TRUE(third.has_line("SKIP unchanged summary: 2 file(s)."));
    // No line with the hash prefix means that the time written by the second run was found to
    // match.
    EXPECT_TRUE(third.lines_starting("SKIP unchanged hash").empty());
}

// Stored copies are not overwritten: a changed file goes up beside them under a name with a stamp.
// The test goes through two changes to show that both the plain copy and the first stamped one
// survive.
TEST_F(BackupRunTest, ChangedContentGoesUpUnderATimeStampedNameAndTheOldCopyStays) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    ASSERT_TRUE(counts_are(run({(temp_ / "Docs").string()}), 1, 0, 0));

    temp_.write("Docs/a.txt", "alpha, second version");
    // The stamp comes from the file's modification time, not from the time of the run. Setting it
    // makes the expected name known beforehand and keeps the two stamped names apart.
    set_mtime(a, 1710000000);
    const RunOutcome second = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(second, 1, 0, 0));
    const std::string first_stamped = remote("Docs/a__" + local_stamp(1710000000) + ".txt");
    EXPECT_TRUE(second.has_line("UPLOADED: " + canonical_text(a) + " -> " + first_stamped));
    EXPECT_EQ(server().read_user_file(remote("Docs/a.txt")), "alpha");
    EXPECT_EQ(server().read_user_file(first_stamped), "alpha, second version");
    ASSERT_TRUE(row(a));
    EXPECT_EQ(row(a)->remote_path, first_stamped);

    temp_.write("Docs/a.txt", "alpha, third version");
    set_mtime(a, 1720000000);
    const RunOutcome third = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(third, 1, 0, 0));
    // The stamp is put into the plain name, not into the last stored one. The third version is
    // a__<stamp>.txt, not a name with two stamps.
    const std::string second_stamped = remote("Docs/a__" + local_stamp(1720000000) + ".txt");
    EXPECT_EQ(server().read_user_file(second_stamped), "alpha, third version");
    EXPECT_EQ(server().read_user_file(first_stamped), "alpha, second version");
    EXPECT_EQ(row(a)->remote_path, second_stamped);
}

TEST_F(BackupRunTest, FileTheServiceHoldsAlreadyIsSkippedAndRecordedInExistingFolders) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    // The remote root and the file exist already: the folder requests answer 409.
    const fs::path held = server().user_root() / remote("Docs/a.txt");
    fs::create_directories(held.parent_path());
    // The stored bytes differ from the local "alpha" but have the same length. Reading "ALPHA"
    // back later proves that the run left the stored copy alone.
    std::ofstream(held, std::ios::binary) << "ALPHA";

    const RunOutcome first = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(first, 1, 1, 0));
    EXPECT_TRUE(first.has_line("SKIP remote exists: " + remote("Docs/a.txt")));
    EXPECT_EQ(server().read_user_file(remote("Docs/a.txt")), "ALPHA");
    // Both requests are for folders that exist already. Their refusals must not count as failures
    // of the run.
    EXPECT_EQ(requests_to("/api/mkdir").size(), 2U);
    // A file found on the storage is recorded as if it had been uploaded. That is why the second
    // run below needs no upload check for it.
    ASSERT_TRUE(row(a));
    EXPECT_EQ(row(a)->remote_path, remote("Docs/a.txt"));

    server().reset();
    const RunOutcome second = run({(temp_ / "Docs").string()});
    ASSERT_TRUE(counts_are(second, 0, 2, 0));
    EXPECT_TRUE(requests_to("/api/upload/check").empty());
}

TEST_F(BackupRunTest, PassingTroubleIsRetriedWithTheFixedWaits) {
    temp_.write("Docs/a.txt", "alpha");
    // Two refusals, so the third try gets through. With the default of five retries there are
    // three left, and the file counts as uploaded, not as failed.
    server().add_fault(
        {{"path", "/api/upload_chunk_raw"}, {"action", "status"}, {"status", 503}, {"times", 2}});

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 1, 0, 0));
    EXPECT_EQ(outcome.lines_starting("RETRY"),
              (std::vector<std::string>{
                  "RETRY upload chunk 1/1 Docs/a.txt: HTTP 503 Service Unavailable. Retrying in "
                  "2s (1/5).",
                  "RETRY upload chunk 1/1 Docs/a.txt: HTTP 503 Service Unavailable. Retrying in "
                  "5s (2/5).",
              }));
    // Comparing the whole list shows the lengths of the waits and also that the run waited nowhere
    // else.
    EXPECT_EQ(sleeps(), (std::vector<double>{2, 5}));
    EXPECT_EQ(server().read_user_file(remote("Docs/a.txt")), "alpha");
}

TEST_F(BackupRunTest, DroppedConnectionIsRetried) {
    temp_.write("Docs/a.txt", "alpha");
    // Twice: the HTTP layer may quietly resend once on a fresh connection after a kept-alive
    // one died; the second drop then reaches the retry loop.
    server().add_fault({{"path", "/api/upload/check"}, {"action", "drop"}, {"times", 2}});

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 1, 0, 0));
    // Just the start and the end of the line are compared, because the text between them comes
    // from the network layer and depends on the system.
    const auto retries = outcome.lines_starting("RETRY upload check Docs/a.txt: connection error ");
    ASSERT_FALSE(retries.empty()) << ::testing::PrintToString(outcome.lines());
    EXPECT_TRUE(retries[0].ends_with(". Retrying in 2s (1/5).")) << retries[0];
    EXPECT_EQ(server().read_user_file(remote("Docs/a.txt")), "alpha");
}

TEST_F(BackupRunTest, HtmlErrorPageFailsOneFileWithItsWordsAndTheRunGoesOn) {
    // One file at a time, so that the six faults below all fall on a.txt: its first try and its
    // five retries. With b.txt in flight beside it, b.txt could use up some of them.
    files_in_flight_ = 1;
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    server().add_fault({{"path", "/api/upload/check"},
                        {"action", "status"},
                        {"status", 502},
                        {"times", 6},
                        {"content_type", "text/html"},
                        {"body",
                         "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
                         "<body><h1>Bad   Gateway</h1>\n<p>upstream down</p></body></html>"}});

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 1, 0, 1));
    // The page's tags are dropped and its runs of blanks and line breaks become one blank. The
    // title gives "502 Bad Gateway", the heading "Bad Gateway" and the paragraph "upstream down".
    EXPECT_TRUE(outcome.has_line("ERROR " + canonical_text(a) +
                                 ": 502 Bad Gateway Bad Gateway upstream down"));
    const auto retries = outcome.lines_starting("RETRY upload check Docs/a.txt: HTTP 502 ");
    ASSERT_EQ(retries.size(), 5U);
    // The first 502 is the status of the answer, the second is the first word of the page's title.
    EXPECT_EQ(retries[4],
              "RETRY upload check Docs/a.txt: HTTP 502 502 Bad Gateway Bad Gateway upstream down. "
              "Retrying in 30s (5/5).");
    // A failed file leaves no row that would make a later run take it for unchanged.
    EXPECT_FALSE(row(a));
    EXPECT_EQ(server().read_user_file(remote("Docs/b.txt")), "bravo");
}

TEST_F(BackupRunTest, SessionThatExpiresInsideALargeFileSignsInAgainAndResendsIt) {
    // With one file in flight the chunk requests have a fixed order: the first two belong to
    // big.bin, so the fault on the second one hits the middle of that file.
    files_in_flight_ = 1;
    const fs::path big = temp_ / "Docs" / "big.bin";
    fs::create_directories(big.parent_path());
    std::ofstream(big, std::ios::binary).put('x');
    // 1000 bytes more than one chunk makes two chunks, with indexes 0 and 1, the least that lets a
    // session end inside a file.
    fs::resize_file(big, static_cast<std::uintmax_t>(CHUNK_BYTES) + 1000);  // sparse: quick
    temp_.write("Docs/small.txt", "alpha");
    server().add_fault(
        {{"path", "/api/upload_chunk_raw"}, {"action", "expire_session"}, {"nth", 2}});

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 2, 0, 0));
    const auto lines = outcome.lines();
    // The search works on the named copy, since lines() builds a new vector at each call and
    // iterators of two calls would not belong together. The end is ruled out again before each
    // step to the next line.
    const auto expired = std::find(lines.begin(), lines.end(),
                                   "Storage session expired. Signing in again and retrying "
                                   "current file...");
    ASSERT_NE(expired, lines.end());
    ASSERT_NE(expired + 1, lines.end());
    EXPECT_TRUE((expired + 1)->ends_with("] Refreshing login to Vexmoor Storage as ann..."));
    ASSERT_NE(expired + 2, lines.end());
    EXPECT_EQ(*(expired + 2), "UPLOADED: " + canonical_text(big) + " -> " + remote("Docs/big.bin"));

    std::vector<std::pair<std::string, std::string>> big_chunks;  // (chunk_index, upload_id)
    for (const auto& request : requests_to("/api/upload_chunk_raw")) {
        const auto query = query_of(request);
        if (query.at("rel_path") == "Docs/big.bin") {
            big_chunks.emplace_back(query.at("chunk_index"), query.at("upload_id"));
        }
    }
    // Two tries of two chunks each. The second try begins again at chunk 0 under a new upload id,
    // so it doesn't continue the upload begun in the ended session.
    ASSERT_EQ(big_chunks.size(), 4U);
    EXPECT_EQ(big_chunks[0].first, "0");
    EXPECT_EQ(big_chunks[1].first, "1");
    EXPECT_EQ(big_chunks[2].first, "0");
    EXPECT_EQ(big_chunks[3].first, "1");
    EXPECT_EQ(big_chunks[0].second, big_chunks[1].second);
    EXPECT_EQ(big_chunks[2].second, big_chunks[3].second);
    EXPECT_NE(big_chunks[0].second, big_chunks[2].second);
    // One sign-in at the start and one after the session ended.
    EXPECT_EQ(requests_to("/api/login").size(), 2U);
    EXPECT_EQ(fs::file_size(server().user_root() / remote("Docs/big.bin")),
              static_cast<std::uintmax_t>(CHUNK_BYTES) + 1000);
}

// A refused password must end the run at once: retrying it or going on to the folders would serve
// nothing.
TEST_F(BackupRunTest, RefusedSignInEndsTheRunWithTheServiceText) {
    temp_.write("Docs/a.txt", "alpha");
    password_ = "wrong password";

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_EQ(outcome.error(), "Invalid username or password.");
    // The single line is the one announcing the sign-in. A retry or a file error would have added
    // more.
    EXPECT_EQ(outcome.lines().size(), 1U);
    EXPECT_TRUE(requests_to("/api/mkdir").empty());
}

TEST_F(BackupRunTest, ManifestThatCannotBeOpenedEndsTheRun) {
    temp_.write("Docs/a.txt", "alpha");
    manifest_path_ = temp_ / "no-such-folder" / "state.sqlite3";

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(outcome.error());
    EXPECT_FALSE(outcome.error()->empty());
    // The error is the only event; even the line announcing the sign-in is missing, so the
    // manifest is opened before that point.
    EXPECT_EQ(outcome.events.size(), 1U);
}

TEST_F(BackupRunTest, StopWhileAFileIsSentLetsThatRequestFinishAndEndsTheRunBeforeTheNext) {
    files_in_flight_ = 1;
    const auto a = temp_.write("Docs/a.txt", "alpha");
    const auto b = temp_.write("Docs/b.txt", "bravo");
    temp_.write("Docs/c.txt", "charlie");
    // Holding the answer back for 1.5 s gives the idle hook, which looks about every 5 ms, time to
    // set the flag while the first file's request is still open.
    server().add_fault(
        {{"path", "/api/upload_chunk_raw"}, {"action", "delay"}, {"delay_ms", 1500}});
    // Set the flag once the first chunk is on its way; that request is not broken off.
    const auto stop_when_sending = [this] {
        if (!stop_.is_set() && !requests_to("/api/upload_chunk_raw").empty()) {
            stop_.set();
        }
    };

    const RunOutcome outcome = run({(temp_ / "Docs").string()}, {}, stop_when_sending);

    ASSERT_EQ(outcome.error(), "Backup stopped.");
    // The file whose request was under way is finished: stored, reported and recorded, although
    // the flag was set before its answer came.
    EXPECT_TRUE(outcome.has_line("UPLOADED: " + canonical_text(a) + " -> " + remote("Docs/a.txt")));
    EXPECT_TRUE(outcome.lines_starting("ERROR").empty());
    EXPECT_TRUE(row(a));
    EXPECT_FALSE(row(b));
    // The single check was for a.txt. The run ended before it asked about b.txt.
    EXPECT_EQ(requests_to("/api/upload/check").size(), 1U);
}

TEST_F(BackupRunTest, StopDuringAChunkRetryFailsThatFileAndEndsTheRun) {
    files_in_flight_ = 1;
    std::vector<fs::path> files;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) {
        files.push_back(temp_.write(std::string("Docs/") + name, name));
    }
    // Each small file takes one chunk and they go one by one, so the third chunk request is that
    // of 3.txt. Its 503 leads to a retry wait, where the hook sets the flag.
    server().add_fault(
        {{"path", "/api/upload_chunk_raw"}, {"action", "status"}, {"status", 503}, {"nth", 3}});
    sleep_hook_ = [this] { stop_.set(); };

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    // The wait that is broken off fails 3.txt with the stop's message. The run then meets the flag
    // before 4.txt and ends with an error, since files are left.
    ASSERT_EQ(outcome.error(), "Backup stopped.");
    EXPECT_EQ(outcome.lines_starting("UPLOADED").size(), 2U);
    EXPECT_EQ(
        outcome.lines_starting("ERROR"),
        (std::vector<std::string>{"ERROR " + canonical_text(files[2]) + ": Backup stopped."}));
    EXPECT_TRUE(row(files[1]));
    EXPECT_FALSE(row(files[2]));
    EXPECT_FALSE(row(files[3]));
    EXPECT_EQ(requests_to("/api/upload/check").size(), 3U);  // 4 and 5 are never asked about
}

// The counterpart to the test before: here the stop falls into the last file, no file is left to
// be stopped before, and the run ends with "done".
TEST_F(BackupRunTest, StopDuringTheLastFileEndsWithDoneCountingItFailed) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    ASSERT_TRUE(counts_are(run({(temp_ / "Docs").string()}), 2, 0, 0));
    const auto c = temp_.write("Docs/c.txt", "charlie");
    // One refusal is enough, as the wait after it throws and there is no second try.
    server().add_fault({{"path", "/api/upload_chunk_raw"}, {"action", "status"}, {"status", 503}});
    sleep_hook_ = [this] { stop_.set(); };

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    // a.txt and b.txt are unchanged from the first run and count as skipped; c.txt counts as
    // failed.
    ASSERT_TRUE(counts_are(outcome, 0, 2, 1));
    const auto lines = outcome.lines();
    ASSERT_GE(lines.size(), 2U);
    // The error line of the last file comes before the summaries, which close the log.
    EXPECT_EQ(lines[lines.size() - 2], "ERROR " + canonical_text(c) + ": Backup stopped.");
    EXPECT_EQ(lines.back(), "SKIP unchanged summary: 2 file(s).");
    EXPECT_FALSE(row(c));
    EXPECT_TRUE(row(a));
}

// A BackupError from the digest is the same type that a stop throws. With the flag unset it must
// fail that one file and not end the run.
TEST_F(BackupRunTest, DigestFailureWhileHashingFailsThatFileAloneAndTheRunGoesOn) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    const auto b = temp_.write("Docs/b.txt", "bravo");
    const auto c = temp_.write("Docs/c.txt", "charlie");
    hasher_ = [b](const fs::path& file, const StopEvent* stop_event) -> std::string {
        // Compares the files themselves and not the text of their paths, so it holds whichever way
        // the runner writes the path.
        if (fs::equivalent(file, b)) {
            throw BackupError("SHA-256 could not be computed.");
        }
        return file_sha256(file, stop_event);
    };

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 2, 0, 1));
    EXPECT_EQ(outcome.lines_starting("ERROR"),
              (std::vector<std::string>{"ERROR " + canonical_text(b) +
                                        ": SHA-256 could not be computed."}));
    EXPECT_FALSE(outcome.has_line("Backup stopped."));
    EXPECT_TRUE(row(a));
    EXPECT_FALSE(row(b));
    EXPECT_TRUE(row(c));
}

TEST_F(BackupRunTest, StopWhileHashingStillEndsTheRun) {
    temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    // The flag is set before the real digest begins, so the stop is met while the file is being
    // hashed. Unlike a failed digest it ends the run, with no ERROR line for the file.
    hasher_ = [this](const fs::path& file, const StopEvent* stop_event) {
        stop_.set();
        return file_sha256(file, stop_event);
    };

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_EQ(outcome.error(), "Backup stopped.");
    EXPECT_TRUE(outcome.lines_starting("ERROR").empty());
    EXPECT_TRUE(requests_to("/api/upload/check").empty());
}

TEST_F(BackupRunTest, StopBeforeTheScanEndsTheRunWithAnError) {
    temp_.write("Docs/a.txt", "alpha");
    // Set before run(), which leaves the flag as it is.
    stop_.set();

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    // Sign-in and the remote root do not look at the flag; the scan does.
    ASSERT_EQ(outcome.error(), "Backup stopped.");
    EXPECT_EQ(requests_to("/api/login").size(), 1U);
    EXPECT_TRUE(requests_to("/api/upload/check").empty());
}

// Covers the places where a source can drop out: a path that is gone, a system folder given as a
// source, and one found inside a normal source. None of them is an error, and the run ends with
// three zeros.
TEST_F(BackupRunTest, RunOverMissingAndSystemSourcesFindsNothingAndFinishes) {
    const std::string missing = (temp_ / "gone").string();
    const std::string recycle = (temp_ / "$RECYCLE.BIN").string();
    temp_.write("$RECYCLE.BIN/old.txt", "x");
    temp_.write("Docs/pagefile.sys", "p");
    temp_.write("Docs/System Volume Information/x.dat", "x");

    const RunOutcome outcome = run({missing, recycle, (temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 0, 0, 0));
    const auto lines = outcome.lines();
    // Sign-in, three skipped places and the total. pagefile.sys is left out without a line, or
    // there would be six.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[1], "Missing source skipped: " + missing);
    EXPECT_EQ(lines[2], "Windows system folder skipped: " + recycle);
    EXPECT_EQ(lines[3], "Windows system folder skipped: " + (temp_ / "Docs").string() +
                            "/System Volume Information");
    EXPECT_TRUE(lines[4].ends_with("] Found 0 file(s), 0 B total.")) << lines[4];
    const auto overall = outcome.overall();
    // With no files there is nothing but the event at the start, with 0 of 0 bytes.
    ASSERT_EQ(overall.size(), 1U);
    EXPECT_EQ(overall[0].label, "Processed 0 B / 0 B");
    EXPECT_TRUE(requests_to("/api/upload/check").empty());
}

// Overlapping sources must not store a file twice. Inner/b.txt belongs to the source listed first,
// Docs, so its remote path keeps the Docs part.
TEST_F(BackupRunTest, FileReachedThroughTwoSourcesGoesUpOnceUnderTheFirst) {
    const auto inner = temp_.write("Docs/Inner/b.txt", "bravo");
    temp_.write("Docs/a.txt", "alpha");

    const RunOutcome outcome = run({(temp_ / "Docs").string(), (temp_ / "Docs/Inner").string()});

    ASSERT_TRUE(counts_are(outcome, 2, 0, 0));
    EXPECT_TRUE(outcome.has_line("UPLOADED: " + canonical_text(inner) + " -> " +
                                 remote("Docs/Inner/b.txt")));
    // One check for each of the two files; a third would mean that the second source was handled
    // as well.
    EXPECT_EQ(requests_to("/api/upload/check").size(), 2U);
    EXPECT_FALSE(fs::exists(server().user_root() / remote("Inner")));
}

TEST_F(BackupRunTest, LinkLeadingOutsideItsSourceFolderFailsThatFileAlone) {
    const auto a = temp_.write("Docs/a.txt", "alpha");
    const auto z = temp_.write("Docs/z.txt", "zulu");
    // The order of a run ignores letter case, so DOCS/m.txt falls between Docs/a.txt and
    // Docs/z.txt although it is another folder on this file system.
    const auto outside = temp_.write("DOCS/m.txt", "mike");
    // The link lies in Docs but leads to the folder DOCS beside it. The runner works with the
    // resolved path, for which no remote name below Docs can be formed.
    fs::create_symlink(outside, temp_ / "Docs/m-link.txt");

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 2, 0, 1));
    const auto errors = outcome.lines_starting("ERROR ");
    ASSERT_EQ(errors.size(), 1U);
    // The link's resolved path is what the run reports, with the reason it can't go up.
    EXPECT_TRUE(errors[0].starts_with("ERROR " + canonical_text(outside) + ": ")) << errors[0];
    EXPECT_NE(errors[0].find("source folder"), std::string::npos) << errors[0];
    EXPECT_TRUE(row(a));
    EXPECT_TRUE(row(z));
    EXPECT_FALSE(row(outside));
    // The checks were for a.txt and z.txt, so the link failed before the storage was asked about
    // it.
    EXPECT_EQ(requests_to("/api/upload/check").size(), 2U);
}

TEST_F(BackupRunTest, UnreadableFileIsSkippedWithTheSystemsReason) {
    // The superuser may read a file whatever its permissions say, so the case can't be produced
    // there.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    const auto a = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/b.txt", "bravo");
    fs::permissions(a, fs::perms::none);

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    // Given back before the assertions, because a failing ASSERT leaves the function at once.
    fs::permissions(a, fs::perms::owner_all);
    // An unreadable file counts as skipped, not as failed.
    ASSERT_TRUE(counts_are(outcome, 1, 1, 0));
    EXPECT_TRUE(outcome.has_line("SKIP unreadable: " + canonical_text(a) + ": Permission denied"));
}

TEST_F(BackupRunTest, ManyUnchangedFilesPostFewEvents) {
    constexpr int FILES = 520;
    for (int i = 0; i < FILES; ++i) {
        // Numbers from 1000 to 1519 all have four digits, so the order by name is also the order
        // by number and the expected lines can name exact files.
        temp_.write("Many/f" + std::to_string(1000 + i) + ".txt", "x");
    }
    ASSERT_TRUE(counts_are(run({(temp_ / "Many").string()}), FILES, 0, 0));

    const auto started = std::chrono::steady_clock::now();
    const RunOutcome second = run({(temp_ / "Many").string()});
    // Measured around the whole of run(), so it is at least as long as the run itself and the
    // bound below errs on the generous side.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    ASSERT_TRUE(counts_are(second, 0, FILES, 0));
    const std::string first = canonical_text(temp_ / "Many/f1000.txt");
    // A line comes for the 1st, 250th and 500th skip. The 250th file is f1249, as counting starts
    // at f1000; the last 20 show up in the summary alone.
    EXPECT_EQ(second.lines_starting("SKIP"),
              (std::vector<std::string>{
                  "SKIP unchanged: 1 file(s) so far. Latest: " + first,
                  "SKIP unchanged: 250 file(s) so far. Latest: " +
                      canonical_text(temp_ / "Many/f1249.txt"),
                  "SKIP unchanged: 500 file(s) so far. Latest: " +
                      canonical_text(temp_ / "Many/f1499.txt"),
                  "SKIP unchanged summary: 520 file(s).",
              }));
    // One event at the start, the first of the loop, at most one per 0.2 s, one at the end.
    const auto overall = second.overall();
    // A run of one second may post 3 + 5 + 1 = 9 events, far fewer than one for each of the 520
    // files.
    EXPECT_LE(static_cast<double>(overall.size()), 3.0 + seconds / 0.2 + 1.0);
    ASSERT_FALSE(overall.empty());
    // Each file holds one byte, so the total in bytes equals the number of files.
    EXPECT_EQ(overall.back().current, FILES);
    EXPECT_EQ(overall.back().total, FILES);
}

// ---- The whole log of a mixed tree -------------------------------------------------------------

// Every line of a run with the clock's part and the temporary folder made alike, and every row
// of the manifest, so that two runs over the same tree can be compared whole.
std::vector<std::string> normalized(const std::vector<std::string>& lines, const std::string& temp,
                                    const std::string& remote_root) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        // "[2024-01-02 03:04:05] Found" becomes "[T] Found": what stands up to the first ']' is
        // cut off and the mark put in its place.
        if (line.starts_with("[")) {
            line = "[T]" + line.substr(line.find(']') + 1);
        }
        for (const auto& [from, to] : {std::pair{temp, "TMP"}, std::pair{remote_root, "REMOTE"}}) {
            // Searches from the start again after each replacement. This ends because neither
            // "TMP" nor "REMOTE" contains the text it replaces; an empty `from` would be found for
            // ever.
            for (auto at = line.find(from); at != std::string::npos; at = line.find(from)) {
                line.replace(at, from.size(), to);
            }
        }
        out.push_back(line);
    }
    return out;
}

// Compares whole logs, so an added, missing or reordered line fails the test. The first run sends
// one file at a time and the second has eight in flight, yet both logs keep the scan order.
TEST_F(BackupRunTest, MixedTreeWritesExactlyThisLogAndTheseRows) {
    const std::string temp = canonical_text(temp_.path());
    const std::string stamp = local_stamp(1720000000);
    const auto unchanged = temp_.write("Docs/a.txt", "alpha");
    temp_.write("Docs/B.txt", "bravo");
    const auto touched = temp_.write("Docs/touched.txt", "same content");
    const auto changed = temp_.write("Docs/changed.txt", "old content");
    const auto unreadable = temp_.write("Docs/unreadable.txt", "secret");
    temp_.write("Docs/Sub/c.txt", "charlie");
    temp_.write("Docs/$RECYCLE.BIN/x.txt", "thrown away");
    temp_.write("Docs/pagefile.sys", "paged");
    // Differs from Docs/a.txt in letter case alone. The run treats the two paths as one file and
    // keeps the one from the first source, so this one is missing from the log, the total and the
    // rows, while DOCS/d.txt goes up.
    temp_.write("DOCS/a.txt", "the other alpha");
    temp_.write("DOCS/d.txt", "delta");
    // None of the three links adds a file: the first leads to a.txt, the second to a folder that
    // is scanned anyway, and the third to nothing.
    fs::create_symlink(unchanged, temp_ / "Docs/link-to-a.txt");
    fs::create_symlink(temp_ / "Docs/Sub", temp_ / "Docs/folder-link");
    fs::create_symlink(temp_ / "nowhere", temp_ / "Docs/dangling.txt");
    for (const auto& file : {unchanged, touched, changed, unreadable}) {
        set_mtime(file, 1700000000);
    }
    const std::vector<std::string> sources = {(temp_ / "Docs").string(),
                                              (temp_ / "Docs/Sub").string(),
                                              (temp_ / "gone").string(), (temp_ / "DOCS").string()};
    files_in_flight_ = 1;

    const RunOutcome first = run(sources);

    // Seven files: 5 + 5 + 11 + 5 + 7 + 12 + 6 = 51 bytes, in the order of the log below.
    ASSERT_TRUE(counts_are(first, 7, 0, 0));
    EXPECT_EQ(normalized(first.lines(), temp, remote_root()),
              (std::vector<std::string>{
                  "[T] Signing into Vexmoor Storage as ann...",
                  "Windows system folder skipped: TMP/Docs/$RECYCLE.BIN",
                  "Missing source skipped: TMP/gone",
                  "[T] Found 7 file(s), 51 B total.",
                  "UPLOADED: TMP/Docs/a.txt -> REMOTE/Docs/a.txt",
                  "UPLOADED: TMP/Docs/B.txt -> REMOTE/Docs/B.txt",
                  "UPLOADED: TMP/Docs/changed.txt -> REMOTE/Docs/changed.txt",
                  "UPLOADED: TMP/DOCS/d.txt -> REMOTE/DOCS/d.txt",
                  "UPLOADED: TMP/Docs/Sub/c.txt -> REMOTE/Docs/Sub/c.txt",
                  "UPLOADED: TMP/Docs/touched.txt -> REMOTE/Docs/touched.txt",
                  "UPLOADED: TMP/Docs/unreadable.txt -> REMOTE/Docs/unreadable.txt",
              }));
    ASSERT_FALSE(first.overall().empty());
    EXPECT_EQ(first.overall().front().label, "Processed 0 B / 51 B");
    EXPECT_EQ(first.overall().back().label, "Processed 51 B / 51 B");

    set_mtime(touched, 1710000000);
    temp_.write("Docs/changed.txt", "new content!");
    set_mtime(changed, 1720000000);
    temp_.write("Docs/new.txt", "brand new");
    // Throws the error that opening a forbidden file gives, so the case also works for the
    // superuser, whom permissions would not stop.
    hasher_ = [unreadable](const fs::path& file, const StopEvent* stop_event) -> std::string {
        if (file.filename() == unreadable.filename()) {
            throw fs::filesystem_error("cannot open", file,
                                       std::make_error_code(std::errc::permission_denied));
        }
        return file_sha256(file, stop_event);
    };
    // Without a new time the file would be skipped as unchanged and the hasher would not be asked
    // at all.
    set_mtime(unreadable, 1730000000);
    files_in_flight_ = 8;

    const RunOutcome second = run(sources);

    // Uploaded are the changed and the new file. The six skips are four unchanged files, the
    // touched one and the unreadable one.
    ASSERT_TRUE(counts_are(second, 2, 6, 0));
    EXPECT_EQ(normalized(second.lines(), temp, remote_root()),
              (std::vector<std::string>{
                  "[T] Signing into Vexmoor Storage as ann...",
                  "Windows system folder skipped: TMP/Docs/$RECYCLE.BIN",
                  "Missing source skipped: TMP/gone",
                  "[T] Found 8 file(s), 61 B total.",
                  "SKIP unchanged: 1 file(s) so far. Latest: TMP/Docs/a.txt",
                  "UPLOADED: TMP/Docs/changed.txt -> REMOTE/Docs/changed__" + stamp + ".txt",
                  "UPLOADED: TMP/Docs/new.txt -> REMOTE/Docs/new.txt",
                  "SKIP unchanged hash: 1 file(s) so far. Latest: TMP/Docs/touched.txt",
                  "SKIP unreadable: TMP/Docs/unreadable.txt: Permission denied",
                  "SKIP unchanged summary: 4 file(s).",
                  "SKIP unchanged hash summary: 1 file(s).",
              }));
    EXPECT_EQ(second.overall().back().label, "Processed 61 B / 61 B");

    // The unreadable file keeps the row of its first upload, size 6, and the touched one still
    // points to its plain name.
    std::vector<std::string> rows;
    BackupManifest manifest(manifest_path_);
    manifest.read_file_times([&](std::string_view path, std::int64_t, std::int64_t) {
        const auto recorded = manifest.get(path);
        rows.push_back(std::string(path) + " | " + recorded->source_root + " | " +
                       recorded->remote_path + " | " + std::to_string(recorded->size));
    });
    // Sorted by byte value while the real paths are still in place. They share the same beginning,
    // so replacing it afterwards doesn't disturb the order: DOCS before Docs, and B.txt before
    // a.txt.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(normalized(rows, temp, remote_root()),
              (std::vector<std::string>{
                  "TMP/DOCS/d.txt | TMP/DOCS | REMOTE/DOCS/d.txt | 5",
                  "TMP/Docs/B.txt | TMP/Docs | REMOTE/Docs/B.txt | 5",
                  "TMP/Docs/Sub/c.txt | TMP/Docs | REMOTE/Docs/Sub/c.txt | 7",
                  "TMP/Docs/a.txt | TMP/Docs | REMOTE/Docs/a.txt | 5",
                  "TMP/Docs/changed.txt | TMP/Docs | REMOTE/Docs/changed__" + stamp + ".txt | 12",
                  "TMP/Docs/new.txt | TMP/Docs | REMOTE/Docs/new.txt | 9",
                  "TMP/Docs/touched.txt | TMP/Docs | REMOTE/Docs/touched.txt | 12",
                  "TMP/Docs/unreadable.txt | TMP/Docs | REMOTE/Docs/unreadable.txt | 6",
              }));
}

// ---- Several files in flight --------------------------------------------------------------------

// A run's lines with the parts that differ between two devices and two moments made alike.
std::vector<std::string> comparable_lines(const RunOutcome& outcome, const std::string& root) {
    std::vector<std::string> out;
    for (std::string line : outcome.lines()) {
        if (line.starts_with("[")) {
            line = line.substr(line.find(']') + 1);  // the local time
        }
        // Only the remote root is replaced. Local paths may stay, because both runs read the same
        // folder. As in normalized(), the loop ends because "ROOT" doesn't contain the text it
        // replaces.
        for (auto at = line.find(root); at != std::string::npos; at = line.find(root)) {
            line.replace(at, root.size(), "ROOT");
        }
        out.push_back(line);
    }
    return out;
}

// Runs the same two rounds with one and with eight files in flight and demands equal logs. The
// first letters of the names fix the scan order: the retried file comes first, the stopped one
// last, with the plain files between them.
TEST_F(BackupRunTest, MixedRunReportsTheSameLinesWithOneOrEightFilesInFlight) {
    // Enough files between the special ones that eight in flight really overlap.
    std::vector<fs::path> plain;
    for (int index = 0; index < 40; ++index) {
        plain.push_back(temp_.write("Docs/f" + std::to_string(100 + index) + ".txt",
                                    "file " + std::to_string(index)));
    }
    const auto touched = temp_.write("Docs/g-touched.txt", "same content");
    const auto changed = temp_.write("Docs/h-changed.txt", "old content");
    const auto unreadable = temp_.write("Docs/k-unreadable.txt", "secret");
    const auto failing = temp_.write("Docs/m-failing.txt", "refused later");
    const auto retried = temp_.write("Docs/b-retried.txt", "retried once");
    const auto stopped = temp_.write("Docs/zz-stopped.txt", "stopped later");
    const std::string device = device_;

    // The stop comes in the retry wait of the last file, once every earlier file is reported
    // (its RETRY line is shown only while it is the oldest file in flight), so that both runs
    // stop at the same place.
    std::atomic<bool> stop_line_seen{false};
    // Runs on the test's thread, while the flag it sets is read in the sleep hook on the runner's
    // side; hence the atomic.
    const EventHook watch = [&](const WorkerEvent& event) {
        if (const auto* log = std::get_if<LogEvent>(&event.payload)) {
            for (const auto& line : log->lines) {
                if (line.starts_with("RETRY upload chunk 1/1 Docs/zz-stopped")) {
                    stop_line_seen = true;
                }
            }
        }
    };
    // Called for the retry wait of either file that gets a 503. It looks in the server's list for
    // a refused chunk of the stopped file; without one the wait belongs to b-retried, and it
    // returns at once so that this file is sent again.
    sleep_hook_ = [&] {
        bool stop_file = false;
        for (const auto& request : requests_to("/api/upload_chunk_raw")) {
            stop_file =
                stop_file || (request.value("fault", "") == "status" &&
                              request.value("query", "").find("zz-stopped") != std::string::npos);
        }
        if (!stop_file) {
            return;
        }
        // The limit keeps a missing RETRY line from hanging the test: the stop is then set anyway,
        // and the comparisons decide.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!stop_line_seen && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        stop_.set();
    };

    // Each mode has a manifest and a device of its own, so neither run finds the rows or the
    // stored files of the other.
    struct Mode {
        std::size_t in_flight;
        fs::path manifest;
        std::string device;
    };
    std::vector<Mode> modes = {{1, temp_ / "state" / "one.sqlite3", device + "-one"},
                               {8, temp_ / "state" / "eight.sqlite3", device + "-eight"}};
    const auto run_both = [&](const std::function<void()>& faults) {
        std::vector<RunOutcome> outcomes;
        for (const Mode& mode : modes) {
            // The list of requests must be empty before each run, because the sleep hook would
            // take an earlier run's refused chunk for one of this run. The faults are then added
            // anew, so both modes meet the same trouble.
            server().reset();
            faults();
            // The run before may have ended with the flag set, which would stop this one at its
            // scan.
            stop_.clear();
            stop_line_seen = false;
            files_in_flight_ = mode.in_flight;
            manifest_path_ = mode.manifest;
            device_ = mode.device;
            outcomes.push_back(run({(temp_ / "Docs").string()}, watch));
        }
        return outcomes;
    };

    // First run: every file new.
    const auto first = run_both([] {});
    // 40 plain files and the 6 special ones.
    ASSERT_TRUE(counts_are(first[0], 46, 0, 0));
    EXPECT_EQ(comparable_lines(first[0], "Backups/" + modes[0].device),
              comparable_lines(first[1], "Backups/" + modes[1].device));

    // Second run: unchanged, touched, changed, new, unreadable, failing, retried and stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a new modification time
    temp_.write("Docs/g-touched.txt", "same content");
    temp_.write("Docs/h-changed.txt", "new content");
    temp_.write("Docs/n-new.txt", "brand new");
    temp_.write("Docs/k-unreadable.txt", "secret 2");
    temp_.write("Docs/m-failing.txt", "refused now");
    temp_.write("Docs/b-retried.txt", "retried twice");
    temp_.write("Docs/zz-stopped.txt", "stopped now");
    // Ten more changed files keep the retried file and the stopped one more than eight files
    // apart, so that the retry's wait and the stop's can't overlap.
    for (int index = 30; index < 40; ++index) {
        temp_.write("Docs/f" + std::to_string(100 + index) + ".txt",
                    "changed " + std::to_string(index));
    }
    hasher_ = [unreadable](const fs::path& file, const StopEvent* stop_event) -> std::string {
        if (file.filename() == unreadable.filename()) {
            throw fs::filesystem_error("cannot open", file,
                                       std::make_error_code(std::errc::permission_denied));
        }
        return file_sha256(file, stop_event);
    };
    // The faults are picked by file name in the query and not by count, since the order in which
    // requests arrive differs between one and eight in flight. A fault bound to the nth request
    // would hit different files in the two modes.
    const auto second = run_both([] {
        server().add_fault({{"path", "/api/upload_chunk_raw"},
                            {"query", "m-failing"},
                            {"action", "status"},
                            {"status", 400},
                            {"body", R"({"error": "Refused by the test."})"},
                            {"times", 10}});
        server().add_fault({{"path", "/api/upload_chunk_raw"},
                            {"query", "b-retried"},
                            {"action", "status"},
                            {"status", 503}});
        server().add_fault({{"path", "/api/upload_chunk_raw"},
                            {"query", "zz-stopped"},
                            {"action", "status"},
                            {"status", 503}});
    });
    // The stop falls into the last file of the scan, so both runs still end with "done" and have
    // counters to compare.
    const auto one = comparable_lines(second[0], "Backups/" + modes[0].device);
    const auto eight = comparable_lines(second[1], "Backups/" + modes[1].device);
    EXPECT_EQ(one, eight);
    for (const auto& outcome : second) {
        // 13 uploaded (changed, new, retried, ten more changed); 30 unchanged, touched and
        // unreadable skipped; failing and stopped failed.
        EXPECT_TRUE(counts_are(outcome, 13, 32, 2));
    }
    const auto has = [&](std::string_view line) {
        return std::find(one.begin(), one.end(), line) != one.end();
    };
    EXPECT_TRUE(has("SKIP unchanged hash: 1 file(s) so far. Latest: " + canonical_text(touched)));
    EXPECT_TRUE(has("SKIP unreadable: " + canonical_text(unreadable) + ": Permission denied"));
    EXPECT_TRUE(has("ERROR " + canonical_text(failing) + ": Refused by the test."));
    EXPECT_TRUE(has("ERROR " + canonical_text(stopped) + ": Backup stopped."));
    // run_both leaves manifest_path_ at its last mode, so this reads the manifest of the run with
    // eight in flight.
    EXPECT_FALSE(row(changed)->remote_path.ends_with("h-changed.txt"));  // a stamped name
    (void)retried;
    (void)plain;

    // Per-file progress follows the scan order: the oldest file in flight.
    std::vector<std::string> names;
    // Repeated events of one file are folded into one name. Were the events of two files mixed, a
    // name would come back after a later one and the order checked below would break.
    for (const auto& event : second[1].events) {
        if (const auto* file = std::get_if<FileEvent>(&event.payload);
            file != nullptr && (names.empty() || names.back() != file->name)) {
            names.push_back(file->name);
        }
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << ::testing::PrintToString(names);
}

TEST_F(BackupRunTest, EightFilesInFlightDrawOnOneUploadBudgetWhoseRateChangesMidway) {
    // Each file is filled with a letter of its own, 'a' to 'h', so bytes that ended up in the
    // wrong file would be noticed.
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i) {
        contents.push_back(std::string(256 * 1024, static_cast<char>('a' + i)));
        temp_.write("Many/f" + std::to_string(i) + ".bin", contents.back());
    }
    files_in_flight_ = 8;
    // Shared between the test and the runner, so that the test can still change the rate while the
    // run uses the budget. The eight files make 2 MiB together.
    upload_budget_ = std::make_shared<UploadBudget>(4 * 1024 * 1024);
    // The window changes the rate while the senders wait on it.
    std::once_flag raised;
    const RunOutcome outcome = run({(temp_ / "Many").string()}, [&](const WorkerEvent& event) {
        if (event.kind() == "file") {
            // The first file event raises the rate and later ones do nothing, so the change comes
            // once, during the run.
            std::call_once(raised, [&] { upload_budget_->set_rate(64 * 1024 * 1024); });
        }
    });
    ASSERT_TRUE(counts_are(outcome, 8, 0, 0));
    for (int i = 0; i < 8; ++i) {
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print two texts of 256 KiB.
        EXPECT_TRUE(server().read_user_file("Backups/" + device_ + "/Many/f" + std::to_string(i) +
                                            ".bin") == contents[i]);
    }
}

// Several requests can meet the ended session at the same moment. They must share one new sign-in
// and report it once, and no file may be lost or cut short by the resending.
TEST_F(BackupRunTest, SessionThatExpiresWithEightFilesInFlightSignsInOnce) {
    for (int index = 0; index < 30; ++index) {
        temp_.write("Docs/f" + std::to_string(100 + index) + ".txt",
                    std::string(5000, 'a' + index % 26));
    }
    server().add_fault(
        {{"path", "/api/upload_chunk_raw"}, {"action", "expire_session"}, {"nth", 5}});

    const RunOutcome outcome = run({(temp_ / "Docs").string()});

    ASSERT_TRUE(counts_are(outcome, 30, 0, 0));
    EXPECT_EQ(outcome.lines_starting("Storage session expired.").size(), 1U);
    // The sign-in at the start and the one renewal.
    EXPECT_EQ(requests_to("/api/login").size(), 2U);
    for (int index = 0; index < 30; ++index) {
        const std::string name = "Docs/f" + std::to_string(100 + index) + ".txt";
        EXPECT_EQ(server().read_user_file(remote(name)), std::string(5000, 'a' + index % 26));
    }
}

TEST_F(BackupRunTest, StopWithEightFilesInFlightEndsTheRunAndRecordsOnlyWhatIsStored) {
    std::vector<fs::path> files;
    for (int index = 0; index < 60; ++index) {
        files.push_back(temp_.write("Docs/f" + std::to_string(100 + index) + ".txt",
                                    "content " + std::to_string(index)));
    }
    // Chunks are held back so that several are under way when the flag is set.
    server().add_fault({{"path", "/api/upload_chunk_raw"},
                        {"action", "delay"},
                        {"delay_ms", 50},
                        {"times", 1000}});
    // Waits for twelve chunk requests, so that some files are done and others are on their way
    // when the flag is set. Sixty files leave plenty that haven't been started.
    const auto stop_when_sending = [this] {
        if (!stop_.is_set() && requests_to("/api/upload_chunk_raw").size() >= 12) {
            stop_.set();
        }
    };

    const RunOutcome outcome = run({(temp_ / "Docs").string()}, {}, stop_when_sending);

    ASSERT_EQ(outcome.error(), "Backup stopped.");
    const auto uploaded = outcome.lines_starting("UPLOADED");
    // At least one file was finished and at least one was not, so the check below meets both
    // cases.
    EXPECT_GE(uploaded.size(), 1U);
    EXPECT_LT(uploaded.size(), files.size());
    // Reported files come first in scan order, and each recorded one is on the storage whole.
    for (std::size_t index = 0; index < files.size(); ++index) {
        const auto recorded = row(files[index]);
        // The recorded files must be exactly the first ones in scan order: with 9 lines reported,
        // files 0 to 8 have a row and files 9 to 59 have none. A gap, or a row for a file that was
        // not reported, fails here.
        EXPECT_EQ(recorded.has_value(), index < uploaded.size()) << index;
        if (recorded) {
            EXPECT_EQ(server().read_user_file(recorded->remote_path),
                      "content " + std::to_string(index));
        }
    }
}

}  // namespace
}  // namespace vexmoor
