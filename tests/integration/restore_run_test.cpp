// Whole restores against the reference storage server over HTTPS: back up, change, back up
// again, then get files back as of each point, in place or elsewhere, and verify.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/stop_event.h"
#include "core/worker_events.h"
#include "engine/backup_runner.h"
#include "platform/file_system.h"
#include "restore/dav_client.h"
#include "restore/restore_paths.h"
#include "restore/restore_run.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Restores run inside the test process against a storage that SetUp() fills with two backups: four
// files first, then a newer a.txt. A test takes the basic request from request(), changes what it
// is about and hands it to restore(), which runs it to the end and gathers its events into a
// RestoreOutcome. Tests then compare counters, log lines and the tree on disk. Damage comes from
// outside the restore: files written or removed directly in the server's user folder, or faults
// that the server is told to play. Backup and restore have to use the same manifest and the same
// device path.
constexpr const char* DEVICE = "Backups/PC";

// Replaces what was there and makes missing parent folders. The stream closes with the statement,
// so the file can be read or dated right afterwards.
void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string read_file(const fs::path& path) {
    // A file that cannot be read becomes a text no test expects, so a comparison fails with a
    // readable message.
    return read_whole_file(path).value_or("<missing>");
}

// Local time "YYYY-MM-DD HH:MM:SS" as nanoseconds.
std::int64_t local_ns(int y, int mo, int d, int h, int mi, int s) {
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime find out whether daylight saving time applies on that day.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000000000;
}

void set_mtime(const fs::path& path, std::int64_t ns) {
    // The assertion leaves this helper only; the calling test goes on, though marked as failed.
    ASSERT_TRUE(write_file_times(path, FileTimes{ns, ns}));
}

// Every file below a folder (relative path -> content).
std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> files;
    // The directory iterator throws on a missing folder. An empty map instead lets tests look at a
    // target that a failed run may never have created.
    if (!fs::exists(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            // Keys use forward slashes. Folders get no entry, so an empty folder left in a target
            // does not show in a comparison.
            files[entry.path().lexically_relative(root).generic_string()] = read_file(entry.path());
        }
    }
    return files;
}

// Collects one run's events. A finished run sets done and a failed one sets error, and restore()
// checks that just one of them came.
struct RestoreOutcome {
    std::vector<std::string> lines;
    std::optional<RestoreDoneEvent> done;
    std::optional<std::string> error;
    // Counts done and error events together, which reveals a second one of the same kind that
    // would only overwrite the first.
    int finals = 0;

    // Returns the matching lines in the order they were logged, so tests can compare both their
    // number and their text.
    [[nodiscard]] std::vector<std::string> starting(std::string_view prefix) const {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.starts_with(prefix)) {
                out.push_back(line);
            }
        }
        return out;
    }
    // Joins log lines and error text into one string. It serves as the message of failed checks,
    // and the fault tests search it as well.
    [[nodiscard]] std::string all() const {
        std::string text;
        for (const auto& line : lines) {
            text += "\n  " + line;
        }
        return text + (error ? "\n  error: " + *error : "");
    }
};

class RestoreRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder's own name, "Docs", becomes the first part of each stored path below the
        // device, and selections such as "Docs/a.txt" start with it.
        docs_ = temp_ / "src" / "Docs";
        manifest_ = temp_ / "state.sqlite3";
        // Version 1: 2024-03-09 14:30:05.
        write_file(docs_ / "a.txt", "alpha one");
        write_file(docs_ / "Tax" / "b.txt", "bravo");
        write_file(docs_ / ".profile", "hidden");
        write_file(docs_ / "empty.bin", "");
        // The times have to be set before the backup, because it records them and the
        // point-in-time cases choose versions by them.
        for (const char* name : {"a.txt", "Tax/b.txt", ".profile", "empty.bin"}) {
            set_mtime(docs_ / name, local_ns(2024, 3, 9, 14, 30, 5));
        }
        backup();
        // Version 2 of a.txt: 2024-03-10 09:00:00.
        write_file(docs_ / "a.txt", "alpha two, longer");
        // This time ends up in the stored name of the second version, a__20240310-090000.txt,
        // which a later test looks for.
        set_mtime(docs_ / "a.txt", local_ns(2024, 3, 10, 9, 0, 0));
        backup();
    }

    // Runs a complete backup in this process and checks its last event. Destination root and
    // device name together form the path in DEVICE, so a change here has to be made there too.
    void backup() {
        BackupConfig config;
        config.storage_url = server_.base_url();
        config.destination_root = "Backups";
        config.device_name = "PC";
        config.folders = {docs_.string()};
        WorkerEventChannel events;
        StopEvent stop;
        BackupRunnerOptions options;
        options.manifest_path = manifest_;
        options.ca_file = server_.ca_file().string();
        options.default_device_name = "PC";
        // Waits return at once, so a retry costs no time in the tests.
        options.sleeper = [](double, const StopEvent*) {};
        BackupRunner runner(config, server_.username(), server_.password(), events, stop, options);
        runner.run();
        std::optional<WorkerEvent> last;
        // Only the last event matters here, as it tells how the backup ended.
        while (auto event = events.take()) {
            last = std::move(event);
        }
        // The kind is checked before the payload is read as a DoneEvent, since std::get throws on
        // any other type. SetUp() calls this helper, so a fatal failure here also keeps the test
        // body from running.
        ASSERT_TRUE(last && last->kind() == "done");
        ASSERT_EQ(std::get<DoneEvent>(last->payload).failed, 0);
    }

    // The target may be an empty path for runs that do not write into a chosen folder, such as
    // verifying or restoring to the original place.
    RestoreRequest request(const fs::path& target) const {
        RestoreRequest r;
        r.storage.storage_url = server_.base_url();
        r.storage.username = server_.username();
        r.storage.password = server_.password();
        r.storage.ca_file = server_.ca_file().string();
        // Does not wait, yet still ends a retry when a stop is asked for. The pointer may be null,
        // so it is tested first.
        r.storage.sleeper = [](double, const StopEvent* stop) {
            if (stop != nullptr && stop->is_set()) {
                throw BackupStopped();
            }
        };
        r.device_root = DEVICE;
        r.target_folder = target;
        r.manifest_path = manifest_;
        return r;
    }

    // Takes the request by value: a caller can move its own in, or keep it, change it and run it
    // again.
    static RestoreOutcome restore(RestoreRequest r) {
        RestoreEventChannel events;
        StopEvent stop;
        // run() returns before the first event is taken, so the loop below reads the whole course
        // of the run in one go.
        RestoreRun(std::move(r), events, stop).run();
        RestoreOutcome outcome;
        while (auto event = events.take()) {
            // Events of other types match none of the branches and are dropped.
            if (const auto* log = std::get_if<LogEvent>(&*event)) {
                outcome.lines.insert(outcome.lines.end(), log->lines.begin(), log->lines.end());
            } else if (const auto* done = std::get_if<RestoreDoneEvent>(&*event)) {
                outcome.done = *done;
                ++outcome.finals;
            } else if (const auto* error = std::get_if<ErrorEvent>(&*event)) {
                outcome.error = error->message;
                ++outcome.finals;
            }
        }
        // A run has to end in exactly one way: 0 would mean a silent end, 2 a result reported
        // twice or a result and an error together.
        EXPECT_EQ(outcome.finals, 1);
        return outcome;
    }

    testing::TempDir temp_;
    testing::StorageServer server_;
    fs::path docs_;
    fs::path manifest_;
};

