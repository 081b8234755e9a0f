// Tests of the one URL parser: the parts the mount URL, the drive's names and the update links
// are made from, and the percent-encoder of paths and form fields.
#include "core/url_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexmoor {
namespace {

TEST(UrlParts, SchemeHostPortAndSegments) {
    const struct {
        const char* url;
        const char* scheme;
        const char* host;
        const char* port;
        std::vector<std::string> segments;
    } cases[] = {
        {"https://Storage.Example:8443/dav/", "https", "storage.example", "8443", {"dav"}},
        {"HTTPS://ann:pw@host.example/a//b?x=1#f", "https", "host.example", "", {"a", "b"}},
        {"https://[::1]:9443/dav", "https", "::1", "9443", {"dav"}},
        {"https://[fe80::1]/", "https", "fe80::1", "", {}},
        {"http://host.example", "http", "host.example", "", {}},
        // No authority: no host, whatever looks like one.
        {"host.example:8443/dav", "host.example", "", "", {"8443", "dav"}},
        {"/dav/", "", "", "", {"dav"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_scheme(c.url), c.scheme) << c.url;
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
        EXPECT_EQ(url_port(c.url), c.port) << c.url;
        EXPECT_EQ(url_path_segments(c.url), c.segments) << c.url;
    }
}

TEST(PercentEncode, PathsAndFormFields) {
    EXPECT_EQ(percent_encode("Vexmoor Drive/1.2 ~x_y-z.zip"), "Vexmoor%20Drive%2F1.2%20~x_y-z.zip");
    EXPECT_EQ(percent_encode("a b&c=d", BlankAs::plus), "a+b%26c%3Dd");
    EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
}

}  // namespace
}  // namespace vexmoor
