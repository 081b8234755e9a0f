// The scan of a backup run over real folders: what is listed, what is left out, and the lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/stop_event.h"
#include "core/worker_events.h"
#include "engine/backup_runner.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// What one scan gave, copied out of the runner and the channel so that it outlives both. Entries
// keep the order of the scan's own list, and the events are sorted by type into the other vectors
// in the order they were taken.
struct ScanOutcome {
    std::vector<ScanEntry> entries;
    std::vector<std::string> lines;
    std::vector<OverallEvent> overall;
    // The items passed over as a whole: "{reason} {item}".
    std::vector<std::string> skipped;
};

// Turns a skip event into one comparable string, so a test can check reason, item and order with a
// single vector comparison: a missing "/x/gone" becomes "missing /x/gone".
std::string skip_text(const SourceSkippedEvent& event) {
    switch (event.reason) {
        case SourceSkipReason::missing:
            return "missing " + event.item;
        case SourceSkipReason::on_storage_drive:
            return "on_storage_drive " + event.item;
        case SourceSkipReason::system_folder:
            return "system_folder " + event.item;
        case SourceSkipReason::unreadable:
            return "unreadable " + event.item;
        case SourceSkipReason::excluded:
            return "excluded " + event.item;
    }
    // Reached only by a reason that has no case above. The empty text then equals none of the
    // expected strings, so a test that compares the skipped items fails.
    return {};
}

class BackupScanTest : public ::testing::Test {
  protected:
    // Runs one scan with a fresh runner and then empties the channel into the outcome. The events
    // are taken after scan_files() has returned, so this relies on the scan having posted them by
    // then. Since the channel belongs to the fixture, the draining also keeps a second scan in the
    // same test from seeing the events of the first.
    ScanOutcome scan(std::vector<std::string> folders, std::vector<std::string> patterns = {}) {
        BackupConfig config;
        config.folders = std::move(folders);
        config.exclusion_patterns = std::move(patterns);
        BackupRunner runner(config, "ann", "pw", events_, stop_);
        ScanOutcome outcome;
        const ScanList files = runner.scan_files();
        for (std::size_t position = 0; position < files.size(); ++position) {
            outcome.entries.push_back(files.entry(position));
        }
        // An empty take() ends the loop, so a scan that posted nothing leaves the three event
        // vectors empty.
        while (auto event = events_.take()) {
            if (const auto* log = std::get_if<LogEvent>(&event->payload)) {
                outcome.lines.insert(outcome.lines.end(), log->lines.begin(), log->lines.end());
            } else if (const auto* overall = std::get_if<OverallEvent>(&event->payload)) {
                outcome.overall.push_back(*overall);
            } else if (const auto* skipped = std::get_if<SourceSkippedEvent>(&event->payload)) {
                outcome.skipped.push_back(skip_text(*skipped));
            } else {
                // A scan may post log lines, overall progress and skipped sources. Another kind of
                // event marks the test as failed but does not stop the draining, so the remaining
                // events are still collected.
                ADD_FAILURE() << "unexpected event " << event->kind();
            }
        }
        return outcome;
    }

    // Gives the entries' paths relative to root, with forward slashes and in scan order, so
    // comparing the result checks the sorting too. The calculation is purely textual, so root must
    // be spelled as the entries are, with links resolved. That is why callers pass it through
    // real(); otherwise a temp folder reached through a link would give names full of "..".
    static std::vector<std::string> names_below(const ScanOutcome& outcome, const fs::path& root) {
        std::vector<std::string> names;
        for (const auto& entry : outcome.entries) {
            names.push_back(fs::path(entry.path).lexically_relative(root).generic_string());
        }
        return names;
    }

    // Resolves links as the scan does for its entries. canonical() throws when the path does not
    // exist, so use it only for files and folders the test has made.
    fs::path real(const fs::path& path) const { return fs::canonical(path); }

