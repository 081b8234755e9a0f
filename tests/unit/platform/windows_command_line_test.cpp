// The Windows quoting rule: exact forms for awkward arguments, and a round trip through a parser
// that reads command lines the way CommandLineToArgvW does (checked against the real one under
// Wine in tests/windows).
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

// Reads the arguments after the program name as CommandLineToArgvW does.
std::vector<std::string> parse_arguments(const std::string& line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    // Blank means a space or tab only; callers check the bounds first, as this reads line[at]
    // directly.
    const auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
    for (;;) {
        while (i < line.size() && blank(i))
            ++i;
        // Blanks at the end of the line are skipped before this check, so they add no empty
        // argument, and an empty line gives none at all.
        if (i >= line.size())
            return args;
        std::string arg;
        bool quoted = false;
        // A blank ends the argument only outside quotes. A lone pair of quotes still enters this
        // loop, so it yields an empty argument.
        while (i < line.size() && (quoted || !blank(i))) {
            // Backslashes are counted first because their meaning depends on what follows: they
            // stand for themselves unless a quote comes next.
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Before a quote each pair gives one backslash, and an odd one left over makes the
                // quote literal. Three backslashes and a quote read as one backslash and a quote.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes is a literal quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                // The run of backslashes may have ended the line or the argument, so both are
                // checked again before a character is taken.
                if (i < line.size() && (quoted || !blank(i)))
                    arg += line[i++];
            }
        }
        args.push_back(arg);
    }
}

struct QuoteCase {
    std::string argument;
    std::string expected;
};

TEST(WindowsCommandLine, QuotesAwkwardArgumentsExactly) {
    const std::vector<QuoteCase> cases = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\"b", "a\\\"b"},
        {"C:\\Program Files\\Vexmoor\\", "\"C:\\Program Files\\Vexmoor\\\\\""},
        {"C:\\path\\", "C:\\path\\"},
        {"a\\\\b", "a\\\\b"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"a\\\\\"b c", "\"a\\\\\\\\\\\"b c\""},
        {"\\\\server\\share", "\\\\server\\share"},
        {"ends in blank ", "\"ends in blank \""},
        {"--start-minimized", "--start-minimized"},
        {"\"", "\\\""},
        {"Jörg Müller", "\"Jörg Müller\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(windows_quote_argument(c.argument), c.expected) << "argument: " << c.argument;
    }
}

TEST(WindowsCommandLine, JoinsWithSingleBlanks) {
    EXPECT_EQ(windows_command_line(
                  {"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe", "--start-minimized"}),
              "\"C:\\Program Files\\Vexmoor Drive\\vexmoor-drive.exe\" --start-minimized");
    EXPECT_EQ(windows_command_line({"net", "use", "Z:", "", "/persistent:yes"}),
              "net use Z: \"\" /persistent:yes");
    EXPECT_EQ(windows_command_line({}), "");
}

TEST(WindowsCommandLine, ParsesBackToTheSameArguments) {
    std::vector<std::string> awkward = {
        "",      " ",       "\t",         "\"",        "\\",          "\\\\",     "\\\"",
        "a\\",   "a b\\",   "a b\\\\",    "\"\"",      "a\"\"b",      "\\\\\"\\", "x\" y",
        "\" \"", "q\\\"\"", "end\\ \\\\", "tab\t\\\"", "ünï cödé \\",
    };
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    const std::string alphabet = "ab \t\\\"";
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 9);
        for (int j = 0; j < length; ++j)
            text += alphabet[random() % alphabet.size()];
        awkward.push_back(text);
    }
    // The 19 fixed and 2000 random texts are joined in fives; the last group has four, hence the
    // min.
    for (std::size_t start = 0; start < awkward.size(); start += 5) {
        const std::vector<std::string> args(
            awkward.begin() + static_cast<std::ptrdiff_t>(start),
            awkward.begin() + static_cast<std::ptrdiff_t>(std::min(start + 5, awkward.size())));
        const std::string line = windows_command_line(args);
        EXPECT_EQ(parse_arguments(line), args) << "command line: " << line;
    }
}

}  // namespace
}  // namespace vexmoor
