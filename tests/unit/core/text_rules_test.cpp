// Tests of the small text rules: name and URL cleaning, one-line error texts, byte counts, time.
#include "core/text_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

// The order of the cleaning shows in the results. White space at the ends goes first, so
// "\tname\t" gives "name" and not "_name_", while the inner tab of "a\tb" becomes "_". Blanks and
// dots at the ends are removed together in whatever order they stand: " . a . " ends as "a". Dots
// inside a name stay, and each forbidden mark gives one "_", so eight marks give eight.
TEST(SafeSegment, CleansNames) {
    const TextCase cases[] = {
        {" Report: Q3?. ", "Report_ Q3_"},
        {"a/b", "a/b"},  // "/" stays; remote_join splits there later
        {"a\tb", "a_b"},
        {"\tname\t", "name"},
        {"<>:\"\\|?*", "________"},
        {"a\x01"
         "b\x1f"
         "c",
         "a_b_c"},
        {"x\x7f", "x\x7f"},
        {" . a . ", "a"},
        {"..a..b..", "a..b"},
        {"\xC2\xA0Notes\xE3\x80\x80", "Notes"},  // no-break and ideographic space trimmed
        {"Übersicht", "Übersicht"},
        {"\xFF\xFE name", "\xFF\xFE name"},  // invalid bytes kept as they are
        {"x\xC3", "x\xC3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(safe_segment(c.input), c.expected) << c.input;
    }
}

// The fallback is used when nothing is left after trimming. A caller that passes its own fallback
// must therefore pass a name that is fit for use.
TEST(SafeSegment, FallsBackUncleaned) {
    EXPECT_EQ(safe_segment("..."), "item");
    EXPECT_EQ(safe_segment("...", "Backups"), "Backups");
    EXPECT_EQ(safe_segment(""), "item");
    EXPECT_EQ(safe_segment(" \t\n "), "item");
    EXPECT_EQ(safe_segment(" . ", "a:b?"), "a:b?");  // the fallback is not cleaned
}

TEST(NormalizeUrl, TrimsAndDropsTrailingSlashes) {
    // The constant may end in slashes, which the function cuts from the default as well, so the
    // expected value is cut in the same way. This keeps the test true when the constant changes.
    const std::string default_url = [] {
        std::string url(DEFAULT_STORAGE_URL);
        while (!url.empty() && url.back() == '/')
            url.pop_back();
        return url;
    }();
    // The default stands in only for input that is blank after trimming. "///" is not blank, so it
    // loses its slashes and ends as an empty text rather than the default address.
    const TextCase cases[] = {
        {"  https://x.example/  ", "https://x.example"},
        {"https://x.example/dav//", "https://x.example/dav"},
        {"https://x.example", "https://x.example"},
        {"///", ""},
        {"", default_url},
        {" \t ", default_url},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_url(c.input), c.expected) << c.input;
    }
}

// White space is judged by code point, not by byte, so the multi-byte blanks go as a whole. Blanks
// between words stay, unlike in compact_error_text, which folds them.
TEST(TrimText, TrimsUnicodeWhiteSpaceOnly) {
    const TextCase cases[] = {
        {"  a b  ", "a b"},
        {"\r\n\t\v\fa\r\n", "a"},
        {"\xE2\x80\x83x\xE2\x80\xA8", "x"},  // em space, line separator
        {"\xC2\x85x", "x"},                  // next line
        {"\xFFx\xFF", "\xFFx\xFF"},          // invalid bytes are not white space
        {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // zero-width space is not white space
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_text(c.input), c.expected) << c.input;
    }
}

// A newline ends a line rather than standing between two: "a\nb\n" gives two lines and "\n" gives
// one empty line. Only "\n" counts, so with Windows line ends the "\r" remains on the line and is
// left to the caller. The results are views into the text, which has to outlive them.
TEST(TextLines, SplitsAtNewlinesWithoutAnEmptyLastLine) {
    const struct {
        std::string text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a\r", "b\r"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_lines(c.text), c.lines) << c.text;
    }
}

TEST(CompactErrorText, StripsHtmlPagesToTheirWords) {
    const std::string page =
        "<!DOCTYPE html>\n<html>\n<head><title>502 Bad Gateway</title></head>\r\n"
        "<body>\n  <center><h1>502   Bad Gateway</h1></center>\n<hr><center>nginx</center>\n"
        "</body>\n</html>\n";
    // Each tag leaves a blank behind, and the blanks are then folded into one. Without that blank,
    // the words of neighbouring elements would run together. The title and the heading both stay,
    // hence the doubled text.
    EXPECT_EQ(compact_error_text(page), "502 Bad Gateway 502 Bad Gateway nginx");
    EXPECT_EQ(compact_error_text("<HTML><BODY>Server\nError</BODY></HTML>"), "Server Error");
    // A tag may span lines.
    EXPECT_EQ(compact_error_text("<html><a\nhref='x'>link</a></html>"), "link");
}

TEST(CompactErrorText, KeepsAngleBracketsOfPlainText) {
    EXPECT_EQ(compact_error_text("expected <name> got <>"), "expected <name> got <>");
    // The page marker is looked for in the first 300 characters only.
    const std::string late = std::string(300, 'x') + " <html><b>bold</b>";
    // The limit of 1000 is above the length of the text, so nothing is cut and the comparison
    // shows the tag handling alone.
    EXPECT_EQ(compact_error_text(late, 1000), late);
    // "<>" is not a tag, and an unclosed "<" stays.
    EXPECT_EQ(compact_error_text("<html> a <> b < c"), "a <> b < c");
}