    testing::TempDir temp_;
    WorkerEventChannel events_;
    // GoogleTest builds a new fixture for each test, so a stop set in one test does not reach the
    // next. Within a test it stays set, because nothing here clears it.
    StopEvent stop_;
};

// Sub/c.txt is the entry that proves the sort ignores case: by plain byte values "S" comes before
// "b", which would put it ahead of b.txt.
TEST_F(BackupScanTest, ListsFilesOfFoldersAndSingleFilesSortedWithoutRegardToCase) {
    temp_.write("Docs/b.txt", "bb");
    temp_.write("Docs/A.txt", "a");
    temp_.write("Docs/Sub/c.txt", "ccc");
    const fs::path notes = temp_.write("Home/notes.txt", "note");

    const ScanOutcome outcome = scan({(temp_ / "Docs").string(), notes.string()});

    EXPECT_TRUE(outcome.lines.empty());
    const fs::path base = real(temp_.path());
    EXPECT_EQ(
        names_below(outcome, base),
        (std::vector<std::string>{"Docs/A.txt", "Docs/b.txt", "Docs/Sub/c.txt", "Home/notes.txt"}));
    for (const auto& entry : outcome.entries) {
        EXPECT_TRUE(fs::path(entry.path).is_absolute());
        EXPECT_EQ(entry.size, static_cast<std::int64_t>(fs::file_size(entry.path)));
        EXPECT_GT(entry.mtime_ns, 0);
        // The root of a file found in a source folder is that folder, even when the file lies
        // deeper, as Docs/Sub/c.txt does. A file that is itself the source has its parent folder
        // as root, here Home.
        const auto expected_root =
            fs::path(entry.path).filename() == "notes.txt" ? base / "Home" : base / "Docs";
        EXPECT_EQ(fs::path(entry.root), expected_root) << entry.path;
    }
}

// Three kinds of pattern are tried. "*.tmp" matches names at any depth, as in logs/a.tmp.
// "node_modules/" matches a folder of that name at any depth, but not the file node_modules.txt.
// "docs/drafts/" has a slash inside, so it matches only from the top of the source and leaves
// old/docs/drafts alone.
TEST_F(BackupScanTest, UserPatternsLeaveOutFilesAndWholeFoldersWithoutAWord) {
    temp_.write("Proj/main.c", "m");
    temp_.write("Proj/build.tmp", "t");
    temp_.write("Proj/web/node_modules/lib/index.js", "n");
    temp_.write("Proj/node_modules.txt", "a file of that name stays");
    temp_.write("Proj/docs/drafts/d1.txt", "d");
    temp_.write("Proj/old/docs/drafts/d2.txt", "kept: a path matches from the top");
    temp_.write("Proj/logs/a.tmp", "t");
    const std::vector<std::string> tree = {(temp_ / "Proj").string()};
    const fs::path base = real(temp_ / "Proj");

    // A system folder is reported wherever the walk meets it, which shows where it went.
    fs::create_directories(temp_ / "Proj/web/node_modules/lib/$RECYCLE.BIN");

    // The scan without patterns is the control: it shows that all seven files can be found and
    // that the walk does reach the marker folder. Without it, the missing line in the second scan
    // would prove nothing.
    const ScanOutcome plain = scan(tree);
    EXPECT_EQ(plain.entries.size(), 7U);
    EXPECT_EQ(plain.lines, std::vector<std::string>{
                               "Windows system folder skipped: " +
                               (temp_ / "Proj/web/node_modules/lib/$RECYCLE.BIN").string()});

    // A folder the patterns match is not entered at all, so nothing in it is met.
    const ScanOutcome screened = scan(tree, {"*.tmp", "node_modules/", "docs/drafts/"});
    // Of the seven files four go: build.tmp and logs/a.tmp by the first pattern, index.js by the
    // second, d1.txt by the third.
    EXPECT_EQ(names_below(screened, base),
              (std::vector<std::string>{"main.c", "node_modules.txt", "old/docs/drafts/d2.txt"}));
    // front() is evaluated only if the check fails, which means there is a line to show.
    EXPECT_TRUE(screened.lines.empty()) << screened.lines.front();
}

