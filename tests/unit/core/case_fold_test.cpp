// Tests of Unicode case folding: full folding, and any byte sequence accepted.
#include "core/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

TEST(CaseFold, FoldsFullyAsForCaselessMatching) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"ABC xyz 019", "abc xyz 019"},
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"ÄÖÜ", "äöü"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
        {"ς", "σ"},          // final sigma folds like sigma
        {"ﬁle", "file"},     // ligature unfolds
        {"İ", "i\xCC\x87"},  // dotted capital I: i + combining dot above
        {"K", "k"},          // Kelvin sign
        {"ᾈ", "ἀι"},         // capital alpha with psili and prosgegrammeni
        {"C:\\Users\\ANN", "c:\\users\\ann"},
        {"漢字", "漢字"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(case_fold(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(case_fold("Straße"), case_fold("STRASSE"));
}

TEST(CaseFold, AcceptsInvalidUtf8) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"\xFF"
         "ABC",
         "\xFF"
         "abc"},
        {"AB\xC3", "ab\xC3"},                        // cut-off sequence at the end
        {"\xC3(Ä", "\xC3(ä"},                        // lead byte without its continuation
        {"\xED\xA0\x80X", "\xED\xA0\x80x"},          // encoded surrogate
        {"\xC0\xAFZ", "\xC0\xAFz"},                  // overlong "/"
        {"\xF4\x90\x80\x80Q", "\xF4\x90\x80\x80q"},  // above U+10FFFF
        {std::string("A\0B", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(case_fold(c.input), c.expected) << c.input;
    }
}

}  // namespace
}  // namespace vexmoor