TEST_F(RestoreRunTest, BringsBackEachPointInTimeByteForByte) {
    struct Case {
        std::optional<LocalTimeStamp> at;
        const char* a_content;
    };
    // The first time lies between the two versions. The second is the exact modification time of
    // the newer one and still selects it, so the limit is inclusive. No time at all means the
    // newest version.
    const Case cases[] = {
        {parse_point_in_time("2024-03-09 20:00"), "alpha one"},
        {parse_point_in_time("2024-03-10 09:00"), "alpha two, longer"},
        {std::nullopt, "alpha two, longer"},
    };
    // Numbers the targets out0 to out2. The time checks after the loop read out2, the case without
    // a point in time, so the order of the cases matters.
    int n = 0;
    for (const Case& c : cases) {
        const fs::path target = temp_ / ("out" + std::to_string(n++));
        RestoreRequest r = request(target);
        r.as_of = c.at;
        const RestoreOutcome outcome = restore(std::move(r));
        ASSERT_TRUE(outcome.done) << outcome.all();
        // All four files come back at each point in time, as every one of them had its first
        // version by then.
        EXPECT_EQ(outcome.done->restored, 4) << outcome.all();
        EXPECT_EQ(outcome.done->failed, 0);
        // The manifest gives back the original names (".profile" was stored as "profile").
        const std::map<std::string, std::string> expected = {{"Docs/a.txt", c.a_content},
                                                             {"Docs/Tax/b.txt", "bravo"},
                                                             {"Docs/.profile", "hidden"},
                                                             {"Docs/empty.bin", ""}};
        EXPECT_EQ(tree_of(target), expected) << outcome.all();
    }
    // The newest a.txt takes its modification time from the manifest, b.txt too.
    const auto times = read_file_times(temp_ / "out2" / "Docs" / "a.txt");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->modified_ns, local_ns(2024, 3, 10, 9, 0, 0));
    EXPECT_EQ(read_file_times(temp_ / "out2" / "Docs" / "Tax" / "b.txt")->modified_ns,
              local_ns(2024, 3, 9, 14, 30, 5));
    // A file chosen by its version.
    RestoreRequest one = request(temp_ / "one");
    // The second part of a selection is the stored name of one version; "a.txt" is the plain name
    // of the first. With nullopt there, the run picks the version itself.
    one.selections = {{"Docs/a.txt", std::string("a.txt")}};
    const RestoreOutcome picked = restore(std::move(one));
    ASSERT_TRUE(picked.done) << picked.all();
    // The extra parentheses around the map keep the preprocessor from splitting it at its commas.
    EXPECT_EQ(tree_of(temp_ / "one"),
              (std::map<std::string, std::string>{{"Docs/a.txt", "alpha one"}}));
}

TEST_F(RestoreRunTest, GoesBackToTheOriginalPlaceKeepingOrReplacingChangedFiles) {
    // Sets up three local states at once: b.txt is gone, a.txt differs from each stored version,
    // and the other two are untouched.
    fs::remove_all(docs_ / "Tax");
    write_file(docs_ / "a.txt", "changed locally");
    RestoreRequest r = request({});
    r.target = RestoreTargetKind::original;
    // Passes a copy, so the same request can be altered and run again further down.
    const RestoreOutcome kept = restore(r);
    ASSERT_TRUE(kept.done) << kept.all();
    EXPECT_EQ(kept.done->restored, 2) << kept.all();  // Tax/b.txt and the copy of a.txt
    EXPECT_EQ(kept.done->skipped, 2);                 // .profile and empty.bin are whole
    EXPECT_EQ(read_file(docs_ / "Tax" / "b.txt"), "bravo");
    EXPECT_EQ(read_file(docs_ / "a.txt"), "changed locally");
    const auto beside = tree_of(docs_);
    int copies = 0;
    for (const auto& [name, content] : beside) {
        // The middle of the copy's name is left open, and only its fixed start and end are
        // checked.
        if (name.starts_with("a (restored ") && name.ends_with(").txt")) {
            EXPECT_EQ(content, "alpha two, longer");
            ++copies;
        }
    }
    EXPECT_EQ(copies, 1) << kept.all();
    EXPECT_EQ(kept.starting("SKIP identical: ").size(), 2U);

    // With overwrite set, the changed a.txt is replaced and gets no copy beside it. The selection
    // keeps the other files out, so the count is 1.
    r.overwrite = true;
    r.selections = {{"Docs/a.txt", std::nullopt}};
    const RestoreOutcome replaced = restore(r);
    ASSERT_TRUE(replaced.done) << replaced.all();
    EXPECT_EQ(replaced.done->restored, 1);
    EXPECT_EQ(read_file(docs_ / "a.txt"), "alpha two, longer");
    EXPECT_EQ(replaced.starting("RESTORED: Backups/PC/Docs/a__20240310-090000.txt -> ").size(), 1U)
        << replaced.all();
}