// An item can drop out as a whole in two ways. Work/node_modules and disk.iso match a pattern
// themselves, while Scratch matches none but loses each of its files to "*.tmp". All three are
// reported alike, in the order of the source list.
TEST_F(BackupScanTest, PatternsThatLeaveOutAWholeSourceItemSaySo) {
    temp_.write("Work/node_modules/x.js", "x");
    const fs::path image = temp_.write("disk.iso", "i");
    temp_.write("Scratch/a.tmp", "a");
    temp_.write("Scratch/sub/b.tmp", "b");
    temp_.write("Docs/keep.txt", "k");
    const std::string work = (temp_ / "Work/node_modules").string();
    const std::string scratch = (temp_ / "Scratch").string();

    const ScanOutcome outcome = scan({work, image.string(), scratch, (temp_ / "Docs").string()},
                                     {"node_modules/", "*.iso", "*.tmp"});
    EXPECT_EQ(names_below(outcome, real(temp_.path())), std::vector<std::string>{"Docs/keep.txt"});
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"Excluded by your patterns: " + work,
                                        "Excluded by your patterns: " + image.string(),
                                        "Excluded by your patterns: " + scratch}));
    // Nothing of them is stored: like missing items, one-time ones stay in the list.
    EXPECT_EQ(outcome.skipped,
              (std::vector<std::string>{"excluded " + work, "excluded " + image.string(),
                                        "excluded " + scratch}));
}

TEST_F(BackupScanTest, ModificationTimeKeepsNanoseconds) {
    const fs::path file = temp_.write("Docs/a.txt", "a");
    // The first element is the access time and the second the modification time. Only the second
    // has a fraction, so a scan reading the wrong one would give a value ending in zeros.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    const ScanOutcome outcome = scan({(temp_ / "Docs").string()});

    ASSERT_EQ(outcome.entries.size(), 1U);
    // 1700000000 s * 1000000000 + 123456789 ns. A double at this size can only step by 256 ns, so
    // the exact match also shows that the value did not pass through floating point.
    EXPECT_EQ(outcome.entries[0].mtime_ns, 1700000000123456789LL);
    EXPECT_EQ(outcome.entries[0].size, 1);
}

// A source that is a link with no target counts as missing, just like a path that is not there.
// The good source stands between the two bad ones to show that the scan goes on after a missing
// item.
TEST_F(BackupScanTest, MissingSourcesAreReportedAndPassedOver) {
    temp_.write("Docs/a.txt", "a");
    fs::create_symlink(temp_ / "nowhere", temp_ / "broken");
    const std::string missing = (temp_ / "gone").string();
    const std::string broken = (temp_ / "broken").string();

    const ScanOutcome outcome = scan({missing, (temp_ / "Docs").string(), broken});

    EXPECT_EQ(outcome.lines, (std::vector<std::string>{"Missing source skipped: " + missing,
                                                       "Missing source skipped: " + broken}));
    EXPECT_EQ(outcome.skipped,
              (std::vector<std::string>{"missing " + missing, "missing " + broken}));
    EXPECT_EQ(outcome.entries.size(), 1U);
}