// The no-break space counts as white space here too: two of them become one ordinary blank.
TEST(CompactErrorText, CollapsesWhiteSpace) {
    const TextCase cases[] = {
        {"  a \n\t b\r\n c  ", "a b c"},
        {"", ""},
        {" \n\t ", ""},
        {"one\xC2\xA0\xC2\xA0two", "one two"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compact_error_text(c.input), c.expected) << c.input;
    }
}

// Without a limit argument 220 characters are allowed, the ellipsis included. A text of 220 stays
// whole; one of 300 keeps 217 and gets three dots, which makes 220 again.
TEST(CompactErrorText, CutsAtTheLimitInCharacters) {
    const std::string exact(220, 'a');
    EXPECT_EQ(compact_error_text(exact), exact);

    const std::string plain(300, 'b');
    EXPECT_EQ(compact_error_text(plain), std::string(217, 'b') + "...");

    // A blank in front of the cut goes before the ellipsis is added.
    const std::string blanks = std::string(216, 'c') + " \n " + std::string(100, 'd');
    // White space is folded before the cut, so the text is 216 letters, one blank and 100 letters.
    // The first 217 characters end in that blank; once it is dropped, the result is 219 long, one
    // short of the limit.
    EXPECT_EQ(compact_error_text(blanks), std::string(216, 'c') + "...");

    EXPECT_EQ(compact_error_text(std::string(130, 'e'), 120), std::string(117, 'e') + "...");
}

// Lengths are counted in code points. The accented letter takes two bytes, so a cut by bytes would
// keep about half as many letters as expected here, or split one of them.
TEST(CompactErrorText, CountsCodePointsAndSurvivesInvalidUtf8) {
    std::string accented;
    for (int i = 0; i < 250; ++i)
        accented += "é";
    std::string expected;
    for (int i = 0; i < 217; ++i)
        expected += "é";
    EXPECT_EQ(compact_error_text(accented), expected + "...");

    std::string cjk;
    for (int i = 0; i < 220; ++i)
        cjk += "漢";
    EXPECT_EQ(compact_error_text(cjk), cjk);  // 660 bytes, 220 characters: whole

    // Each invalid byte counts as one character and is kept as it is.
    EXPECT_EQ(compact_error_text(std::string(300, '\xFF')), std::string(217, '\xFF') + "...");
    EXPECT_EQ(compact_error_text("bad \xC3 end \xED\xA0\x80"), "bad \xC3 end \xED\xA0\x80");
    // A cut never splits a valid character.
    const std::string mixed = std::string(216, 'a') + "€€€€€€€€€";
    // 216 letters and nine signs make 225 characters, five over the limit. The cut keeps 217, so
    // exactly one three-byte sign remains in front of the dots.
    EXPECT_EQ(compact_error_text(mixed), std::string(216, 'a') + "€...");
}

// Below a limit of three the ellipsis itself is shortened, so the result still fits. A text that
// fits is left whole even then: "ab" at limit 2 gets no dots. From four on, text appears in front
// of the dots.
TEST(CompactErrorText, NeverExceedsATinyLimit) {
    EXPECT_EQ(compact_error_text("abcdef", 3), "...");
    EXPECT_EQ(compact_error_text("abcdef", 2), "..");
    EXPECT_EQ(compact_error_text("abcdef", 1), ".");
    EXPECT_EQ(compact_error_text("abcdef", 0), "");
    EXPECT_EQ(compact_error_text("ab", 2), "ab");
    EXPECT_EQ(compact_error_text("abcdef", 4), "a...");
}

// The unit follows from the unrounded value. 1048575 is one byte short of a megabyte, so it stays
// in KB, and 1023.999 is then rounded to "1024.0 KB". TB is the largest unit, so five times 1024
// TB reads "5120.0 TB", and the largest 64-bit value, about 2^63, gives 2^63 / 2^40 = 8388608.
// Negative counts stay in bytes.
TEST(FormatBytes, PicksTheUnitBeforeRounding) {
    constexpr std::int64_t KIB = 1024;
    const struct {
        std::int64_t value;
        const char* expected;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {KIB * KIB, "1.0 MB"},
        {KIB * KIB * KIB * 3 / 2, "1.5 GB"},
        {KIB * KIB * KIB * KIB, "1.0 TB"},
        {5 * KIB * KIB * KIB * KIB * KIB, "5120.0 TB"},
        {std::numeric_limits<std::int64_t>::max(), "8388608.0 TB"},
        {1126, "1.1 KB"},
        {-5, "-5 B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_bytes(c.value), c.expected) << c.value;
    }
}

// The clock may step to the next second between the calls. The time is therefore taken just before
// and just after now_text, and the text may match either one. Comparing with a single reading
// would fail now and then.
TEST(NowText, IsTheLocalTimeToTheSecond) {
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
    const auto local_text = [](std::time_t at) {
        const std::tm local = local_time(at).value();
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(buffer);
    };
    const std::time_t before = std::time(nullptr);
    const std::string text = now_text();
    const std::time_t after = std::time(nullptr);
    // The shape is checked on its own, so a wrong format can be told from a wrong time when the
    // test fails.
    EXPECT_TRUE(std::regex_match(text, shape)) << text;
    EXPECT_TRUE(text == local_text(before) || text == local_text(after)) << text;
}

}  // namespace
}  // namespace vexmoor