TEST_F(RestoreRunTest, VerifyFindsCorruptedAndMissingStoredFiles) {
    const fs::path stored = server_.user_root() / "Backups" / "PC" / "Docs";
    write_file(stored / "Tax" / "b.txt", "BRAVO");  // same length, other bytes
    fs::remove(stored / "empty.bin");
    RestoreRequest r = request({});
    r.verify_only = true;
    const RestoreOutcome outcome = restore(r);
    ASSERT_TRUE(outcome.done) << outcome.all();
    // The four files split up as 2 + 1 + 1: a.txt and .profile match, b.txt has other bytes and
    // empty.bin is gone.
    EXPECT_EQ(outcome.done->verified, 2) << outcome.all();
    EXPECT_EQ(outcome.done->mismatched, 1);
    EXPECT_EQ(outcome.done->missing, 1);
    EXPECT_EQ(outcome.starting("MISMATCH: "),
              std::vector<std::string>{"MISMATCH: Backups/PC/Docs/Tax/b.txt"});
    EXPECT_EQ(outcome.starting("MISSING: "),
              std::vector<std::string>{"MISSING: Backups/PC/Docs/empty.bin"});

    // Restoring the corrupted file fails it alone and leaves nothing under its name.
    const fs::path target = temp_ / "out";
    const RestoreOutcome restored = restore(request(target));
    ASSERT_TRUE(restored.done) << restored.all();
    // Only b.txt counts as failed. The removed empty.bin adds neither a failure nor an error line
    // for b.txt's path.
    EXPECT_EQ(restored.done->failed, 1) << restored.all();
    EXPECT_EQ(restored.starting("ERROR Backups/PC/Docs/Tax/b.txt: ").size(), 1U);
    EXPECT_FALSE(tree_of(target).contains("Docs/Tax/b.txt"));
    // A download that fails its check must not leave its part file in the target either.
    for (const auto& [name, content] : tree_of(target)) {
        EXPECT_FALSE(name.ends_with(std::string(PART_FILE_SUFFIX))) << name;
    }
}

TEST_F(RestoreRunTest, ContinuesAPartFileWithARange) {
    // 3145745 bytes, so the size is no round number. The file is put straight on the server, which
    // is why the manifest has no row for it.
    const std::string big(3 * 1024 * 1024 + 17, 'x');
    write_file(server_.user_root() / "Backups" / "PC" / "Big" / "big.bin", big);
    // What an earlier run left: the first half, with other bytes, so that the test can tell a
    // continued file from one fetched anew. Without a manifest hash the run cannot tell.
    DavClient client(request({}).storage);
    // ETag and size have to be those the server reports, because the name of the part file is
    // derived from them.
    const RemoteListing listing = client.list("Backups/PC/Big", nullptr, {});
    ASSERT_EQ(listing.entries.size(), 1U);
    const RemoteEntry& entry = listing.entries[0];
    const fs::path target = temp_ / "out";
    // Path, ETag and size on three lines identify the content that a part file belongs to. The
    // text has to equal what the run builds itself, or the run would not take the part file for
    // its own.
    const std::string identity =
        "Backups/PC/Big/big.bin\n" + entry.etag + "\n" + std::to_string(entry.size);
    write_file(target / "Big" / part_file_name("big.bin", identity), std::string(1000000, 'y'));
    // And a part file for other content, which goes.
    write_file(target / "Big" / part_file_name("big.bin", "old"), "stale");

    RestoreRequest r = request(target);
    r.selections = {{"Big", std::nullopt}};
    const RestoreOutcome outcome = restore(r);
    ASSERT_TRUE(outcome.done) << outcome.all();
    EXPECT_EQ(outcome.done->restored, 1);
    // The first 1000000 bytes are still the planted 'y', and the remaining 2145745 come from the
    // server. A download from the start would hold 'x' throughout.
    EXPECT_EQ(read_file(target / "Big" / "big.bin"),
              std::string(1000000, 'y') + big.substr(1000000));
    // One file is left, so both part files are gone: one became big.bin and the other was removed.
    EXPECT_EQ(tree_of(target).size(), 1U);
    // Run again: the local file differs from the stored one, so the stored one goes beside it.
    const RestoreOutcome again = restore(r);
    ASSERT_TRUE(again.done) << again.all();
    EXPECT_EQ(again.done->restored, 1) << again.all();
    EXPECT_EQ(tree_of(target).size(), 2U);
}