TEST_F(BackupScanTest, LeadingTildeIsTheHomeFolder) {
    temp_.write("home/Docs/a.txt", "a");
    const char* saved = std::getenv("HOME");
    // The text is copied because setenv() may invalidate the pointer getenv() returned. The
    // pointer itself is kept only for its null test, which tells an unset HOME from an empty one.
    const std::string saved_home = saved != nullptr ? saved : "";
    ::setenv("HOME", (temp_ / "home").c_str(), 1);

    // "~/gone" is reported with the home folder filled in, but "~nobody-here/x" appears as it was
    // written: only a tilde followed by a slash is replaced here.
    const ScanOutcome outcome = scan({"~/Docs", "~/gone", "~nobody-here/x"});

    // HOME is put back before the first check, because a failing ASSERT returns from the test at
    // once and would leave the changed value to the tests that follow.
    if (saved != nullptr) {
        ::setenv("HOME", saved_home.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    ASSERT_EQ(outcome.entries.size(), 1U);
    EXPECT_EQ(fs::path(outcome.entries[0].path), real(temp_ / "home/Docs/a.txt"));
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"Missing source skipped: " + (temp_ / "home/gone").string(),
                                        "Missing source skipped: ~nobody-here/x"}));
    EXPECT_EQ(outcome.skipped,
              (std::vector<std::string>{"missing " + (temp_ / "home/gone").string(),
                                        "missing ~nobody-here/x"}));
}

// The names are matched without regard to case, hence PAGEFILE.SYS beside hiberfil.sys and the two
// spellings of the recycle folder. System files are dropped silently; only system folders get a
// line.
TEST_F(BackupScanTest, WindowsSystemFilesAndFoldersNeverAppear) {
    temp_.write("Docs/keep.txt", "k");
    temp_.write("Docs/PAGEFILE.SYS", "p");
    temp_.write("Docs/hiberfil.sys", "h");
    temp_.write("Docs/DumpStack.log.tmp", "d");
    temp_.write("Docs/Sub/swapfile.sys", "s");
    temp_.write("Docs/$Recycle.Bin/deleted.txt", "x");
    temp_.write("Docs/Sub/System Volume Information/index.dat", "x");
    temp_.write("$RECYCLE.BIN/old.txt", "x");
    const std::string docs = (temp_ / "Docs").string();
    const std::string recycle = (temp_ / "$RECYCLE.BIN").string();

    // Listed twice: every system-folder line still appears once.
    const ScanOutcome outcome = scan({docs, recycle, docs, recycle});

    EXPECT_EQ(names_below(outcome, real(temp_.path())),
              (std::vector<std::string>{"Docs/keep.txt"}));
    std::vector<std::string> lines = outcome.lines;
    // Sorting makes the comparison independent of the order of the walk. "$" sorts before letters,
    // so the recycle item comes ahead of everything under Docs.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Windows system folder skipped: " + recycle,
                  "Windows system folder skipped: " + docs + "/$Recycle.Bin",
                  "Windows system folder skipped: " + docs + "/Sub/System Volume Information",
              }));
    // Folders below an item leave the item backed up; the item that is one is passed over.
    EXPECT_EQ(outcome.skipped,
              (std::vector<std::string>{"system_folder " + recycle, "system_folder " + recycle}));
}

// The same files are offered as a folder, its subfolder, the folder with a trailing slash and a
// single file. Each file is kept once, and its root comes from the first source in the list that
// reaches it.
TEST_F(BackupScanTest, FileReachedThroughTwoSourcesIsTakenOnceUnderTheFirst) {
    temp_.write("Docs/a.txt", "a");
    temp_.write("Docs/Inner/b.txt", "b");
    const std::string docs = (temp_ / "Docs").string();
    const std::string inner = (temp_ / "Docs/Inner").string();

    const ScanOutcome outcome = scan({docs, inner, docs + "/", inner + "/b.txt"});

    ASSERT_EQ(outcome.entries.size(), 2U);
    for (const auto& entry : outcome.entries) {
        EXPECT_EQ(fs::path(entry.root), real(temp_ / "Docs")) << entry.path;
    }

    // With the order turned round, b.txt belongs to Inner and only a.txt is left for Docs. The
    // list is still sorted by path, so b.txt remains at index 1 although its source came first.
    const ScanOutcome inner_first = scan({inner, docs});
    ASSERT_EQ(inner_first.entries.size(), 2U);
    EXPECT_EQ(fs::path(inner_first.entries[1].path), real(temp_ / "Docs/Inner/b.txt"));
    EXPECT_EQ(fs::path(inner_first.entries[1].root), real(temp_ / "Docs/Inner"));
}

