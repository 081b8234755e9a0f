// The PROPFIND answer reader: namespaces by URI, refusals of unsafe XML, hrefs made into names.
#include "restore/multistatus_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace vexmoor {
namespace {

// Feeds hand-built XML answers to the reader and checks the responses, the listing or the error
// that comes out. The helpers response and multistatus write the text, and both need the same
// prefix, since one uses it and the other declares it. read_multistatus turns the text into
// responses, and listing_from_multistatus then picks the children of one folder and sets unusable
// hrefs aside as refused. The date parser is tested on its own at the end.
std::string response(const std::string& href, bool collection, const std::string& length = "",
                     const std::string& prefix = "D") {
    const std::string p = prefix + ":";
    // An empty length leaves the getcontentlength element out altogether, which is how a file
    // without a size is made. A length of 12 also gives the etag "e-12", quotes included.
    return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p + "propstat><" +
           p + "prop><" + p + "resourcetype>" + (collection ? "<" + p + "collection/>" : "") +
           "</" + p + "resourcetype>" +
           (length.empty()
                ? ""
                : "<" + p + "getcontentlength>" + length + "</" + p + "getcontentlength>") +
           "<" + p + "getetag>\"e-" + length + "\"</" + p + "getetag><" + p +
           "getlastmodified>Sat, 09 Mar 2024 14:30:05 GMT</" + p + "getlastmodified></" + p +
           "prop><" + p + "status>HTTP/1.1 200 OK</" + p + "status></" + p + "propstat></" + p +
           "response>";
}

// The prefix and the URI are separate, so a test can bind an odd prefix to DAV: or the usual D to
// a foreign namespace.
std::string multistatus(const std::string& body, const std::string& prefix = "D",
                        const std::string& uri = "DAV:") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefix + ":multistatus xmlns:" + prefix +
           "=\"" + uri + "\">" + body + "</" + prefix + ":multistatus>";
}

TEST(ReadMultistatus, ReadsTheChildrenOfTheListedFolder) {
    const std::string xml = multistatus(
        response("/dav/Backups/PC/Docs/", true) + response("/dav/Backups/PC/Docs/Tax/", true) +
        response("https://storage.example/dav/Backups/PC/Docs/a%20b.txt", false, "12") +
        response("/dav/Backups/PC/Docs/%2e%2e", false, "1") +
        response("/dav/Backups/PC/Other/x.txt", false, "3") +
        response("/dav/Backups/PC/Docs/Tax/deep.txt", false, "3") +
        response("/elsewhere/x", false, "3") + response("/dav/Backups/PC/Docs/bad%zz", false, "3") +
        response("/dav/Backups/PC/Docs/nolength.txt", false));
    // The href of "a b.txt" carries a scheme and a host, and must still count as a child of the
    // listed folder.
    const RemoteListing listing =
        listing_from_multistatus(read_multistatus(xml), "/dav/", "Backups/PC/Docs");
    ASSERT_EQ(listing.entries.size(), 3U);
    EXPECT_EQ(listing.entries[0].name, "Tax");
    EXPECT_TRUE(listing.entries[0].folder);
    EXPECT_EQ(listing.entries[1].name, "a b.txt");
    EXPECT_EQ(listing.entries[1].size, 12);
    EXPECT_EQ(listing.entries[1].etag, "\"e-12\"");
    EXPECT_EQ(listing.entries[1].modified_unix_seconds, 1709994605);
    // The decoded ".." is a name like any other here; the name rules refuse it later.
    EXPECT_EQ(listing.entries[2].name, "..");
    // Refused are Other/x.txt, Tax/deep.txt, /elsewhere/x, bad%zz and nolength.txt. With the three
    // entries that makes eight of the nine responses. The ninth is the listed folder itself, which
    // belongs in neither list.
    EXPECT_EQ(listing.refused.size(), 5U);
}

TEST(ReadMultistatus, MatchesTheNamespaceByItsUriNeverByItsPrefix) {
    const std::string other_prefix =
        multistatus(response("/dav/F/x", false, "5", "lp1"), "lp1", "DAV:");
    EXPECT_EQ(read_multistatus(other_prefix).size(), 1U);
    // "D:" bound to another namespace is not DAV:.
    EXPECT_THROW(read_multistatus(multistatus(response("/dav/F/x", false, "5"), "D", "urn:x")),
                 MultistatusError);
    // A DAV: response inside a foreign element at the top is not read.
    const std::string nested =
        multistatus("<x:wrap xmlns:x=\"urn:x\">" + response("/dav/F/y", false, "1") + "</x:wrap>");
    // The top element is a proper multistatus, so this gives an empty result and not an error.
    EXPECT_TRUE(read_multistatus(nested).empty());
}

TEST(ReadMultistatus, RefusesUnsafeOrBrokenAnswers) {
    // &b; would grow to ten times ten characters. That is just 100, so the expected refusal
    // doesn't hang on a large expansion.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><D:multistatus xmlns:D=\"DAV:\">&b;</D:multistatus>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"file:///etc/passwd\"><D:multistatus "
        "xmlns:D=\"DAV:\"/>";
    // No DTD declares this entity, so the text isn't well-formed XML.
    const std::string undefined_entity =
        "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&secret;</D:href></D:response>"
        "</D:multistatus>";
    // This one is well-formed, but its top element isn't a DAV: multistatus. An error page must
    // not pass for an empty folder.
    const std::string html = "<html><body>Service unavailable</body></html>";
    std::string huge = multistatus("");
    huge.insert(huge.size() - 20, MAX_MULTISTATUS_BYTES, ' ');
    for (const std::string& bad :
         {bomb, external, undefined_entity, html, std::string("not xml"), std::string(""), huge}) {
        EXPECT_THROW(read_multistatus(bad), MultistatusError) << bad.substr(0, 60);
    }
    // The five predefined entities and character references are fine.
    const auto ok =
        read_multistatus(multistatus(response("/dav/F/a&amp;b&#x20;&lt;c", false, "1")));
    ASSERT_EQ(ok.size(), 1U);
    EXPECT_EQ(ok[0].href, "/dav/F/a&b <c");
}

TEST(ParseHttpDate, ReadsRfc1123AndRefusesTheRest) {
    EXPECT_EQ(parse_http_date("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    // 18321 days and 12 hours after the start of 1970: 18321 * 86400 + 43200.
    EXPECT_EQ(parse_http_date("Sat, 29 Feb 2020 12:00:00 GMT"), 1582977600);
    // No text, no date, a day that February lacks, a zone other than GMT, and a missing weekday.
    for (const char* bad : {"", "yesterday", "Sat, 30 Feb 2020 12:00:00 GMT",
                            "Sat, 29 Feb 2020 12:00:00 CET", "29 Feb 2020 12:00:00 GMT"}) {
        EXPECT_FALSE(parse_http_date(bad)) << bad;
    }
}

}  // namespace
}  // namespace vexmoor
