// Tables of the update rules: versions, download URLs, manifests, share pages and outcomes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/url_rules.h"
#include "update/share_page.h"
#include "update/update_manifest.h"
#include "update/update_outcome.h"
#include "update/version_rules.h"

namespace vexmoor {
namespace {

// The port and the path are part of the test: links built from this address must keep ":8443", and
// relative links resolve against "/s/Tok3n".
constexpr const char* SHARE = "https://files.example:8443/s/Tok3n";

TEST(Versions, TupleAndNewer) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    // "1.1.34-beta2" reads as 1, 1, 34, 2 and so beats 1, 1, 34, 0. "1.1.4" loses to "1.1.34"
    // because 4 is less than 34, which a comparison as text would get wrong. "1.1.0340" is read as
    // 340, one more than 339.
    const std::vector<Case> cases = {
        {"1.1.34", "1.1.34", false},
        {"1.1.34.0", "1.1.34", false},
        {"1.1.35", "1.1.34", true},
        {"1.1.34-beta2", "1.1.34", true},  // digits of a suffix count
        {"1.2", "1.1.34", true},
        {"1.1.4", "1.1.34", false},
        {"", "1.1.34", false},
        {"v2", "1.1.34", true},
        {"1.2.3.4.5", "1.2.3.4", false},  // only four numbers count
        {"1.1.0340", "1.1.339", true},    // leading zeros do not make a number larger
        // Runs of digits far beyond 64 bits compare as numbers and never throw.
        {"1.1.99999999999999999999999999999999999", "1.1.34", true},
        {"1.1.100000000000000000000000000000000000", "1.1.99999999999999999999999999999999999",
         true},
        {"1.1.34", "1.1.99999999999999999999999999999999999", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer)
            << c.candidate << " vs " << c.current;
    }
    // The tuple behind the suffix case above: the 2 of "beta2" lands in the fourth place, and the
    // letters and the dash only separate numbers.
    const VersionTuple expected{VersionNumber("1"), VersionNumber("1"), VersionNumber("34"),
                                VersionNumber("2")};
    EXPECT_EQ(version_tuple("1.1.34-beta2"), expected);
    // One run of 5000 digits is kept as a single number in the first place, and the three places
    // without digits equal a default VersionNumber.
    EXPECT_EQ(version_tuple(std::string(5000, '9')),
              (VersionTuple{VersionNumber(std::string(5000, '9')), {}, {}, {}}));
}

// A plain file name is looked up beside the manifest. For a share address that means rewriting the
// "path" query value, and for other addresses it is ordinary resolution of a relative URL.
TEST(DownloadUrl, ResolvesAgainstTheSource) {
    struct Case {
        std::string source;
        std::string value;
        std::string expected;
    };
    const std::string s = SHARE;
    // For a share, the source's path is decoded, its last part dropped, the new name appended and
    // the result encoded again: "updates%2Flatest.json" with "a b+c.zip" becomes
    // "updates%2Fa%20b%2Bc.zip". The folder is cut at the last forward slash before backslashes
    // become slashes, so "a\b/latest.json" leaves "a/b" while "a\latest.json" leaves no folder.
    // Values starting with "/", "?" or "#" resolve as URL references, and blanks around a value
    // are dropped. The scheme is not judged at this step; the manifest table below covers that.
    const std::vector<Case> cases = {
        {s, "Vexmoor-Drive-1.2.0-x64.zip", s + "/download?path=Vexmoor-Drive-1.2.0-x64.zip"},
        {s + "/download?path=updates/latest.json", "Vexmoor-Drive-1.2.0-x64.zip",
         s + "/download?path=updates%2FVexmoor-Drive-1.2.0-x64.zip"},
        {s + "/download?path=updates%2Flatest.json", "a b+c.zip",
         s + "/download?path=updates%2Fa%20b%2Bc.zip"},
        {s + "/download?path=a+b%2Fc%2Flatest.json", "x.zip",
         s + "/download?path=a%20b%2Fc%2Fx.zip"},  // "+" in the query is a blank
        {s + "/download?path=%2Flatest.json", "x.zip", s + "/download?path=%2F%2Fx.zip"},
        {s + "?path=/latest.json", " x y.zip ", s + "/download?path=%2F%2Fx%20y.zip"},
        {s + "/download?path=a\\b/latest.json", "x.zip", s + "/download?path=a%2Fb%2Fx.zip"},
        {s + "/download?path=a\\latest.json", "x.zip", s + "/download?path=x.zip"},
        {s + "/download?path=a//./b/latest.json", "x.zip", s + "/download?path=a%2Fb%2Fx.zip"},
        {s, "https://cdn.example/builds/x.zip", "https://cdn.example/builds/x.zip"},
        {s + "/download?path=u/latest.json", "/x", "https://files.example:8443/x"},
        {s + "/download?path=u/latest.json", "?q", s + "/download?q"},
        {s + "/download?path=u/latest.json", "#f", s + "/download?path=u/latest.json#f"},
        {s, "  ", s},
        {"https://h.example/builds/latest.json", "x.zip", "https://h.example/builds/x.zip"},
        {"https://h.example/builds/latest.json", "../x.zip", "https://h.example/x.zip"},
        {"https://h.example/a/b", "//other.example/y", "https://other.example/y"},
        {"https://h.example/a/b", "file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_update_download_url(c.source, c.value), c.expected)
            << c.source << " + " << c.value;
    }
}

// A manifest either yields one complete UpdateInfo or nothing at all. Unusable text, such as HTML
// or a JSON array, gives std::nullopt and not an exception.
TEST(Manifest, DescribesOneBuild) {
    const std::string s = SHARE;
    // An empty expected value means that the manifest offers no build.
    struct Case {
        const char* name;
        std::string text;
        std::optional<UpdateInfo> expected;
    };
    // The zip is taken before the installer unless "primary", or "preferred" when "primary" is
    // falsy, names the installer. Letter case is ignored there but blanks are not, so " installer"
    // has no effect. A missing file name is taken from the end of the URL's path: "b/v.zip" gives
    // "v.zip". When the URL has no such part, the name is built from the version. Values like 0,
    // false, null, "" and [] count as missing, so a later key can supply the value.
    const std::vector<Case> cases = {
        {"installer only", R"({"version": "1.2.0", "installer": "Setup-1.2.0.exe"})",
         UpdateInfo{"1.2.0", "Setup-1.2.0.exe", s + "/download?path=Setup-1.2.0.exe", s}},
        {"both, zip first", R"({"version": "1.2.0", "installer": "i.exe", "zip": "z.zip"})",
         UpdateInfo{"1.2.0", "z.zip", s + "/download?path=z.zip", s}},
        {"primary Installer",
         R"({"version": "1.2.0", "primary": "Installer", "installer": "i.exe", "zip": "z.zip"})",
         UpdateInfo{"1.2.0", "i.exe", s + "/download?path=i.exe", s}},
        {"primary is not trimmed",
         R"({"version": "1.2.0", "primary": " installer", "installer": "i.exe", "zip": "z.zip"})",
         UpdateInfo{"1.2.0", "z.zip", s + "/download?path=z.zip", s}},
        {"preferred when primary is falsy",
         R"({"version": "1.2.0", "primary": "", "preferred": "installer", "installer_file": "i.exe",
             "zip_file": "z.zip"})",
         UpdateInfo{"1.2.0", "i.exe", s + "/download?path=i.exe", s}},
        {"url without name",
         R"({"version": "1.2.0", "zip_url": "https://cdn.example/b/Vexmoor-Drive-1.2.0-x64.zip"})",
         UpdateInfo{"1.2.0", "Vexmoor-Drive-1.2.0-x64.zip",
                    "https://cdn.example/b/Vexmoor-Drive-1.2.0-x64.zip", s}},
        {"share-relative url without name", R"({"version": "1.2.0", "zip_url": "b/v.zip"})",
         UpdateInfo{"1.2.0", "v.zip", s + "/download?path=b%2Fv.zip", s}},
        {"url and filename",
         R"({"version": "1.2.0", "url": "https://cdn.example/get?id=7", "filename": "Drive.zip"})",
         UpdateInfo{"1.2.0", "Drive.zip", "https://cdn.example/get?id=7", s}},
        {"generic without path", R"({"version": "1.2.0", "download_url": "https://cdn.example"})",
         UpdateInfo{"1.2.0", "Vexmoor-Drive-1.2.0-x64.zip", "https://cdn.example", s}},
        {"falsy values are absent",
         R"({"version": "1.2.0", "zip": 0, "zip_file": false, "installer": null,
             "installer_file": "", "url": "https://cdn.example/x.zip", "filename": []})",
         UpdateInfo{"1.2.0", "x.zip", "https://cdn.example/x.zip", s}},
        {"numeric version", R"({"version": 2, "zip": "z.zip"})",
         UpdateInfo{"2", "z.zip", s + "/download?path=z.zip", s}},
        {"byte-order mark and blank lines",
         "\xEF\xBB\xBF\r\n\t \n{\"version\": \" 1.3 \", \"zip\": \"z.zip\"}",
         UpdateInfo{"1.3", "z.zip", s + "/download?path=z.zip", s}},
        {"no version", R"({"zip": "z.zip"})", std::nullopt},
        {"blank version", R"({"version": "  ", "zip": "z.zip"})", std::nullopt},
        {"nothing described", R"({"version": "1.2.0"})", std::nullopt},
        {"not an object", R"(["1.2.0"])", std::nullopt},
        {"not JSON", "<html>", std::nullopt},
        // Only https builds are offered; another address counts as not described.
        {"file url", R"({"version": "1.2.0", "url": "file:///C:/Windows/System32/calc.exe"})",
         std::nullopt},
        {"http url falls back to the next choice",
         R"({"version": "1.2.0", "zip_url": "http://cdn.example/z.zip", "installer": "i.exe"})",
         UpdateInfo{"1.2.0", "i.exe", s + "/download?path=i.exe", s}},
    };
    // The share address is both the base for relative names and the source_url expected in each
    // result.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_update_manifest(c.text, s), c.expected) << c.name;
    }
    // The installer fallback name ends in ".installer", as published manifests expect.
    const auto info = manifest_to_update_info(
        nlohmann::json{{"version", "1.4"}, {"installer_url", "https://cdn.example/"}}, s);
    // The URL ends in "/", so it offers no file name and the fallback name is used. The assertion
    // stops the test before an empty optional is read.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->filename, "Vexmoor-Drive-1.4-x64.installer");
}

