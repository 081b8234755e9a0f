// Tables of the drive rules: subst transcripts, paths, mount-point names, letters, probe answers.
#include "drive/drive_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

// Covers the chain that recognises an old mapped drive. parse_subst_output turns the console
// transcript into letter and folder pairs, and normalized_windows_path brings folders to one
// spelling so that they can be compared.
TEST(Subst, TranscriptsAndPaths) {
    const SubstTable table = parse_subst_output(
        "Z:\\: => C:\\Users\\ann\\Vexmoor Drive\r\n"
        "k:\\: => c:/users/ANN/vexmoor drive/\r\n"
        "\r\n"
        " => C:\\nothing\r\n"
        "M:\\: => D:\\Data => odd\r\n"
        "garbage line\r\n");
    // Letters come out in upper case while folders keep the spelling of the transcript. The split
    // is at the first " => ", so M keeps "D:\Data => odd". The blank line, the line without a
    // letter and the line without an arrow are dropped without an error.
    EXPECT_EQ(table, (SubstTable{{"Z", "C:\\Users\\ann\\Vexmoor Drive"},
                                 {"K", "c:/users/ANN/vexmoor drive/"},
                                 {"M", "D:\\Data => odd"}}));
    EXPECT_TRUE(parse_subst_output("").empty());

    // The legacy folder is absolute, so the working folder has no influence here. The result
    // equals what the first case below gives for the folder of K, which is how differing case,
    // slashes and a trailing separator still count as the same folder.
    const std::string legacy =
        normalized_windows_path(legacy_drive_folder("C:\\Users\\Ann"), "C:\\Windows\\System32");
    EXPECT_EQ(legacy, "c:\\users\\ann\\vexmoor drive");
    struct Case {
        const char* path;
        const char* working;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"c:/users/ANN/vexmoor drive/", "D:\\", "c:\\users\\ann\\vexmoor drive"},
        {"C:\\Users\\ann\\x\\..\\.\\Vexmoor Drive", "D:\\", "c:\\users\\ann\\vexmoor drive"},
        {"Vexmoor Drive", "C:\\Users\\Ann", "c:\\users\\ann\\vexmoor drive"},
        {"\\Users\\ann", "E:\\work", "e:\\users\\ann"},
        {"C:\\..\\..\\x", "D:\\", "c:\\x"},
        {"\\\\nas\\share\\..\\..\\a", "C:\\", "\\\\nas\\share\\a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalized_windows_path(c.path, c.working), c.expected) << c.path;
    }
}

