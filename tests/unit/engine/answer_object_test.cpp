// Reading answer bodies: the answer object, the "set" rule and the error text.
#include "engine/answer_object.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

struct BodyCase {
    const char* name;
    std::string body;
    AnswerObject expected;
};

TEST(AnswerObject, TurnsEveryBodyIntoAMap) {
    const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    // Three outcomes are possible. A JSON object is kept, valid JSON of another kind becomes an
    // empty object, and text that does not parse is stored under "error". An empty body belongs to
    // the last group, so its "error" member exists but holds an empty text.
    const BodyCase cases[] = {
        {"object", R"({"ok": true, "n": 2})", AnswerObject{{"ok", true}, {"n", 2}}},
        {"object with blanks around", " \n{\"skipped\": 1}\n ", AnswerObject{{"skipped", 1}}},
        {"list", "[1, 2]", AnswerObject::object()},
        {"number", "42", AnswerObject::object()},
        {"text", "\"hello\"", AnswerObject::object()},
        {"null", "null", AnswerObject::object()},
        {"html page", html, AnswerObject{{"error", html}}},
        {"plain text", "Service down", AnswerObject{{"error", "Service down"}}},
        {"truncated json", "{\"ok\": ", AnswerObject{{"error", "{\"ok\": "}}},
        {"empty body", "", AnswerObject{{"error", ""}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_answer_object(c.body), c.expected) << c.name;
    }
}

TEST(AnswerObject, KeepsMemberOrderOfTheService) {
    // The names are deliberately out of alphabetical order: a map that sorts its keys would print
    // a, m, z.
    const AnswerObject answer = parse_answer_object(R"({"z": 1, "a": 2, "m": 3})");
    EXPECT_EQ(answer.dump(), R"({"z":1,"a":2,"m":3})");
}

TEST(AnswerObject, NonJsonErrorHoldsTheFirst500CodePoints) {
    // Each "é" is two bytes; the cut counts characters, not bytes.
    std::string body;
    // 600 characters make 1200 bytes. Keeping 500 characters leaves 1000 bytes, whereas a cut at
    // 500 bytes would keep only 250 of them.
    for (int i = 0; i < 600; ++i) {
        body += "\xC3\xA9";
    }
    const AnswerObject answer = parse_answer_object(body);
    const auto text = answer.at("error").get<std::string>();
    EXPECT_EQ(text.size(), 1000u);
    EXPECT_EQ(text, body.substr(0, 1000));

    // The edge of the limit: 500 characters pass unchanged, and the 501st is dropped without any
    // mark that the text was cut.
    const std::string exactly(500, 'x');
    EXPECT_EQ(parse_answer_object(exactly).at("error"), exactly);
    EXPECT_EQ(parse_answer_object(exactly + "y").at("error"), exactly);
}

TEST(AnswerObject, InvalidUtf8BecomesReplacementCharacters) {
    const AnswerObject answer = parse_answer_object(std::string("bad \xFF\xFE end"));
    // Each bad byte gets a replacement character of its own, so two bad bytes give two of them,
    // and the valid text on both sides is kept.
    EXPECT_EQ(answer.at("error"), "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
    // The map must stay printable as JSON.
    EXPECT_NO_THROW((void)answer.dump());

    struct Utf8Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // The limit counts code points, so a limit of 1 keeps all three bytes of the euro sign. Bad
    // input is replaced byte by byte: the cut sequence gives two replacement characters and the
    // three-byte surrogate gives three. Overlong forms and surrogates count as invalid even though
    // their bit patterns look well formed.
    const Utf8Case cases[] = {
        {"abc", 2, "ab"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},  // whole three-byte sequence kept
        {"\xE2\x82", 5, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // cut sequence
        {"\xC0\xAF", 5, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong "/"
        {"\xED\xA0\x80", 5, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80!", 5, "\xF0\x9F\x98\x80!"},                // four-byte sequence
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_utf8_prefix(c.text, c.limit), c.expected);
    }
}

TEST(AnswerObject, MemberIsSetFollowsTheTruthRule) {
    // Emptiness and zero decide, not the meaning of the content: the text "0" is set because it is
    // not empty, and {"a": null} is set because it has a member.
    const AnswerObject answer = AnswerObject::parse(R"({
        "false": false, "null": null, "zero": 0, "zero_float": 0.0, "empty_text": "",
        "empty_list": [], "empty_object": {},
        "true": true, "one": 1, "negative": -1, "fraction": 0.5, "text": "0",
        "list": [0], "object": {"a": null}
    })");
    // A missing member gives the same answer as an unset one, so callers need no separate check
    // for its presence.
    for (const char* name : {"false", "null", "zero", "zero_float", "empty_text", "empty_list",
                             "empty_object", "missing"}) {
        EXPECT_FALSE(member_is_set(answer, name)) << name;
    }
    for (const char* name : {"true", "one", "negative", "fraction", "text", "list", "object"}) {
        EXPECT_TRUE(member_is_set(answer, name)) << name;
    }
    // On a list the answer is false without an exception, and "0" is not taken as an index.
    EXPECT_FALSE(member_is_set(AnswerObject::array({1}), "0"));
}

TEST(AnswerObject, ErrorTextPrefersTheServiceText) {
    struct ErrorCase {
        const char* body;
        const char* expected;
    };
    // The fallback is used when "error" is missing or not set in the sense of member_is_set. Text
    // is returned without quotes, while other values are returned as compact JSON, so {"code": 7}
    // becomes {"code":7}. The last row is not JSON: parse_answer_object has already put it under
    // "error", so it comes back unchanged.
    const ErrorCase cases[] = {
        {R"({"error": "Quota exceeded"})", "Quota exceeded"},
        {R"({"error": ""})", "fallback"},
        {R"({"error": null})", "fallback"},
        {R"({"error": false})", "fallback"},
        {R"({"message": "x"})", "fallback"},
        {R"({"error": {"code": 7}})", R"({"code":7})"},
        {R"({"error": 12})", "12"},
        {"Gateway Timeout", "Gateway Timeout"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answer_error_or(parse_answer_object(c.body), "fallback"), c.expected) << c.body;
    }
}

}  // namespace
}  // namespace vexmoor