// A disk that fills during the restore: the file whose write fails is that file's error and its
// part file goes, giving the space back; the files that fit are restored and the run ends as usual.
// A file size limit on this process stands in for the full disk (EFBIG where a disk says ENOSPC).
TEST_F(RestoreRunTest, AFullDiskFailsThatFileRemovesItsPartAndGoesOn) {
    const fs::path stored = server_.user_root() / "Backups" / "PC" / "Big";
    // Three times the limit set below, so its write must fail, while small.txt with 4 bytes fits.
    write_file(stored / "big.bin", std::string(3 * 1024 * 1024, 'x'));
    write_file(stored / "small.txt", "fits");
    const fs::path target = temp_ / "out";
    RestoreRequest r = request(target);
    r.selections = {{"Big", std::nullopt}};

    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 1024 * 1024;
    // By default this signal ends the process when a write passes the limit. Ignored, it turns the
    // write into an ordinary error that the restore can handle.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const RestoreOutcome outcome = restore(r);
    // The limit holds for the whole process, so it is lifted before the first check on the
    // outcome: a fatal assertion would return from the test and leave the limit to later ones.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(outcome.done) << outcome.all();
    EXPECT_EQ(outcome.done->restored, 1) << outcome.all();
    EXPECT_EQ(outcome.done->failed, 1) << outcome.all();
    const auto errors = outcome.starting("ERROR ");
    ASSERT_EQ(errors.size(), 1U) << outcome.all();
    EXPECT_NE(errors[0].find("big.bin"), std::string::npos) << errors[0];
    // The tree holds the small file alone, so neither big.bin nor its part file is left.
    EXPECT_EQ(tree_of(target), (std::map<std::string, std::string>{{"Big/small.txt", "fits"}}));
}

TEST_F(RestoreRunTest, RefusesUnsafeNamesAndGoesOn) {
    const fs::path stored = server_.user_root() / "Backups" / "PC" / "Odd";
    // Each file contains its own name, so the restored tree tells which of Case.txt and case.txt
    // was written.
    for (const char* name : {"fine.txt", "CON", "aux.txt", "trail.", "x:y", "back\\slash",
                             "Case.txt", "case.txt", "ctl\x01name"}) {
        write_file(stored / name, name);
    }
    fs::create_directories(stored / "both");
    write_file(stored / "both" / "inner.txt", "inner");
    // The syntax is set in the request, so the Windows rules are tested on any system.
    for (const PathSyntax syntax : {PathSyntax::windows, PathSyntax::posix}) {
        const fs::path target = temp_ / (syntax == PathSyntax::windows ? "win" : "posix");
        RestoreRequest r = request(target);
        r.selections = {{"Odd", std::nullopt}};
        r.path_syntax = syntax;
        const RestoreOutcome outcome = restore(r);
        ASSERT_TRUE(outcome.done) << outcome.all();
        const auto restored = tree_of(target);
        if (syntax == PathSyntax::windows) {
            // Ten files are stored. Seven fail under Windows rules: CON, aux.txt, "trail.", "x:y",
            // the name with a backslash, the one with a control character, and case.txt, which
            // collides with Case.txt. The other three are restored.
            EXPECT_EQ(outcome.done->failed, 7) << outcome.all();
            EXPECT_EQ(restored, (std::map<std::string, std::string>{{"Odd/Case.txt", "Case.txt"},
                                                                    {"Odd/both/inner.txt", "inner"},
                                                                    {"Odd/fine.txt", "fine.txt"}}))
                << outcome.all();
        } else {
            EXPECT_EQ(outcome.done->failed, 1) << outcome.all();  // the control character
            // Nine of the ten, as POSIX rules accept all of these names but the one with the
            // control character.
            EXPECT_EQ(restored.size(), 9U) << outcome.all();
        }
        // Nothing outside the target.
        EXPECT_EQ(tree_of(temp_ / "src"), tree_of(docs_.parent_path()));
    }
}