// Docs/loop points back at its own parent, so following folder links would never end. A broken
// link inside a folder is passed over without a line, unlike a broken link given as a source.
TEST_F(BackupScanTest, LinksAreFollowedForFilesButNeverIntoFolders) {
    temp_.write("Docs/a.txt", "a");
    temp_.write("Outside/secret.txt", "s");
    temp_.write("Outside/Deep/more.txt", "m");
    fs::create_directory_symlink(temp_ / "Outside", temp_ / "Docs/linked-folder");
    fs::create_directory_symlink(temp_ / "Docs", temp_ / "Docs/loop");
    fs::create_symlink(temp_ / "Outside/secret.txt", temp_ / "Docs/linked.txt");
    fs::create_symlink(temp_ / "Docs/none.txt", temp_ / "Docs/broken.txt");

    const ScanOutcome outcome = scan({(temp_ / "Docs").string()});

    EXPECT_TRUE(outcome.lines.empty());
    const fs::path base = real(temp_.path());
    // The linked file is listed by where it really is; the run later refuses it.
    EXPECT_EQ(names_below(outcome, base),
              (std::vector<std::string>{"Docs/a.txt", "Outside/secret.txt"}));
    for (const auto& entry : outcome.entries) {
        EXPECT_EQ(fs::path(entry.root), base / "Docs");
    }
}

// The rule against entering linked folders holds below a source, not for the source itself. Path
// and root are both given in resolved form, so the name Alias appears in neither.
TEST_F(BackupScanTest, SourceThatIsALinkToAFolderIsWalked) {
    temp_.write("Real/a.txt", "a");
    fs::create_directory_symlink(temp_ / "Real", temp_ / "Alias");

    const ScanOutcome outcome = scan({(temp_ / "Alias").string()});

    ASSERT_EQ(outcome.entries.size(), 1U);
    EXPECT_EQ(fs::path(outcome.entries[0].path), real(temp_ / "Real/a.txt"));
    EXPECT_EQ(fs::path(outcome.entries[0].root), real(temp_ / "Real"));
}

TEST_F(BackupScanTest, FolderReachedAgainThroughAMountDoesNotMakeTheWalkGoRound) {
    // A bind mount of a folder inside itself is the Linux form of a junction loop. The mount is
    // made in a child with its own mount table, so nothing outlives the test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a mount needs the superuser";
    }
    temp_.write("Docs/a.txt", "a");
    temp_.write("Docs/Sub/b.txt", "b");
    fs::create_directories(temp_ / "Docs/Sub/Loop");
    const std::string docs = (temp_ / "Docs").string();
    const std::string loop = (temp_ / "Docs/Sub/Loop").string();

    // The child works on its own copy of the fixture and can answer only through its exit code: 0
    // for a good scan, 1 for a wrong one, 77 when the mount could not be set up. It leaves by
    // _exit(), which skips the destructors and the rest of the test program that the parent will
    // run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters. The child first gets its own mount table, then makes it private all
        // the way down so that mounts do not spread back to the parent's, and only then mounts
        // Docs on Docs/Sub/Loop.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(docs.c_str(), loop.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(77);
        }
        // Two entries are right: a.txt and Sub/b.txt. Through the mount they can be met again as
        // Sub/Loop/a.txt and Sub/Loop/Sub/b.txt, and resolving links does not help, since a mount
        // is not a link.
        const ScanOutcome outcome = scan({docs});
        ::_exit(outcome.entries.size() == 2 && outcome.lines.empty() ? 0 : 1);
    }
    int status = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // With WNOHANG, waitpid() returns 0 while the child is still running, so the parent can watch
    // the deadline. A blocking wait would hang the whole test program if the walk went round.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the walk went round the mounted folder";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The exit code has a meaning only if the child ended by itself. A child killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "this system does not allow a private mount table";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the walk listed a file twice or reported an error";
}

