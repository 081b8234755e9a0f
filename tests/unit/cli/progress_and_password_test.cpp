// The progress line drawn on a terminal, and the password line read from standard input.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <optional>
#include <string>

#include "cli/password_input.h"
#include "cli/progress_bar.h"

namespace vexmoor::cli {
namespace {

// 1024 of 4096 bytes is 25%, which fills 5 of the 20 cells. The file is shown by its last path
// part only, and 2048 bytes reads as 2.0 KB. The width of 200 is large enough that nothing is cut.
TEST(ProgressLine, ShowsBarPercentLabelAndFile) {
    ProgressState state;
    state.overall = OverallEvent{1024, 4096, "Processed 1.0 KB / 4.0 KB"};
    state.file = FileEvent{"/data/Docs/report.pdf", 512, 2048};
    state.has_file = true;
    EXPECT_EQ(render_progress_line(state, 200),
              "[#####---------------]  25% Processed 1.0 KB / 4.0 KB | report.pdf 512 B / 2.0 KB");
}

// A total of 0 means that the amount of work is not known yet, so there is no percentage to
// compute. The file left in the state must be hidden as well, although has_file is set.
TEST(ProgressLine, ScanningShowsOnlyTheLabel) {
    ProgressState state;
    state.overall = OverallEvent{0, 0, "Scanned 500 file(s)..."};
    state.file = FileEvent{"/x/old.txt", 1, 2};
    state.has_file = true;
    EXPECT_EQ(render_progress_line(state, 200), "Scanned 500 file(s)...");
}

TEST(ProgressLine, ClampsAndCutsWithoutSplittingCharacters) {
    ProgressState state;
    // 9000 of 4096 would be about 220%; the bar must stop at 20 cells and the number at 100.
    state.overall = OverallEvent{9000, 4096, "Processed ü"};
    EXPECT_EQ(render_progress_line(state, 200), "[####################] 100% Processed ü");
    // 39 characters in all; cutting at 38 drops the two-byte "ü" whole.
    EXPECT_EQ(render_progress_line(state, 38), "[####################] 100% Processed ");
}

#ifdef _WIN32
int open_pipe(int fds[2]) {
    // Binary mode keeps Windows from translating line ends, so the "\r\n" case reaches the reader
    // byte for byte.
    return ::_pipe(fds, 65536, _O_BINARY);
}
long write_fd(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(size));
}
long read_fd(int fd, char* buffer, std::size_t size) {
    return ::_read(fd, buffer, static_cast<unsigned>(size));
}
void close_fd(int fd) {
    ::_close(fd);
}
#else
int open_pipe(int fds[2]) {
    return ::pipe(fds);
}
long write_fd(int fd, const char* data, std::size_t size) {
    // The result is cast to long so that both platforms offer the same signature and the helper
    // below needs no #ifdef.
    return static_cast<long>(::write(fd, data, size));
}
long read_fd(int fd, char* buffer, std::size_t size) {
    return static_cast<long>(::read(fd, buffer, size));
}
void close_fd(int fd) {
    ::close(fd);
}
#endif

// Feeds `input` through a pipe and reads the first line from it; `rest` gets what is left.
std::optional<std::string> first_line_of(const std::string& input, std::string* rest = nullptr) {
    int fds[2];
    if (open_pipe(fds) != 0) {
        ADD_FAILURE() << "pipe";
        return std::nullopt;
    }
    // The whole input is written before anybody reads, so it must fit into the pipe's buffer or
    // this call would block. The test inputs are a few bytes long.
    EXPECT_EQ(write_fd(fds[1], input.data(), input.size()), static_cast<long>(input.size()));
    // Without closing the write end, the reader would wait for more on input that has no line end,
    // and the loop below would never see the end.
    close_fd(fds[1]);
    std::optional<std::string> line = read_first_line(fds[0], {});
    if (rest != nullptr) {
        char buffer[256];
        long got = 0;
        // read gives 0 at the end of the pipe and a negative number on an error; both end the
        // loop.
        while ((got = read_fd(fds[0], buffer, sizeof buffer)) > 0) {
            rest->append(buffer, static_cast<std::size_t>(got));
        }
    }
    close_fd(fds[0]);
    return line;
}

TEST(PasswordLine, FirstLineWithoutItsLineEnd) {
    struct Case {
        const char* input;
        std::optional<std::string> expected;
    };
    // One line end is removed, "\n" or "\r\n", and nothing else, since spaces can be part of a
    // password. An empty line gives an empty string, while input that ends before any byte gives
    // nullopt.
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

// A reader that fetched a larger block would take "more input" out of the pipe, and whoever reads
// standard input next would miss it.
TEST(PasswordLine, ReadsNothingPastTheFirstLine) {
    std::string rest;
    EXPECT_EQ(first_line_of("pw\nmore input\n", &rest), "pw");
    EXPECT_EQ(rest, "more input\n");
}

}  // namespace
}  // namespace vexmoor::cli