TEST_F(RestoreRunTest, BadServerAnswersAreClearLinesWithoutPartFiles) {
    // run_error tells how far a fault reaches: true if it ends the whole run with an error event,
    // false if it costs one file and the run still finishes.
    struct Case {
        nlohmann::json fault;
        bool run_error;
        const char* text;  // in the error or an ERROR line
    };
    // A fault is tied to a method and a path. The folder is listed with a slash at its end, and
    // the file is fetched without one.
    const std::string folder = "/dav/Backups/PC/Docs/Tax/";
    const std::string file = "/dav/Backups/PC/Docs/Tax/b.txt";
    // A listing that cannot be used ends the run, as does a refused login, even if it comes with a
    // download. A 404 for a single file is that file's failure alone.
    const Case cases[] = {
        {{{"method", "PROPFIND"},
          {"path", folder},
          {"action", "status"},
          {"status", 207},
          {"content_type", "application/xml"},
          {"body", "this is not XML"}},
         true,
         "not readable XML"},
        {{{"method", "PROPFIND"},
          {"path", folder},
          {"action", "status"},
          {"status", 207},
          {"content_type", "application/xml"},
          {"body",
           "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><D:multistatus "
           "xmlns:D=\"DAV:\">&a;</D:multistatus>"}},
         true,
         "document type declaration"},
        {{{"method", "PROPFIND"},
          {"path", folder},
          {"action", "status"},
          {"status", 302},
          {"location", "http://127.0.0.1:1/dav/"}},
         true,
         "redirect"},
        {{{"method", "PROPFIND"}, {"path", folder}, {"action", "status"}, {"status", 401}},
         true,
         "refused"},
        {{{"method", "GET"}, {"path", file}, {"action", "status"}, {"status", 401}, {"times", 2}},
         true,
         "refused"},
        {{{"method", "GET"}, {"path", file}, {"action", "status"}, {"status", 404}},
         false,
         "Not found"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Reset first, then add the fault, so that a case depends on nothing the case before has
        // left on the server.
        server_.reset();
        server_.add_fault(c.fault);
        const fs::path target = temp_ / ("bad" + std::to_string(n++));
        RestoreRequest r = request(target);
        // Limits the run to the folder with the fault. It holds one file, so a failure count of
        // exactly 1 can be expected.
        r.selections = {{"Docs/Tax", std::nullopt}};
        const RestoreOutcome outcome = restore(r);
        if (c.run_error) {
            // The fault's text is cut to 200 characters, as some of them carry a whole response
            // body.
            ASSERT_TRUE(outcome.error) << c.fault.dump().substr(0, 200) << outcome.all();
            EXPECT_NE(outcome.error->find(c.text), std::string::npos) << *outcome.error;
        } else {
            ASSERT_TRUE(outcome.done) << outcome.all();
            EXPECT_EQ(outcome.done->failed, 1);
            EXPECT_NE(outcome.all().find(c.text), std::string::npos) << outcome.all();
        }
        EXPECT_FALSE(tree_of(target).contains("Docs/Tax/b.txt"));
        for (const auto& [name, content] : tree_of(target)) {
            EXPECT_FALSE(name.ends_with(std::string(PART_FILE_SUFFIX))) << name;
        }
    }
    // Passing trouble is retried, as the engine does.
    server_.reset();
    // Two 503 answers come before a good listing, so at least two retry lines are expected below.
    server_.add_fault({{"method", "PROPFIND"},
                       {"path", folder},
                       {"action", "status"},
                       {"status", 503},
                       {"times", 2}});
    // Three connections are dropped, so the download needs a fourth attempt or more, and it still
    // has to count as one restored file.
    server_.add_fault({{"method", "GET"}, {"path", file}, {"action", "drop"}, {"times", 3}});
    // The lambda is called on the spot and builds the request inside the argument, so no variable
    // is left over.
    const RestoreOutcome retried = restore([&] {
        RestoreRequest r = request(temp_ / "retried");
        r.selections = {{"Docs/Tax", std::nullopt}};
        return r;
    }());
    ASSERT_TRUE(retried.done) << retried.all();
    EXPECT_EQ(retried.done->restored, 1) << retried.all();
    EXPECT_GE(retried.starting("RETRY list Backups/PC/Docs/Tax: HTTP 503").size(), 2U)
        << retried.all();
    EXPECT_EQ(read_file(temp_ / "retried" / "Docs" / "Tax" / "b.txt"), "bravo");
}

TEST_F(RestoreRunTest, AStopEndsTheRunWithItsOwnTextAndNothingWritten) {
    // Does not use restore(), which keeps its stop event to itself; here the event has to be set
    // before the run begins.
    RestoreEventChannel events;
    StopEvent stop;
    stop.set();
    RestoreRun(request(temp_ / "stopped"), events, stop).run();
    std::vector<RestoreEventPayload> all;
    while (auto event = events.take()) {
        all.push_back(std::move(*event));
    }
    ASSERT_FALSE(all.empty());
    // The error has to be the last event. get_if gives null for any other type, and the assertion
    // below catches that before the message is read.
    const auto* error = std::get_if<ErrorEvent>(&all.back());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message, "Restore stopped.");
    // Not even the target folder is made when the stop comes before the start.
    EXPECT_FALSE(fs::exists(temp_ / "stopped"));
}

