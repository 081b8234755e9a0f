// Query strings as HTML forms encode them: "+" for a space, %XX for everything not unreserved.
#include "engine/form_encoding.h"

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

// Compares form_encode_component and form_encode with literal results, first for single texts and
// then for whole field lists. The component cases cover reserved characters, multi-byte UTF-8,
// invalid bytes and an embedded NUL.
TEST(FormEncoding, EncodesComponentsByFormRules) {
    struct Case {
        std::string text;
        const char* expected;
    };
    // The byte 0xFF is never valid UTF-8 and comes out as the replacement character U+FFFD,
    // %EF%BF%BD. Explicit lengths keep the NUL inside its string.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"PC Backup", "PC+Backup"},
        {"Backups/PC Backup", "Backups%2FPC+Backup"},
        {"a+b&c=d?e#f%g", "a%2Bb%26c%3Dd%3Fe%23f%25g"},
        {"back\\slash", "back%5Cslash"},
        {"tab\there", "tab%09here"},
        {"Grüße", "Gr%C3%BC%C3%9Fe"},
        {"\xE2\x82\xAC", "%E2%82%AC"},
        {std::string("bad\xFF", 4), "bad%EF%BF%BD"},
        {std::string("nul\0x", 5), "nul%00x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_encode_component(c.text), c.expected) << c.text;
    }
}

TEST(FormEncoding, KeepsFieldOrder) {
    // The names are deliberately not alphabetical, so sorting would show, and an empty value still
    // keeps its "=".
    const FormFields fields = {{"path", "Backups/PC Backup"},
                               {"scope", "home"},
                               {"rel_path", "Docs/a b.txt"},
                               {"offset", "0"},
                               {"empty", ""}};
    EXPECT_EQ(form_encode(fields),
              "path=Backups%2FPC+Backup&scope=home&rel_path=Docs%2Fa+b.txt&offset=0&empty=");
    EXPECT_EQ(form_encode({}), "");
}

}  // namespace
}  // namespace vexmoor