TEST(MountPointNames, FromTheMountUrl) {
    struct Case {
        const char* url;
        std::vector<std::string> names;
    };
    // A usable URL gives two names, without and with DavWWWRoot. The host is put in lower case,
    // https adds "@SSL", and the port and the user part are left out, so 8443 does not show up.
    // Runs of slashes count as one separator: "/a//b/" becomes "#a#b". Without a host the list is
    // empty.
    const std::vector<Case> cases = {
        {"https://storage.vexmoor.example/dav/",
         {"##storage.vexmoor.example@SSL#dav", "##storage.vexmoor.example@SSL#DavWWWRoot#dav"}},
        {"https://Storage.Vexmoor.EXAMPLE:8443/dav/",
         {"##storage.vexmoor.example@SSL#dav", "##storage.vexmoor.example@SSL#DavWWWRoot#dav"}},
        {"http://nas.local/a//b/", {"##nas.local#a#b", "##nas.local#DavWWWRoot#a#b"}},
        {"https://nas.local", {"##nas.local@SSL", "##nas.local@SSL#DavWWWRoot"}},
        {"HTTPS://user@nas.local/dav", {"##nas.local@SSL#dav", "##nas.local@SSL#DavWWWRoot#dav"}},
        {"https:///dav/", {}},
        {"not a url", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(webdav_mountpoint_registry_names(c.url), c.names) << c.url;
    }
    EXPECT_EQ(
        drive_icon_label_key("Z"),
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons\\Z\\DefaultLabel");
}

TEST(RemoteName, WebDavRedirectorForm) {
    // Unlike the mount-point names, the remote name keeps a port that is not the default: 8443
    // gives "@SSL@8443", while 443 with https is dropped. With no path the share is DavWWWRoot,
    // and a missing host gives an empty text.
    EXPECT_EQ(webdav_remote_name("https://storage.vexmoor.example/dav/"),
              "\\\\storage.vexmoor.example@SSL\\dav");
    EXPECT_EQ(webdav_remote_name("https://Host:8443/dav/"), "\\\\host@SSL@8443\\dav");
    EXPECT_EQ(webdav_remote_name("https://host:443/dav/"), "\\\\host@SSL\\dav");
    EXPECT_EQ(webdav_remote_name("http://host:8080/a/b"), "\\\\host@8080\\a\\b");
    EXPECT_EQ(webdav_remote_name("https://host"), "\\\\host@SSL\\DavWWWRoot");
    EXPECT_EQ(webdav_remote_name("https:///dav/"), "");
}

TEST(FreeLetters, SkipsTakenLetters) {
    // The inner lambda captures the set by value, so the returned check stays valid after the
    // parameter of the outer lambda is gone.
    const auto roots = [](std::set<std::string> existing) {
        return [existing](const std::string& letter) { return existing.count(letter) != 0; };
    };
    // C: and D: only: A first, then B, E, F ...; Y never; Z after X.
    std::vector<std::string> letters = free_drive_letters({}, {}, roots({"C", "D"}));
    // 26 letters less C, D and Y leave 23.
    ASSERT_EQ(letters.size(), 23u);
    EXPECT_EQ(std::vector<std::string>(letters.begin(), letters.begin() + 4),
              (std::vector<std::string>{"A", "B", "E", "F"}));
    EXPECT_EQ(letters[letters.size() - 2], "X");
    EXPECT_EQ(letters.back(), "Z");

    // A subst letter and an inventory letter are taken even without a root folder.
    letters = free_drive_letters({{"A", "C:\\x"}}, {{"B", "\\\\nas\\s"}}, roots({"C"}));
    // A, B and C are each taken through a different argument, so D comes first only if all three
    // sources are consulted.
    EXPECT_EQ(letters.front(), "D");

    // Everything taken but Y: nothing is free.
    std::set<std::string> all;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c != 'Y')
            all.insert(std::string(1, c));
    EXPECT_TRUE(free_drive_letters({}, {}, roots(all)).empty());
}

TEST(WebDavProbe, Classification) {
    struct Case {
        long status;
        const char* allow;
        const char* dav;
        WebDavSupport expected;
    };
    // Some statuses settle the answer before the headers count: 405 is not_supported even with a
    // DAV header, and 302 stays undecided with both headers. For 200, 204, 401 and 403 one sign is
    // enough, either a DAV value or PROPFIND in Allow in whatever case. A 200 with neither sign is
    // undecided, not a refusal.
    const std::vector<Case> cases = {
        {401, "", "1", WebDavSupport::supported},
        {200, "OPTIONS, propfind", "", WebDavSupport::supported},
        {204, "", "1, 2", WebDavSupport::supported},
        {403, "GET, PROPFIND", "", WebDavSupport::supported},
        {200, "GET, HEAD", "", WebDavSupport::undecided},
        {404, "", "", WebDavSupport::not_supported},
        {405, "", "1", WebDavSupport::not_supported},
        {501, "", "", WebDavSupport::not_supported},
        {302, "PROPFIND", "1", WebDavSupport::undecided},
        {500, "", "", WebDavSupport::undecided},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_webdav_probe(c.status, c.allow, c.dav), c.expected) << c.status;
    }
}

TEST(DriveLetter, OfText) {
    EXPECT_EQ(drive_letter_of("z"), "Z");
    EXPECT_EQ(drive_letter_of("Z:\\"), "Z");
    // A letter counts only when it stands alone or a colon follows it. Other text gives an empty
    // string instead of an error.
    EXPECT_EQ(drive_letter_of("ZZ"), "");
    EXPECT_EQ(drive_letter_of("1:"), "");
    EXPECT_EQ(drive_letter_of(""), "");
}

}  // namespace
}  // namespace vexmoor
