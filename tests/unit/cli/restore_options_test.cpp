// vexmoor-restore's command line: modes, values that are refused, remote paths.
#include "cli/restore_options.h"
#include "cli/restore_session.h"

#include <gtest/gtest.h>

namespace vexmoor::cli {
namespace {

// Checks which restore mode and values a command line parses to, which lines are refused, and how
// control characters are escaped in a printed line. with_common puts a case's own arguments after
// the address, user and password option that the modes need; the refused lines that lack one of
// these are written out in full instead.
std::vector<std::string> with_common(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--storage-url", "https://s.example", "--user", "ann",
                                     "--password-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(RestoreArguments, TakeOneModeAndItsOptions) {
    // One line tries several rules at once. The time has no seconds, so they become 0. Remote
    // paths come out with "/" between their parts and without "./" or a final slash: Docs\Tax
    // becomes Docs/Tax and ./Photos/ becomes Photos.
    const auto to = parse_restore_arguments(
        with_common({"--to", "out", "--at", "2024-03-09 14:30", "--overwrite",
                     "--files-in-flight=3", "Docs\\Tax", "./Photos/"}));
    ASSERT_TRUE(to.options) << to.error;
    EXPECT_EQ(to.options->mode, RestoreMode::to_folder);
    EXPECT_EQ(to.options->target_folder, "out");
    EXPECT_EQ(to.options->at, (LocalTimeStamp{2024, 3, 9, 14, 30, 0}));
    EXPECT_TRUE(to.options->overwrite);
    EXPECT_EQ(to.options->files_in_flight, 3U);
    EXPECT_EQ(to.options->remote_paths, (std::vector<std::string>{"Docs/Tax", "Photos"}));

    EXPECT_EQ(parse_restore_arguments(with_common({"--list", "Docs"})).options->mode,
              RestoreMode::list);
    EXPECT_EQ(parse_restore_arguments(with_common({"--original"})).options->mode,
              RestoreMode::original);
    EXPECT_EQ(parse_restore_arguments(with_common({"--verify"})).options->mode,
              RestoreMode::verify);
    EXPECT_TRUE(parse_restore_arguments({"--version"}).options->version);
}

TEST(RestoreArguments, RefuseWhatCannotBeMeant) {
    // Each line breaks one rule: no mode, two modes, two paths for --list, --overwrite while only
    // verifying, a day that February doesn't have, a path that climbs out with "..", or 33 files
    // at once.
    const std::vector<std::vector<std::string>> refused = {
        with_common({}),
        with_common({"--list", "--original"}),
        with_common({"--list", "a", "b"}),
        with_common({"--verify", "--overwrite"}),
        with_common({"--to", "x", "--at", "2024-02-30 10:00"}),
        with_common({"--to", "x", "Docs/../.."}),
        with_common({"--to", "x", "--files-in-flight", "33"}),
        with_common({"--to", "x", "--password=secret"}),
        with_common({"--to", "x", "--bogus"}),
        {"--list", "--user", "ann", "--password-stdin"},                       // no storage address
        {"--list", "--storage-url", "https://s.example", "--password-stdin"},  // no user
        {"--list", "--storage-url", "https://s.example", "--user", "ann"},  // no --password-stdin
    };
    for (const auto& args : refused) {
        const auto result = parse_restore_arguments(args);
        EXPECT_FALSE(result.options) << args.back();
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(PrintableLine, EscapesWhatCouldDriveTheTerminal) {
    // Escape, tab and DEL each become \x and two upper-case hex digits, so the terminal shows them
    // as text and doesn't act on them. Letters outside ASCII, checked next, pass through
    // unchanged.
    EXPECT_EQ(printable_line("RESTORED: a\x1b[2Jb -> c\td\x7f"),
              "RESTORED: a\\x1B[2Jb -> c\\x09d\\x7F");
    EXPECT_EQ(printable_line("Grüße 報告"), "Grüße 報告");
}

}  // namespace
}  // namespace vexmoor::cli