// A share page as the storage service writes it: each file with its Download link.
std::string share_page(const std::vector<std::string>& files, const std::string& filler = "") {
    // The filler goes between a file's name and its link, which lets a test set how far apart the
    // two are.
    std::string page = "<html><body><h1>Shared folder</h1><ul>\n";
    for (const std::string& file : files) {
        // The link is relative to the host and holds "&amp;" as HTML requires, so a correct result
        // needs both the entity decoded and the host put in front.
        page += "<li><span class=\"name\">" + file + "</span>" + filler +
                " <a href=\"/s/Tok3n/download?path=" + file + "&amp;x=1\">Download</a></li>\n";
    }
    return page + "</ul></body></html>\n";
}

// The version is read from the file names on the page, and the address from a Download link that
// follows the name. Higher version comes first; the kind of file matters only between equal
// versions.
TEST(SharePage, NewestBuildWithItsLink) {
    const std::string base = SHARE;
    const std::string host = "https://files.example:8443";

    // The exe is listed first, so the zip can't win merely by its place on the page.
    auto found = find_latest_drive_update(
        share_page({"Vexmoor-Drive-1.2.0-x64.exe", "Vexmoor-Drive-1.2.0-x64.zip"}), base);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename, "Vexmoor-Drive-1.2.0-x64.zip");  // the zip wins a tie
    EXPECT_EQ(found->download_url,
              host + "/s/Tok3n/download?path=Vexmoor-Drive-1.2.0-x64.zip&x=1");  // &amp; decoded
    EXPECT_EQ(found->source_url, base);

    // The zip preference does not reach across versions: 1.3 beats 1.2.0 at the second number,
    // though it exists only as an exe.
    found = find_latest_drive_update(
        share_page({"Vexmoor-Drive-1.2.0-x64.exe", "Vexmoor-Drive-1.2.0-x64.zip",
                    "Vexmoor-Drive-1.3-x64.exe"}),
        base);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "1.3");
    EXPECT_EQ(found->filename, "Vexmoor-Drive-1.3-x64.exe");

    // Letter case of the name and of the link is ignored.
    found = find_latest_drive_update(
        "vexmoor-drive-2.0.1-X64.ZIP <A HREF=\"https://cdn.example/z\" class=x>\n Download </A>",
        base);
    // The link's text has a line break and blanks around "Download", and the tag has a further
    // attribute after the href; neither prevents a match.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "2.0.1");
    EXPECT_EQ(found->download_url, "https://cdn.example/z");

    // A Download link beyond 1800 characters of the name does not count, nor does a name with
    // one number or five, nor a link to anywhere but https.
    EXPECT_FALSE(find_latest_drive_update(
        share_page({"Vexmoor-Drive-1.2.0-x64.zip"}, std::string(1800, ' ')), base));
    // With 1600 blanks the link and the markup before it still fit within the limit. Together with
    // the 1800 case this brackets the limit without depending on the exact length of the markup.
    EXPECT_TRUE(find_latest_drive_update(
        share_page({"Vexmoor-Drive-1.2.0-x64.zip"}, std::string(1600, ' ')), base));
    // Two to four numbers make a version in a file name: 1.3 and 1.2.0 are accepted above, while 1
    // and 1.2.3.4.5 are passed over.
    EXPECT_FALSE(find_latest_drive_update(share_page({"Vexmoor-Drive-1-x64.zip"}), base));
    EXPECT_FALSE(find_latest_drive_update(share_page({"Vexmoor-Drive-1.2.3.4.5-x64.zip"}), base));
    EXPECT_FALSE(find_latest_drive_update(
        "Vexmoor-Drive-1.2-x64.zip <a href=\"file:///C:/x.zip\">Download</a>", base));
    // An empty page is a normal "nothing found", not an error.
    EXPECT_FALSE(find_latest_drive_update("", base));
}

