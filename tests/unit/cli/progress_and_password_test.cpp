// The progress line drawn on a terminal, and the password line read from standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "cli/password_input.h"
#include "cli/progress_bar.h"

namespace vexmoor::cli {
namespace {

TEST(ProgressLine, ShowsBarPercentLabelAndFile) {
    ProgressState state;
    state.overall = OverallEvent{1024, 4096, "Processed 1.0 KB / 4.0 KB"};
    state.file = FileEvent{"/data/Docs/report.pdf", 512, 2048};
    state.has_file = true;
    EXPECT_EQ(render_progress_line(state, 200),
              "[#####---------------]  25% Processed 1.0 KB / 4.0 KB | report.pdf 512 B / 2.0 KB");
}

TEST(ProgressLine, ScanningShowsOnlyTheLabel) {
    ProgressState state;
    state.overall = OverallEvent{0, 0, "Scanned 500 file(s)..."};
    state.file = FileEvent{"/x/old.txt", 1, 2};
    state.has_file = true;
    EXPECT_EQ(render_progress_line(state, 200), "Scanned 500 file(s)...");
}

TEST(ProgressLine, ClampsAndCutsWithoutSplittingCharacters) {
    ProgressState state;
    state.overall = OverallEvent{9000, 4096, "Processed ü"};
    EXPECT_EQ(render_progress_line(state, 200), "[####################] 100% Processed ü");
    // 39 characters in all; cutting at 38 drops the two-byte "ü" whole.
    EXPECT_EQ(render_progress_line(state, 38), "[####################] 100% Processed ");
}

// Feeds `input` through a pipe and reads the first line from it; `rest` gets what is left.
std::optional<std::string> first_line_of(const std::string& input, std::string* rest = nullptr) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return std::nullopt;
    }
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    std::optional<std::string> line = read_first_line(fds[0], {});
    if (rest != nullptr) {
        char buffer[256];
        ssize_t got = 0;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
            rest->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fds[0]);
    return line;
}

TEST(PasswordLine, FirstLineWithoutItsLineEnd) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"secret\nsecond line\n", "secret"},
        {"secret\r\n", "secret"},
        {"no line end", "no line end"},
        {"  spaces kept  \n", "  spaces kept  "},
        {"\n", ""},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_line_of(c.input), c.expected) << c.input;
    }
}

TEST(PasswordLine, ReadsNothingPastTheFirstLine) {
    std::string rest;
    EXPECT_EQ(first_line_of("pw\nmore input\n", &rest), "pw");
    EXPECT_EQ(rest, "more input\n");
}

}  // namespace
}  // namespace vexmoor::cli