TEST_F(BackupScanTest, FolderThatCannotBeListedIsReportedAndTheWalkGoesOn) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    temp_.write("Docs/a.txt", "a");
    temp_.write("Docs/Locked/hidden.txt", "h");
    temp_.write("Docs/Z/z.txt", "z");
    fs::permissions(temp_ / "Docs/Locked", fs::perms::none);

    const ScanOutcome outcome = scan({(temp_ / "Docs").string()});

    // Access is given back before the checks, since a folder without permissions cannot be emptied
    // and the temp tree could then not be removed.
    fs::permissions(temp_ / "Docs/Locked", fs::perms::owner_all);
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"SCAN ERROR " + (temp_ / "Docs/Locked").string() +
                                        ": Permission denied"}));
    EXPECT_EQ(names_below(outcome, real(temp_.path())),
              (std::vector<std::string>{"Docs/a.txt", "Docs/Z/z.txt"}));
    EXPECT_TRUE(outcome.skipped.empty());  // the item itself was read
}

// The same lock one level higher. The log line has the same form as for a locked subfolder, but
// here nothing of the source could be read, so the item is also reported as skipped.
TEST_F(BackupScanTest, ItemThatCannotBeListedIsPassedOverAsAWhole) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    temp_.write("Locked/hidden.txt", "h");
    const std::string locked = (temp_ / "Locked").string();
    fs::permissions(locked, fs::perms::none);

    const ScanOutcome outcome = scan({locked});

    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(outcome.lines,
              (std::vector<std::string>{"SCAN ERROR " + locked + ": Permission denied"}));
    EXPECT_EQ(outcome.skipped, (std::vector<std::string>{"unreadable " + locked}));
    EXPECT_TRUE(outcome.entries.empty());
}

TEST_F(BackupScanTest, ReportsEveryFiveHundredFiles) {
    // The files are spread over seven folders of at most 172 each, so a count that began again in
    // each folder would never reach 500.
    for (int i = 0; i < 1200; ++i) {
        temp_.write("Many/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", "x");
    }
    const ScanOutcome outcome = scan({(temp_ / "Many").string()});

    EXPECT_EQ(outcome.entries.size(), 1200U);
    // 1200 files pass the mark twice, at 500 and 1000; the last 200 bring no report of their own.
    // Current and total stay 0, as the scan cannot know the total before it ends.
    ASSERT_EQ(outcome.overall.size(), 2U);
    EXPECT_EQ(outcome.overall[0].label, "Scanned 500 file(s)...");
    EXPECT_EQ(outcome.overall[1].label, "Scanned 1000 file(s)...");
    for (const auto& event : outcome.overall) {
        EXPECT_EQ(event.current, 0);
        EXPECT_EQ(event.total, 0);
    }
}

TEST_F(BackupScanTest, StopFlagEndsTheScan) {
    temp_.write("Docs/a.txt", "a");
    const fs::path single = temp_.write("notes.txt", "n");
    // Both kinds of source are tried because a single file has no folder to walk: a stop noticed
    // only inside the walk would miss it.
    for (const auto& source : {(temp_ / "Docs").string(), single.string()}) {
        stop_.set();
        BackupConfig config;
        config.folders = {source};
        BackupRunner runner(config, "ann", "pw", events_, stop_);
        try {
            // The result is dropped because the call is expected to throw. The failure below is
            // reached only when it returns normally.
            runner.scan_files();
            ADD_FAILURE() << "scan went on after the stop: " << source;
        } catch (const BackupError& error) {
            EXPECT_STREQ(error.what(), "Backup stopped.");
        }
    }
}

}  // namespace
}  // namespace vexmoor