// The search has two stages: first a Download link after the manifest's name, then another link
// whose href names the manifest. Relative results replace the last part of the base path, so
// "files/latest.json" against "/s/Tok3n" becomes "/s/files/latest.json".
TEST(SharePage, ManifestLink) {
    const std::string base = SHARE;
    EXPECT_EQ(find_drive_update_manifest_url(share_page({"Vexmoor-Drive-latest.json"}), base),
              "https://files.example:8443/s/Tok3n/download?path=Vexmoor-Drive-latest.json&x=1");
    // Without a Download link, an href that names the manifest.
    EXPECT_EQ(
        find_drive_update_manifest_url(
            "<a href=\"/other\">x</a> latest.json <a HREF=\"files/latest.json\">get</a>", base),
        "https://files.example:8443/s/files/latest.json");
    // The href may go on after the manifest's name; "latest.json.txt" is accepted as well.
    EXPECT_TRUE(
        find_drive_update_manifest_url("latest.json <a href=\"latest.json.txt\">x</a>", base));
    // A page without the manifest's name gives an empty result, which leaves the caller free to
    // look for builds on the page itself.
    EXPECT_FALSE(find_drive_update_manifest_url("<p>no manifest here</p>", base));
    EXPECT_FALSE(find_drive_update_manifest_url(
        "latest.json <a href=\"http://plain.example/latest.json\">Download</a>", base));
    // A Download link that is not https counts as absent: the window's other links still count.
    EXPECT_EQ(find_drive_update_manifest_url(
                  "Vexmoor-Drive-latest.json <a href=\"http://plain.example/get\">Download</a>"
                  " <a href=\"https://mirror.example/Vexmoor-Drive-latest.json\">mirror</a>",
                  base),
              "https://mirror.example/Vexmoor-Drive-latest.json");
}

