// The user's exclusion patterns: which lines can be used, and what they match, on both syntaxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exclusion_patterns.h"

namespace vexmoor {
namespace {

constexpr PathSyntax WIN = PathSyntax::windows;
constexpr PathSyntax POSIX = PathSyntax::posix;

TEST(WildcardMatch, StarsQuestionMarksAndPlainText) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"*.tmp", "a.tmp", true},
        {"*.tmp", ".tmp", true},
        {"*.tmp", "a.tmp.txt", false},
        {"*.tmp", "a.TMP", false},  // case is the caller's business
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*b", "abab", true},    // the star takes "ba" after a first wrong guess
        {"?", "\xc3\xb6", true},  // one character, two bytes
        {"??", "\xc3\xb6", false},
        {"***", "", true},
        {"", "", true},
        {"", "a", false},
        {"[ab].txt", "a.txt", false},  // brackets are plain characters
        {"[ab].txt", "[ab].txt", true},
        {"file(1)+.*", "file(1)+.log", true},  // no character is special to a regex engine here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
    }
}

TEST(ExclusionPatternProblem, NamesWhatCannotBeUsed) {
    struct Case {
        std::string pattern;
        PathSyntax syntax;
        const char* reason;  // empty: usable
    };
    const Case cases[] = {
        {"*.tmp", POSIX, ""},
        {"  node_modules/  ", POSIX, ""},
        {"docs/drafts/", POSIX, ""},
        {"./build/", POSIX, ""},
        {"build\\out", WIN, ""},
        {"", POSIX, "The pattern is empty."},
        {" \t ", POSIX, "The pattern is empty."},
        {std::string(1025, 'a'), POSIX, "The pattern is longer than 1024 characters."},
        {std::string(1024, 'a'), POSIX, ""},
        {"/etc/passwd", POSIX,
         "The pattern must be a path below a source item, not an absolute path."},
        {"\\Windows", WIN, "The pattern must be a path below a source item, not an absolute path."},
        {"C:\\Users", WIN, "The pattern must be a path below a source item, not an absolute path."},
        {"c:stuff", WIN, "The pattern must be a path below a source item, not an absolute path."},
        {"\\Windows", POSIX, ""},  // a plain name character off Windows
        {"a/../b", POSIX, "The pattern may not contain \"..\"."},
        {"..\\secret", WIN, "The pattern may not contain \"..\"."},
        {"./", POSIX, "The pattern names no file or folder."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exclusion_pattern_problem(c.pattern, c.syntax), c.reason)
            << c.pattern.substr(0, 40);
    }
}

TEST(ExclusionPatternList, EditorTextGivesTrimmedLinesOrTheFirstProblem) {
    const ExclusionPatternList good =
        exclusion_patterns_from_text("*.tmp\r\n\n  node_modules/ \n   \nvideos/raw/\n", POSIX);
    EXPECT_FALSE(good.problem);
    EXPECT_EQ(good.patterns, (std::vector<std::string>{"*.tmp", "node_modules/", "videos/raw/"}));

    const ExclusionPatternList bad = exclusion_patterns_from_text("*.tmp\n../up\n/abs\n", POSIX);
    ASSERT_TRUE(bad.problem);
    EXPECT_EQ(bad.problem->pattern, "../up");
    EXPECT_EQ(bad.problem->reason, "The pattern may not contain \"..\".");
    EXPECT_TRUE(bad.patterns.empty());

    std::string many;
    for (int i = 0; i <= 1000; ++i) {
        many += "p" + std::to_string(i) + "\n";
    }
    const ExclusionPatternList too_many = exclusion_patterns_from_text(many, POSIX);
    ASSERT_TRUE(too_many.problem);
    EXPECT_EQ(too_many.problem->reason, "At most 1000 patterns can be used.");
}

struct MatchCase {
    const char* path;  // relative to the source item
    bool folder;
    bool excluded;
};

void expect_matches(const ExclusionRules& rules, const std::vector<MatchCase>& cases,
                    const char* syntax) {
    for (const MatchCase& c : cases) {
        const bool got = c.folder ? rules.excludes_folder(c.path) : rules.excludes_file(c.path);
        EXPECT_EQ(got, c.excluded) << syntax << ": " << (c.folder ? "folder " : "file ") << c.path;
    }
}

TEST(ExclusionRules, NamesAnywherePathsFromTheTopFoldersAndFilesApart) {
    const std::vector<std::string> patterns = {"*.tmp",       "node_modules/", "docs/drafts/",
                                               "build/*.log", "./cache/",      "Thumbs.db"};
    const ExclusionRules rules(patterns, POSIX);
    expect_matches(rules,
                   {
                       {"a.tmp", false, true},
                       {"deep/down/b.tmp", false, true},
                       {"a.tmp", true, false},  // a name without "/" is a file's
                       {"a.tmpx", false, false},
                       {"A.TMP", false, false},  // case counts off Windows
                       {"node_modules", true, true},
                       {"web/app/node_modules", true, true},
                       {"node_modules", false, false},  // a file of that name stays
                       {"docs/drafts", true, true},
                       {"old/docs/drafts", true, false},  // a path matches from the top only
                       {"docs/drafts", false, false},
                       {"docs", true, false},
                       {"build/x.log", false, true},
                       {"build/sub/x.log", false, false},  // "*" stays within one segment
                       {"cache", true, true},
                       {"sub/cache", true, false},
                       {"Thumbs.db", false, true},
                       {"photos/Thumbs.db", false, true},
                   },
                   "posix");
}

TEST(ExclusionRules, WindowsSyntaxIgnoresCaseAndTakesBothSeparators) {
    const std::vector<std::string> patterns = {"*.TMP", "Node_Modules/", "Docs\\Drafts/",
                                               "build/*.log",
                                               "stra\xc3\x9f"
                                               "e.txt"};
    const ExclusionRules rules(patterns, WIN);
    expect_matches(rules,
                   {
                       {"a.tmp", false, true},
                       {"Deep\\Down\\B.Tmp", false, true},
                       {"web\\NODE_MODULES", true, true},
                       {"docs\\drafts", true, true},
                       {"DOCS/DRAFTS", true, true},
                       {"old\\docs\\drafts", true, false},
                       {"BUILD\\X.LOG", false, true},
                       {"build\\sub\\x.log", false, false},
                       {"STRASSE.TXT", false, true},  // full case folding: ß and SS alike
                   },
                   "windows");
}

TEST(ExclusionRules, ItemsAreMatchedByTheirOwnNameOnly) {
    const ExclusionRules rules({"*.iso", "node_modules/", "docs/drafts/"}, POSIX);
    EXPECT_TRUE(rules.excludes_item("disk.iso", false));
    EXPECT_FALSE(rules.excludes_item("disk.iso", true));
    EXPECT_TRUE(rules.excludes_item("node_modules", true));
    EXPECT_FALSE(rules.excludes_item("drafts", true));  // a path pattern never names an item
    EXPECT_TRUE(ExclusionRules().empty());
    EXPECT_FALSE(ExclusionRules().excludes_file("a.iso"));
    // Unusable patterns are left out rather than matching something unforeseen.
    EXPECT_TRUE(ExclusionRules({"../x", "", "/abs"}, POSIX).empty());
}

}  // namespace
}  // namespace vexmoor
