// The source walk on real folders: what it hands on, what it leaves out, and its policy.
#include "engine/source_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Runs the walk over real files and links in a temp folder and records what it reports through its
// callbacks. The fixture's walk helper fills a Walked from the file sink, the error rule and the
// excluded-folder rule, and puts the walk's end value beside them. A test steers the walk by
// passing its own error rule, stop rule or extra sink. The single-file entry point has no such
// helper and is called directly.
struct Walked {
    std::vector<std::string> files;     // resolved, relative to the resolved temp folder
    std::vector<std::string> errors;    // path relative to the temp folder, then the reason
    std::vector<std::string> excluded;  // folders left out by name
    WalkEnd end = WalkEnd::finished;
};

class SourceWalkTest : public ::testing::Test {
  protected:
    Walked walk(const fs::path& top, WalkPolicy policy = {},
                const std::function<WalkStep(const WalkedFile&)>& also = {}) {
        Walked out;
        // Resolved files are made relative to the canonical temp folder, because the temp folder
        // may itself lie behind a link and the results would then start with ".." parts.
        const fs::path base = fs::canonical(temp_.path());
        // A test that brings its own error rule replaces this one, so its errors list stays empty.
        if (!policy.on_error) {
            policy.on_error = [&](const fs::path& path, const std::string& reason) {
                out.errors.push_back(path.lexically_relative(temp_.path()).generic_string() + ": " +
                                     reason);
                return WalkStep::go_on;
            };
        }
        // Set in any case, so a rule for excluded folders passed in by a test would be replaced.
        // The policy is this call's own copy, and the caller's stays as it was.
        policy.on_excluded_folder = [&](const fs::path& folder) {
            out.excluded.push_back(folder.lexically_relative(temp_.path()).generic_string());
        };
        out.end = walk_source_folder(top, policy, [&](const WalkedFile& file) {
            EXPECT_TRUE(file.facts.regular);
            // file_size follows links, so for a linked file the facts must be those of the file it
            // leads to.
            EXPECT_EQ(file.facts.size, static_cast<std::int64_t>(fs::file_size(file.resolved())));
            out.files.push_back(file.resolved().lexically_relative(base).generic_string());
            return also ? also(file) : WalkStep::go_on;
        });
        return out;
    }

    testing::TempDir temp_;
};

TEST_F(SourceWalkTest, HandsOnRegularFilesDepthFirstInListingOrderLeavingExclusionsOut) {
    temp_.write("Docs/a.txt", "a");
    temp_.write("Docs/Sub/b.txt", "bb");
    temp_.write("Docs/pagefile.sys", "x");
    temp_.write("Docs/$RECYCLE.BIN/c.txt", "c");
    temp_.write("Elsewhere/d.txt", "d");
    fs::create_directory_symlink(temp_ / "Elsewhere", temp_ / "Docs/LinkedFolder");
    fs::create_symlink(temp_ / "Elsewhere/d.txt", temp_ / "Docs/linked.txt");
    fs::create_symlink(temp_ / "nowhere", temp_ / "Docs/broken.txt");

    Walked walked = walk(temp_ / "Docs");

    // The order of a folder listing is up to the file system, so the files are sorted first.
    // Capitals sort before small letters, which puts Sub/b.txt before a.txt.
    std::sort(walked.files.begin(), walked.files.end());
    // The linked file is resolved to where it leads; the linked folder is never entered.
    EXPECT_EQ(walked.files,
              (std::vector<std::string>{"Docs/Sub/b.txt", "Docs/a.txt", "Elsewhere/d.txt"}));
    // pagefile.sys is missing from the files as well, but this list takes folders alone.
    EXPECT_EQ(walked.excluded, (std::vector<std::string>{"Docs/$RECYCLE.BIN"}));
    // The link that leads nowhere is passed over without an error.
    EXPECT_TRUE(walked.errors.empty());
    EXPECT_EQ(walked.end, WalkEnd::finished);
}

TEST_F(SourceWalkTest, StopRuleEndsTheWalkBeforeTheNextFile) {
    for (const char* name : {"a", "b", "c", "d"}) {
        temp_.write(std::string("Docs/") + name + ".txt", name);
    }
    // The third question is the first one answered with true. By then one file has been handed on,
    // and the other three are not.
    int asked = 0;
    WalkPolicy policy;
    policy.stop_requested = [&] { return ++asked > 2; };  // the folder, then one file

    const Walked walked = walk(temp_ / "Docs", policy);

    EXPECT_EQ(walked.end, WalkEnd::stopped);
    EXPECT_EQ(walked.files.size(), 1U);
}

TEST_F(SourceWalkTest, ASinkThatAsksToStopEndsTheWalk) {
    temp_.write("Docs/a.txt", "a");
    temp_.write("Docs/Sub/b.txt", "b");
    const Walked walked =
        walk(temp_ / "Docs", {}, [](const WalkedFile&) { return WalkStep::stop; });
    EXPECT_EQ(walked.end, WalkEnd::stopped);
    // Either file may come first in the listing, so the count is checked and not the name.
    EXPECT_EQ(walked.files.size(), 1U);
}

TEST_F(SourceWalkTest, ErrorRuleDecidesWhetherTheWalkGoesOn) {
    temp_.write("Docs/a.txt", "a");
    // A link to itself: asking what it leads to fails with a loop, which is "nothing there".
    fs::create_symlink(temp_ / "Docs/loop.txt", temp_ / "Docs/loop.txt");
    // This folder is not created, so the walk fails at its very top.
    const fs::path missing = temp_ / "Gone";

    const Walked going_on = walk(missing);
    EXPECT_EQ(going_on.end, WalkEnd::finished);
    ASSERT_EQ(going_on.errors.size(), 1U);
    // rfind from position 0 tests for a prefix. The reason after it is left open.
    EXPECT_EQ(going_on.errors[0].rfind("Gone: ", 0), 0U) << going_on.errors[0];

    // The same failure now ends the walk as stopped: the end value depends on what the rule
    // answers.
    WalkPolicy stopping;
    stopping.on_error = [](const fs::path&, const std::string&) { return WalkStep::stop; };
    EXPECT_EQ(walk(missing, stopping).end, WalkEnd::stopped);

    const Walked docs = walk(temp_ / "Docs");
    EXPECT_EQ(docs.files, (std::vector<std::string>{"Docs/a.txt"}));
    EXPECT_TRUE(docs.errors.empty());
}

TEST_F(SourceWalkTest, SingleFileIsResolvedAndTestedAgainstTheExclusions) {
    const fs::path real = temp_.write("Data/report.txt", "r");
    fs::create_symlink(real, temp_ / "shortcut.txt");
    const fs::path hidden = temp_.write("System Volume Information/x.txt", "x");

    std::vector<fs::path> seen;
    const WalkedFileSink sink = [&](const WalkedFile& file) {
        seen.push_back(file.resolved());
        return WalkStep::go_on;
    };
    EXPECT_EQ(walk_source_file(temp_ / "shortcut.txt", {}, sink), WalkEnd::finished);
    // x.txt is an ordinary name. The folder above it is what excludes the file, and leaving it out
    // still counts as a finished walk.
    EXPECT_EQ(walk_source_file(hidden, {}, sink), WalkEnd::finished);
    EXPECT_EQ(seen, (std::vector<fs::path>{fs::canonical(real)}));
}

}  // namespace
}  // namespace vexmoor
