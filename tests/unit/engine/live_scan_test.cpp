// The live scan on real folders: what it keeps of each file, what it leaves out, how it ends
// when cancelled; and live backup's whole loop over a real folder with a stepped clock.
#include "engine/live_scanner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/live_backup_state.h"
#include "core/schedule_plan.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::TempDir;

BackupConfig kept(std::vector<std::string> sources) {
    BackupConfig cfg;
    cfg.folders = sources;
    cfg.scheduled_sources = sources;
    return cfg;
}

std::pair<std::int64_t, std::int64_t> stat_of(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::int64_t>(info.st_size)};
}

TEST(LiveScan, KeepsEveryFileOfTheSourcesAsTheBackupWalksThem) {
    TempDir dir;
    const auto a = dir.write("photos/a.jpg", "12345");
    const auto b = dir.write("photos/2024/b.jpg", "1");
    dir.write("photos/$RECYCLE.BIN/old.jpg", "x");
    dir.write("photos/pagefile.sys", "x");
    const auto single = dir.write("notes.txt", "hello");
    dir.write("elsewhere/c.jpg", "c");
    // A link to a folder is not entered, and a link back up the tree makes no loop.
    fs::create_directory_symlink(dir / "elsewhere", dir / "photos/linked");
    fs::create_directory_symlink(dir / "photos", dir / "photos/2024/up");

    const auto snapshot = scan_live_snapshot(
        kept({(dir / "photos").string(), single.string(), (dir / "missing").string(),
              (dir / "photos/$RECYCLE.BIN").string()}),
        {}, StopEvent{});
    ASSERT_TRUE(snapshot);
    const LiveSnapshot expected{
        {a.string(), stat_of(a)}, {b.string(), stat_of(b)}, {single.string(), stat_of(single)}};
    EXPECT_EQ(*snapshot, expected);
}

TEST(LiveScan, LeavesOutWhatTheUserPatternsLeaveOutOfABackup) {
    TempDir dir;
    const auto kept_file = dir.write("proj/src/main.c", "m");
    dir.write("proj/src/main.o.tmp", "t");
    dir.write("proj/node_modules/lib/x.js", "x");
    dir.write("cache/y", "y");
    BackupConfig cfg = kept({(dir / "proj").string(), (dir / "cache").string()});

    const auto all = scan_live_snapshot(cfg, {}, StopEvent{});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 4U);

    cfg.exclusion_patterns = {"*.tmp", "node_modules/", "cache/"};
    const auto screened = scan_live_snapshot(cfg, {}, StopEvent{});
    ASSERT_TRUE(screened);
    EXPECT_EQ(*screened, (LiveSnapshot{{kept_file.string(), stat_of(kept_file)}}));
}

TEST(LiveScan, ACancelledScanGivesNoSnapshot) {
    TempDir dir;
    dir.write("photos/a.jpg", "1");
    StopEvent cancel;
    cancel.set();
    EXPECT_FALSE(scan_live_snapshot(kept({(dir / "photos").string()}), {}, cancel));
    // Sources that are all missing give an empty snapshot, not a cancelled one.
    EXPECT_EQ(scan_live_snapshot(kept({(dir / "gone").string()}), {}, StopEvent{}), LiveSnapshot{});
}

// HOME pointed elsewhere for the life of the object, as the backup scan's "~" reads it.
class ScopedHome {
  public:
    explicit ScopedHome(const fs::path& home) {
        if (const char* value = std::getenv("HOME"))
            saved_ = value;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

  private:
    std::optional<std::string> saved_;
};

TEST(LiveScan, LeadingTildeIsTheHomeFolderAsForTheBackup) {
    TempDir dir;
    const auto doc = dir.write("home/Documents/a.txt", "a");
    const auto note = dir.write("home/note.txt", "n");
    ScopedHome home(dir / "home");

    const auto snapshot =
        scan_live_snapshot(kept({"~/Documents", "~/note.txt", "~/gone"}), {}, StopEvent{});
    ASSERT_TRUE(snapshot);
    const LiveSnapshot expected{{doc.string(), stat_of(doc)}, {note.string(), stat_of(note)}};
    EXPECT_EQ(*snapshot, expected);
}

// Live backup over a real folder: the scanner's events drive the state step, the clock is
// stepped by hand, and every "start a run" is counted.
class LiveLoop {
  public:
    explicit LiveLoop(BackupConfig cfg)
        : cfg_(std::move(cfg)),
          channel_(std::make_shared<WorkerEventChannel>()),
          scanner_(channel_, std::function<NetworkDriveInventory()>{}) {}

    // One 20 s tick: scan, take the event, step the state.
    LiveStep tick() {
        now_ += LIVE_SCAN_INTERVAL;
        EXPECT_TRUE(scanner_.start(cfg_, state.snapshot));
        EXPECT_TRUE(scanner_.wait_until_idle(seconds{30}));
        auto event = channel_->take();
        EXPECT_TRUE(event);
        auto done = std::get<LiveScanDoneEvent>(event->payload);
        EXPECT_TRUE(scanner_.is_current(done));
        auto step = live_scan_step(state, std::move(done), now_);
        runs_started += step.start_run ? 1 : 0;
        return step;
    }

    steady_clock::time_point now() const { return now_; }

    LiveBackupState state;
    int runs_started = 0;

  private:
    BackupConfig cfg_;
    std::shared_ptr<WorkerEventChannel> channel_;
    LiveScanner scanner_;
    steady_clock::time_point now_ = steady_clock::time_point{} + hours{1};
};

TEST(LiveLoop, BaselineChangeSettleStartsExactlyOneRun) {
    TempDir dir;
    const auto file = dir.write("docs/report.txt", "draft");
    LiveLoop loop(kept({(dir / "docs").string()}));

    EXPECT_EQ(loop.tick().next_run, "Live backup watching for changes.");
    EXPECT_EQ(loop.tick().next_run, "Live backup watching for changes.");
    dir.write("docs/report.txt", "final version");
    EXPECT_EQ(loop.tick().next_run, "Live backup: changes detected.");
    EXPECT_EQ(loop.tick().next_run, "Live backup watching for changes.");
    EXPECT_EQ(loop.tick().next_run, "Live backup: starting.");
    live_run_started(loop.state, true, loop.now());
    live_run_ended(loop.state, true, loop.now());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(loop.tick().next_run, "Live backup watching for changes.");
    EXPECT_EQ(loop.runs_started, 1);
}

TEST(LiveLoop, ARunThatFailedIsTriedAgainLater) {
    TempDir dir;
    dir.write("docs/report.txt", "draft");
    LiveLoop loop(kept({(dir / "docs").string()}));
    loop.tick();
    dir.write("docs/new.txt", "new");
    loop.tick();
    loop.tick();
    ASSERT_TRUE(loop.tick().start_run);
    live_run_started(loop.state, true, loop.now());
    live_run_ended(loop.state, false, loop.now());  // a file failed

    int ticks = 0;
    while (!loop.tick().start_run && ticks < 100)
        ++ticks;
    // Tried again at the first scan five minutes after the failed run: 15 ticks of 20 s.
    EXPECT_EQ(ticks, 14);
    EXPECT_EQ(loop.runs_started, 2);
}

}  // namespace
}  // namespace vexmoor
