// Header lines as libcurl hands them over, read into the fields of the final answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/http_types.h"

namespace vexmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Lines are fed one by one to read_header_line, with the line ending put back, and the resulting
// response is inspected. The response starts with a leftover body, so a test can see that a new
// answer clears it. Each status line begins a fresh answer, so only the fields after the last one
// may remain.
HttpResponse read_lines(const std::vector<std::string>& lines) {
    HttpResponse response;
    response.body = "left over";
    for (const std::string& line : lines) {
        read_header_line(line + "\r\n", response);
    }
    return response;
}

TEST(HttpHeadersTest, FieldsOfTheFinalAnswerKeepEveryValueAndIgnoreNameCase) {
    const HttpResponse response = read_lines({
        "HTTP/1.1 100 Continue",
        "X-Interim: gone",
        "",
        "HTTP/1.1 200  Fine  Thanks ",
        "Set-Cookie: a=1; Path=/",
        "set-cookie: b=2",
        "Allow: OPTIONS, GET",
        "ALLOW:PROPFIND\t",
        "X-Folded: one",
        " \t two",
        "X-Empty:",
        "no colon here",
        "Spaced : refused",
        ": nameless",
        "",
    });
    // Blanks around the reason are trimmed, but the two spaces inside it are kept.
    EXPECT_EQ(response.reason, "Fine  Thanks");
    EXPECT_EQ(response.body, "");
    EXPECT_FALSE(response.headers.contains("x-interim"));
    EXPECT_THAT(response.headers.values("SET-COOKIE"), ElementsAre("a=1; Path=/", "b=2"));
    EXPECT_EQ(response.headers.combined("allow"), "OPTIONS, GET, PROPFIND");
    // A line that starts with a blank continues the field before it; the blanks at the join shrink
    // to one space.
    EXPECT_THAT(response.headers.values("x-folded"), ElementsAre("one two"));
    EXPECT_TRUE(response.headers.contains("x-empty"));
    EXPECT_THAT(response.headers.values("X-Empty"), ElementsAre(""));
    EXPECT_FALSE(response.headers.contains("spaced"));
    EXPECT_EQ(response.headers.combined("DAV"), "");
    EXPECT_THAT(response.headers.values("DAV"), IsEmpty());
    // Two cookies, two Allow lines, X-Folded and X-Empty make six. Repeated names stay separate
    // fields, and the three malformed lines add none.
    EXPECT_EQ(response.headers.fields().size(), 6u);
}

TEST(HttpHeadersTest, StatusLinesWithoutReason) {
    struct Case {
        std::string line;
        std::string reason;
    };
    const Case cases[] = {
        {"HTTP/2 204", ""},
        {"HTTP/2 204 ", ""},
        {"HTTP/1.1 404 Not Found", "Not Found"},
        {"HTTP/1.0 503 Service\tUnavailable\t", "Service\tUnavailable"},
    };
    for (const Case& c : cases) {
        // A redirect comes first, so an empty reason in the result also proves that "Found" was
        // cleared, and empty fields prove that Location was dropped.
        const HttpResponse response =
            read_lines({"HTTP/1.1 302 Found", "Location: /x", "", c.line});
        EXPECT_EQ(response.reason, c.reason) << c.line;
        EXPECT_TRUE(response.headers.fields().empty()) << c.line;
    }
}

}  // namespace
}  // namespace vexmoor