TEST_F(RestoreRunTest, TheWebdavFoldersFaultsEndAsClearLines) {
    // Only the presence of run_error is tested, never its content; the words looked for are in
    // text for both kinds of case.
    struct Case {
        nlohmann::json fault;
        std::optional<std::string> run_error;  // else: the file's ERROR line holds this
        std::string text;
    };
    const std::string folder = "/dav/Backups/PC/Docs/Tax/";
    const std::string file = "/dav/Backups/PC/Docs/Tax/b.txt";
    // The document faults, the redirect and the refused login end the run. The two body faults
    // with "announce" set to "sent" fail just the file, because the announced length then
    // contradicts the size from the listing.
    const Case cases[] = {
        {{{"method", "PROPFIND"}, {"path", folder}, {"action", "xml_bomb"}}, "", "document type"},
        {{{"method", "PROPFIND"}, {"path", folder}, {"action", "xml_external_entity"}},
         "",
         "document type"},
        {{{"method", "PROPFIND"}, {"path", folder}, {"action", "huge_multistatus"}},
         "",
         "larger than"},
        {{{"method", "PROPFIND"}, {"path", folder}, {"action", "not_xml"}}, "", "not readable XML"},
        {{{"method", "PROPFIND"}, {"path", folder}, {"action", "redirect_http"}}, "", "redirect"},
        {{{"method", "GET"}, {"path", file}, {"action", "unauthorized"}, {"times", 2}},
         "",
         "refused"},
        {{{"method", "GET"}, {"path", file}, {"action", "short_body"}, {"announce", "sent"}},
         std::nullopt,
         "announced another length"},
        {{{"method", "GET"}, {"path", file}, {"action", "long_body"}, {"announce", "sent"}},
         std::nullopt,
         "announced another length"},
    };
    int n = 0;
    for (const Case& c : cases) {
        server_.reset();
        server_.add_fault(c.fault);
        const fs::path target = temp_ / ("fault" + std::to_string(n++));
        RestoreRequest r = request(target);
        r.selections = {{"Docs/Tax", std::nullopt}};
        const RestoreOutcome outcome = restore(r);
        if (c.run_error) {
            // Fatal, because the next line dereferences the error.
            ASSERT_TRUE(outcome.error) << c.fault.dump() << outcome.all();
            EXPECT_NE(outcome.error->find(c.text), std::string::npos) << *outcome.error;
        } else {
            ASSERT_TRUE(outcome.done) << c.fault.dump() << outcome.all();
            EXPECT_EQ(outcome.done->failed, 1) << outcome.all();
            EXPECT_NE(outcome.all().find(c.text), std::string::npos) << outcome.all();
        }
        // Stricter than a search for part files: no file of any name may be left, whether or not
        // the folder was made.
        if (fs::exists(target)) {
            for (const auto& [name, content] : tree_of(target)) {
                ADD_FAILURE() << "left behind: " << name;
            }
        }
    }
    // A body cut short or padded within sound framing is continued or read to its length: the
    // file comes back whole.
    for (const char* action : {"short_body", "long_body"}) {
        server_.reset();
        server_.add_fault({{"method", "GET"}, {"path", file}, {"action", action}});
        // The target is named after the action, so the two rounds do not share a folder and the
        // second cannot find the first one's file.
        const fs::path target = temp_ / action;
        RestoreRequest r = request(target);
        r.selections = {{"Docs/Tax", std::nullopt}};
        const RestoreOutcome outcome = restore(r);
        ASSERT_TRUE(outcome.done) << action << outcome.all();
        EXPECT_EQ(outcome.done->restored, 1) << action << outcome.all();
        // The content is compared as well, since a count of 1 restored would not show a missing or
        // an extra byte.
        EXPECT_EQ(read_file(target / "Docs" / "Tax" / "b.txt"), "bravo") << action;
    }
}

}  // namespace
}  // namespace vexmoor