// Named, decimal and hexadecimal references are decoded: 62 is ">" and hexadecimal 41 is "A". An
// unknown name and a lone "&" at the end stay as they are, so no text is lost.
TEST(HtmlReferences, Decoded) {
    EXPECT_EQ(decode_html_references("a&amp;b&lt;&#62;&#x41;&quot;&unknown;&"),
              "a&b<>A\"&unknown;&");
    // Zero and numbers above 10FFFF are not usable characters. Each becomes U+FFFD, the
    // replacement character, which is the three bytes EF BF BD in UTF-8.
    EXPECT_EQ(decode_html_references("&#0;&#x110000;"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The status line is set for each outcome, while the box depends on who started the check. An
// automatic check stays quiet except for the first question about a newer version.
TEST(UpdateOutcome, StatusBoxAndQuestion) {
    // Both are measured against the running version 1.1.34 passed in below: one is newer, the
    // other equal.
    const UpdateInfo newer{"1.2.0", "Vexmoor-Drive-1.2.0-x64.zip", "https://h.example/d", "s"};
    const UpdateInfo same{"1.1.34", "f", "https://h.example/d", "s"};
    // show_current is true when the user asked for the check, and notice_shown is true when the
    // question about an update was already put.
    struct Case {
        const char* name;
        std::optional<UpdateInfo> info;
        bool show_current;
        std::optional<std::string> error;
        bool notice_shown;
        std::string status;
        UpdateBox box;
    };
    // The two "newer again" rows differ only in show_current: an automatic check does not repeat
    // the question, but a user who asks gets it again. An error decides the outcome before the
    // missing info does, so a failure is not reported as "No update file found."
    const std::vector<Case> cases = {
        {"failure, asked", std::nullopt, true, "HTTP 500", false, "Update check failed.",
         UpdateBox::error},
        {"failure, automatic", std::nullopt, false, "x", false, "Update check failed.",
         UpdateBox::none},
        {"nothing found, asked", std::nullopt, true, std::nullopt, false, "No update file found.",
         UpdateBox::information},
        {"up to date, automatic", same, false, std::nullopt, false, "Vexmoor Drive is up to date.",
         UpdateBox::none},
        {"newer, automatic", newer, false, std::nullopt, false, "Update available: 1.2.0",
         UpdateBox::question},
        {"newer again, automatic", newer, false, std::nullopt, true, "Update available: 1.2.0",
         UpdateBox::none},
        {"newer again, asked", newer, true, std::nullopt, true, "Update available: 1.2.0",
         UpdateBox::question},
    };
    for (const Case& c : cases) {
        // The running version is passed explicitly, so the table does not change with the version
        // being built.
        const UpdateOutcome outcome =
            update_check_outcome(c.info, c.show_current, c.error, c.notice_shown, "1.1.34");
        EXPECT_EQ(outcome.status, c.status) << c.name;
        EXPECT_EQ(outcome.box, c.box) << c.name;
    }
    // The texts are compared in full because the user reads them as they stand. The question names
    // the file, while the address to open travels separately in download_url.
    const UpdateOutcome asked = update_check_outcome(newer, true, std::nullopt, false, "1.1.34");
    EXPECT_EQ(asked.box_text,
              "A newer Vexmoor Drive version is available.\n\nCurrent version: 1.1.34\nLatest "
              "version: 1.2.0\n\nDownload: Vexmoor-Drive-1.2.0-x64.zip\n\nOpen the download page "
              "now?");
    EXPECT_EQ(asked.download_url, "https://h.example/d");
    EXPECT_EQ(update_check_outcome(same, true, std::nullopt, false, "1.1.34").box_text,
              "Vexmoor Drive is up to date.\n\nCurrent version: 1.1.34\nLatest version: 1.1.34");
    // The running version is left to the default argument here, which works because the failure
    // text does not mention it.
    EXPECT_EQ(update_check_outcome(std::nullopt, true, std::string("HTTP 404"), false).box_text,
              "Could not check for updates:\nHTTP 404");
}

}  // namespace
}  // namespace vexmoor
