// The reference server's read-only WebDAV folder over real HTTPS: PROPFIND, GET and HEAD with
// ranges, Basic authentication, confinement to the account's space, refused writes, and the
// faults a client test can ask for on these paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"
#include "support/test_http.h"

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A linear congruential generator, so the same size and seed give the same bytes and a test can
// rebuild the expected content instead of keeping it. A shorter string from the same seed is a
// prefix of a longer one. With seed 3 the first step gives 3310558080, and its bits 16 to 23 make
// the first byte 83, an 'S'.
std::string pattern_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned value = seed;
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps without undefined behaviour, so a large product is harmless
        // here; a signed type would not allow that.
        value = value * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps (the lowest one just
        // alternates), so the byte is taken from higher up.
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

// Creates missing parent folders and replaces an existing file, which the entity tag test uses to
// change a file in place.
void write_file(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the bytes have left the
    // test's buffer before the next request can ask for them.
    std::ofstream(file, std::ios::binary) << bytes;
}

// 2024-03-09 14:30:05 UTC, a Saturday.
constexpr std::time_t KNOWN_TIME = 1709994605;
// The same instant as KNOWN_TIME in the HTTP date form. The two must change together, weekday
// included, because the tests set one and compare answers with the other.
constexpr const char* KNOWN_DATE = "Sat, 09 Mar 2024 14:30:05 GMT";

// A failed ASSERT leaves just this helper, not the test that called it, and the macro needs a void
// function.
void set_mtime(const fs::path& path, std::time_t seconds) {
    // The first entry is the access time, the second the modification time; both get whole seconds
    // because an HTTP date carries no fraction.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The text inside the first <D:{tag}>...</D:{tag}> of `xml`; "<empty>" for <D:{tag}/>; ""
// when absent.
std::string element(const std::string& xml, const std::string& tag) {
    // The self-closing form is looked for in the whole text before the open tag is, so pass the
    // text of one response. In a longer text an empty tag of a later response would win over a
    // filled one in front.
    if (xml.find("<D:" + tag + "/>") != std::string::npos)
        return "<empty>";
    const std::string open = "<D:" + tag + ">";
    const auto start = xml.find(open);
    if (start == std::string::npos)
        return "";
    const auto from = start + open.size();
    // The text comes back raw: nested tags and escapes such as &lt; stay as they are. If the
    // closing tag is absent the count is huge and substr cuts it to the rest of the text.
    return xml.substr(from, xml.find("</D:" + tag + ">", from) - from);
}

// One <D:response> of a multistatus answer, by property name, plus "href".
using Properties = std::map<std::string, std::string>;

// Keeps the order of the document, so callers that compare lists also check the order in which the
// server names the resources.
std::vector<Properties> responses(const std::string& xml) {
    std::vector<Properties> out;
    for (std::size_t at = 0; (at = xml.find("<D:response>", at)) != std::string::npos;) {
        const auto end = xml.find("</D:response>", at);
        // Each response is cut out before its properties are read; otherwise a property it lacks
        // would be picked up from the one after it.
        const std::string one = xml.substr(at, end - at);
        Properties properties;
        for (const char* name : {"href", "displayname", "getcontentlength", "getlastmodified",
                                 "getetag", "resourcetype", "status"}) {
            // A key is set even when the property is absent, with "" as its value, so at() on
            // these seven names does not throw.
            properties[name] = element(one, name);
        }
        out.push_back(std::move(properties));
        // The next search starts at the closing tag just found. If there was none, at becomes
        // npos, the next find fails and the loop ends.
        at = end;
    }
    return out;
}

std::vector<std::string> hrefs(const std::string& xml) {
    std::vector<std::string> out;
    for (const auto& response : responses(xml))
        out.push_back(response.at("href"));
    return out;
}

// The account's storage holds:
//   Docs ü/a b.txt ("hello"), Docs ü/sub/, Docs ü/<&>.txt, plain.txt (1000 bytes), empty.txt,
//   link -> plain.txt (not listed, not served), fifo (not listed)
class WebdavTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, so a test may change or add files without another
    // one seeing its objects. The body runs after the members are ready, so plain and the server's
    // root can be used here.
    WebdavTest() : http(server) {
        write_file(root() / "Docs ü" / "a b.txt", "hello");
        fs::create_directories(root() / "Docs ü" / "sub");
        write_file(root() / "Docs ü" / "<&>.txt", "odd");
        write_file(root() / "plain.txt", plain);
        write_file(root() / "empty.txt", "");
        fs::create_symlink(root() / "plain.txt", root() / "link");
        ::mkfifo((root() / "fifo").c_str(), 0600);
        // Must come after the file is written, since writing sets the modification time to now.
        set_mtime(root() / "plain.txt", KNOWN_TIME);
        // Requests through http carry these credentials from here on; the authentication test
        // clears them again.
        http.set_basic_auth(server.username(), server.password());
    }

    fs::path root() const { return server.user_root(); }

    // An empty depth leaves the header out altogether, which is a case of its own: the server then
    // has to assume infinity. A body is labelled as XML, and without one no content type is given.
    Reply propfind(const std::string& target, const std::string& depth,
                   const std::string& body = "") {
        std::vector<std::string> headers;
        if (!depth.empty())
            headers.push_back("Depth: " + depth);
        return http.request("PROPFIND", target, body, body.empty() ? "" : "application/xml",
                            headers);
    }

    // Each extra header is a whole line such as "Range: bytes=10-".
    Reply get(const std::string& target, const std::vector<std::string>& headers = {}) {
        return http.request("GET", target, "", "", headers);
    }

    // Declaration order matters for these three: members are built from top to bottom, and http is
    // constructed from server. They are destroyed in reverse, so the client goes before the server
    // it talks to.
    const std::string plain = pattern_bytes(1000, 3);
    StorageServer server;
    Http http;
};

// --- PROPFIND -------------------------------------------------------------------------------

TEST_F(WebdavTest, PropfindListsDepthZeroAndOneAndRefusesInfinity) {
    struct Case {
        std::string target;
        std::string depth;
        long status;
        std::vector<std::string> hrefs;
    };
    // The folder itself comes first and its children follow in byte order, where capitals sort
    // before small letters: "Docs ü", "empty.txt", "plain.txt". The root's list also proves that
    // link and fifo are left out. A trailing slash on a file names nothing, hence 404.
    const std::vector<Case> cases = {
        {"/dav/", "0", 207, {"/dav/"}},
        {"/dav", "0", 207, {"/dav/"}},
        {"/dav/", "1", 207, {"/dav/", "/dav/Docs%20%C3%BC/", "/dav/empty.txt", "/dav/plain.txt"}},
        {"/dav/Docs%20%C3%BC/",
         "1",
         207,
         {"/dav/Docs%20%C3%BC/", "/dav/Docs%20%C3%BC/%3C%26%3E.txt", "/dav/Docs%20%C3%BC/a%20b.txt",
          "/dav/Docs%20%C3%BC/sub/"}},
        {"/dav/Docs%20%C3%BC", "0", 207, {"/dav/Docs%20%C3%BC/"}},  // a folder's href ends in /
        {"/dav/plain.txt", "1", 207, {"/dav/plain.txt"}},
        {"/dav/", "infinity", 403, {}},
        {"/dav/", "Infinity", 403, {}},
        {"/dav/", "", 403, {}},  // no Depth header means infinity
        {"/dav/", "2", 400, {}},
        {"/dav/missing", "0", 404, {}},
        {"/dav/plain.txt/", "0", 404, {}},
        {"/dav/link", "0", 404, {}},
        {"/dav/fifo", "0", 404, {}},
    };
    for (const auto& c : cases) {
        const Reply reply = propfind(c.target, c.depth);
        // code tells whether the transfer itself worked and status is the HTTP answer; without the
        // first the second has no meaning.
        ASSERT_EQ(reply.code, CURLE_OK) << c.target;
        EXPECT_EQ(reply.status, c.status) << c.target << " Depth " << c.depth << "\n" << reply.body;
        // For refused requests the expected list is empty, so this also checks that an error
        // answer carries no response elements.
        EXPECT_EQ(hrefs(reply.body), c.hrefs) << c.target << " Depth " << c.depth;
        if (c.status == 207) {
            EXPECT_EQ(reply.header("Content-Type"), "application/xml; charset=\"utf-8\"");
            // rfind with position 0 can match at the very start and nowhere else, so this is a
            // "starts with" test: nothing, not even a blank, may precede the XML declaration.
            EXPECT_EQ(reply.body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
            EXPECT_NE(reply.body.find("<D:multistatus xmlns:D=\"DAV:\">"), std::string::npos);
        }
        if (c.status == 403) {
            // The element by which the WebDAV standard lets a client tell a refused infinite depth
            // from any other 403.
            EXPECT_NE(reply.body.find("<D:propfind-finite-depth/>"), std::string::npos);
        }
    }
}

TEST_F(WebdavTest, PropfindGivesEachResourcesLiveProperties) {
    const Reply reply = propfind("/dav/", "1");
    ASSERT_EQ(reply.status, 207) << reply.body;
    // Keyed by href as sent, still percent-encoded, so the lookups below must use the encoded
    // form.
    std::map<std::string, Properties> by_href;
    for (auto& response : responses(reply.body))
        by_href[response["href"]] = response;

    // An unknown href would insert an empty map here, and the at() calls below would then throw
    // and fail the test. References into a std::map survive later inserts, so file stays valid
    // when folder is looked up.
    const Properties& file = by_href["/dav/plain.txt"];
    EXPECT_EQ(file.at("displayname"), "plain.txt");
    EXPECT_EQ(file.at("getcontentlength"), "1000");
    EXPECT_EQ(file.at("getlastmodified"), KNOWN_DATE);
    EXPECT_EQ(file.at("resourcetype"), "<empty>");
    EXPECT_EQ(file.at("status"), "HTTP/1.1 200 OK");
    // The same entity tag as a download of the file.
    EXPECT_EQ(file.at("getetag"), get("/dav/plain.txt").header("ETag"));
    // A leading quote means a strong tag; a weak one starts with W/. A client may send just a
    // strong tag in If-Range, so resuming a download depends on this.
    EXPECT_EQ(file.at("getetag").front(), '"');

    const Properties& folder = by_href["/dav/Docs%20%C3%BC/"];
    EXPECT_EQ(folder.at("displayname"), "Docs ü");
    EXPECT_EQ(folder.at("resourcetype"), "<D:collection/>");
    // element() gives "" for a missing tag, so a folder must not announce a length, not even 0.
    EXPECT_EQ(folder.at("getcontentlength"), "");
    EXPECT_FALSE(folder.at("getlastmodified").empty());
    EXPECT_FALSE(folder.at("getetag").empty());

    // Markup in a name is escaped in displayname.
    const Reply docs = propfind("/dav/Docs%20%C3%BC/%3C%26%3E.txt", "0");
    EXPECT_EQ(responses(docs.body).at(0).at("displayname"), "&lt;&amp;&gt;.txt") << docs.body;

    // A changed file gets another entity tag.
    const std::string before = file.at("getetag");
    // The new content is 1001 bytes long, so the size differs from before along with the
    // modification time.
    write_file(root() / "plain.txt", plain + "x");
    EXPECT_NE(responses(propfind("/dav/plain.txt", "0").body).at(0).at("getetag"), before);
}

TEST_F(WebdavTest, PropfindBodyIsReadButEveryRequestGetsAllProperties) {
    // The answer to a request without a body is the yardstick. The bodies below are compared with
    // it byte for byte, so asking for getetag alone must still bring the full set.
    const std::string empty_body = propfind("/dav/Docs%20%C3%BC/", "1").body;
    for (const std::string body :
         {"<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>",
          "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop><D:getetag/></D:prop>"
          "</D:propfind>"}) {
        const Reply reply = propfind("/dav/Docs%20%C3%BC/", "1", body);
        EXPECT_EQ(reply.status, 207);
        EXPECT_EQ(reply.body, empty_body);
    }
    // 65 * 1024 is 66560 bytes of blanks. The size alone has to be the ground for refusal, since
    // 413 is expected and not a complaint about the XML.
    const Reply too_big = propfind("/dav/", "1", std::string(65 * 1024, ' '));
    EXPECT_EQ(too_big.status, 413);
}

// --- GET and HEAD -------------------------------------------------------------------------------

TEST_F(WebdavTest, GetAndHeadHonourOneByteRange) {
    struct Case {
        std::string range;  // "" for none
        long status;
        std::size_t first;  // of the body, when 200 or 206
        std::size_t length;
        std::string content_range;
    };
    // Offsets count from 0 and ends are inclusive, so 100-199 is 100 bytes. An end past the file
    // is cut back: 990-5000 gives 990 to 999, 10 bytes, the same as the suffix form -10. A start
    // of 1000 is just past the last byte and gives 416. A range the server cannot parse, such as
    // 9-3, is ignored and the whole file is sent.
    const std::vector<Case> cases = {
        {"", 200, 0, 1000, ""},
        {"bytes=0-", 206, 0, 1000, "bytes 0-999/1000"},
        {"bytes=100-", 206, 100, 900, "bytes 100-999/1000"},
        {"bytes=100-199", 206, 100, 100, "bytes 100-199/1000"},
        {"bytes=999-999", 206, 999, 1, "bytes 999-999/1000"},
        {"bytes=990-5000", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=-10", 206, 990, 10, "bytes 990-999/1000"},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=5000-6000", 416, 0, 0, "bytes */1000"},
        {"bytes=0-1,5-6", 200, 0, 1000, ""},  // several ranges: the whole file
        {"items=0-1", 200, 0, 1000, ""},
        {"bytes=9-3", 200, 0, 1000, ""},
        {"bytes=x-", 200, 0, 1000, ""},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> headers =
            c.range.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"Range: " + c.range};
        const Reply full = get("/dav/plain.txt", headers);
        // HEAD gets the same headers as GET and must answer with the same status and the same
        // Content-Range, but without a body.
        const Reply head = http.request("HEAD", "/dav/plain.txt", "", "", headers);
        for (const Reply* reply : {&full, &head}) {
            const bool is_head = reply == &head;
            EXPECT_EQ(reply->status, c.status) << c.range << (is_head ? " HEAD" : " GET");
            EXPECT_EQ(reply->header("Content-Range"), c.content_range) << c.range;
            // For 416 the table holds no length, and the headers that describe the file are not
            // checked; Content-Range, tested above, still gives the size.
            if (c.status != 416) {
                EXPECT_EQ(reply->header("Content-Length"), std::to_string(c.length)) << c.range;
                EXPECT_EQ(reply->header("Accept-Ranges"), "bytes");
                EXPECT_EQ(reply->header("Last-Modified"), KNOWN_DATE);
                EXPECT_FALSE(reply->header("ETag").empty());
            }
        }
        if (c.status != 416) {
            EXPECT_EQ(full.body, plain.substr(c.first, c.length)) << c.range;
        }
        EXPECT_TRUE(head.body.empty());
    }

    // If-Range: the range only for the version named.
    const std::string etag = get("/dav/plain.txt").header("ETag");
    // The tag matches the file as it is, so the rest can be appended to what the client already
    // has.
    EXPECT_EQ(get("/dav/plain.txt", {"Range: bytes=10-", "If-Range: " + etag}).status, 206);
    // A tag of another version turns the request into a plain download with 200. A 206 here would
    // let a client join pieces of two different files.
    EXPECT_EQ(get("/dav/plain.txt", {"Range: bytes=10-", "If-Range: \"other\""}).status, 200);
    // The date form works too, when it equals the file's Last-Modified. It relies on the fixed
    // modification time set by the fixture.
    EXPECT_EQ(
        get("/dav/plain.txt", {"Range: bytes=10-", std::string("If-Range: ") + KNOWN_DATE}).status,
        206);

    // An empty file: whole is fine, any range is past its end.
    const Reply empty = get("/dav/empty.txt");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("Content-Length"), "0");
    EXPECT_EQ(get("/dav/empty.txt", {"Range: bytes=0-"}).status, 416);

    // Names with blanks and letters outside ASCII, percent-encoded.
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/a%20b.txt").body, "hello");
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/%3C%26%3E.txt").body, "odd");
    // A folder answers with a page of links to its children.
    const Reply index = get("/dav/Docs%20%C3%BC/");
    EXPECT_EQ(index.status, 200);
    // The link is percent-encoded just like the href in a PROPFIND answer, so it can be requested
    // as it stands.
    EXPECT_NE(index.body.find("href=\"/dav/Docs%20%C3%BC/a%20b.txt\""), std::string::npos)
        << index.body;
    EXPECT_EQ(get("/dav/missing.txt").status, 404);
}

// A restore client must judge every name the storage holds, so the folder lists and serves the
// names a disk can carry, however odd, each under an href that encodes every byte.
TEST_F(WebdavTest, OddNamesOnTheDiskAreListedAndServedByTheirHrefs) {
    struct Case {
        std::string name;
        std::string href;
        std::string display_name;
    };
    // The href carries the exact bytes of the name, while the display name is for reading: a byte
    // that XML cannot carry appears as U+FFFD (EF BF BD), which cannot be turned back. So clients
    // have to address files by href. Case.txt and case.txt need a file system that tells capitals
    // from small letters.
    const std::vector<Case> cases = {
        {"back\\slash", "/dav/odd/back%5Cslash", "back\\slash"},
        {"c:stream", "/dav/odd/c%3Astream", "c:stream"},
        {"CON", "/dav/odd/CON", "CON"},
        {"dot.", "/dav/odd/dot.", "dot."},
        {"blank ", "/dav/odd/blank%20", "blank "},
        {"Case.txt", "/dav/odd/Case.txt", "Case.txt"},
        {"case.txt", "/dav/odd/case.txt", "case.txt"},
        {"tab\there", "/dav/odd/tab%09here", "tab\there"},
        {"ctl\x01", "/dav/odd/ctl%01", "ctl\xEF\xBF\xBD"},  // not carried by XML 1.0
        {"bad\xFF", "/dav/odd/bad%FF", "bad\xEF\xBF\xBD"},  // not UTF-8
        {"日本語.txt", "/dav/odd/%E6%97%A5%E6%9C%AC%E8%AA%9E.txt", "日本語.txt"},
    };
    // Each file contains its own href, so a request that reaches the wrong file shows up in the
    // body, for example Case.txt answered with case.txt.
    for (const auto& c : cases)
        write_file(root() / "odd" / c.name, "content of " + c.href);
    const Reply listing = propfind("/dav/odd/", "1");
    ASSERT_EQ(listing.status, 207);
    std::map<std::string, std::string> display_names;
    for (const auto& response : responses(listing.body))
        display_names[response.at("href")] = response.at("displayname");
    // One more than the files, for the folder itself. As the map is keyed by href, two names that
    // shared one would make it too small.
    EXPECT_EQ(display_names.size(), cases.size() + 1);
    for (const auto& c : cases) {
        EXPECT_EQ(display_names[c.href], c.display_name) << c.href;
        EXPECT_EQ(get(c.href).body, "content of " + c.href) << c.href;
    }
    // Lower-case escapes name the same file.
    EXPECT_EQ(get("/dav/odd/bad%ff").body, "content of /dav/odd/bad%FF");
}

// Under the sanitizers freed memory is held back (quarantine, shadow), so a peak says nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool PEAK_MEMORY_MEANINGFUL = false;
#else
// Switches off just the memory checks; the tests that use it still compare the transferred
// content.
constexpr bool PEAK_MEMORY_MEANINGFUL = true;
#endif

// Reads a line "VmHWM: N kB" of /proc/{pid}/status: the peak resident memory.
std::size_t peak_memory_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // "VmHWM:" is 6 characters long; stoul skips the blanks after it and stops at the unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoul(line.substr(6));
    }
    // 0 means that no figure was found, not that the process used no memory.
    return 0;
}

TEST_F(WebdavTest, LargeFilesAreStreamedFromDiskNotHeldInMemory) {
    // 96 MiB is twice the limit tested at the end, so a server that held even one whole copy would
    // go over it.
    const std::size_t size = 96 * 1024 * 1024;
    const std::string content = pattern_bytes(size, 17);
    write_file(root() / "large.bin", content);
    const Reply whole = get("/dav/large.bin");
    ASSERT_EQ(whole.status, 200);
    // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both 96 MiB strings on a
    // failure.
    EXPECT_TRUE(whole.body == content);
    // Leaves 100663296 - 60000000 = 40663296 bytes, so the start offset has to be reached deep
    // inside the file.
    const Reply tail = get("/dav/large.bin", {"Range: bytes=60000000-"});
    ASSERT_EQ(tail.status, 206);
    EXPECT_TRUE(tail.body == content.substr(60000000));
    if (PEAK_MEMORY_MEANINGFUL) {
        // The peak covers the whole life of the server's process and thus both downloads. It works
        // because the server is a process of its own; the test's copy of the content would
        // otherwise count as well.
        EXPECT_LT(peak_memory_kib(server.pid()), 48u * 1024)
            << "the server held the file in memory";
    }
}

TEST_F(WebdavTest, RequestsShareOneKeptAliveConnection) {
    // This request opens the connection. The checks in the loop then expect no further one.
    ASSERT_EQ(propfind("/dav/", "1").status, 207);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(get("/dav/plain.txt", {"Range: bytes=10-20"}).status, 206);
        // Checked after each kind of answer, partial content, a listing and a 404, since any of
        // them would break the reuse if its end were not marked properly or if an error closed the
        // connection.
        EXPECT_EQ(http.new_connections(), 0);
        EXPECT_EQ(propfind("/dav/Docs%20%C3%BC/", "1").status, 207);
        EXPECT_EQ(http.new_connections(), 0);
        EXPECT_EQ(get("/dav/nothing").status, 404);
        EXPECT_EQ(http.new_connections(), 0);
    }
}

TEST_F(WebdavTest, EightKeptAliveClientsAtOnceEachGetTheirFiles) {
    constexpr int CLIENTS = 8;
    constexpr int FILES = 40;
    // Sizes run from 3000 to 3039 bytes and the seed differs too, so an answer meant for another
    // request is noticed by its content.
    for (int i = 0; i < FILES; ++i)
        write_file(root() / "many" / ("f" + std::to_string(i)), pattern_bytes(3000 + i, i));
    // One slot for each client. The vector is not resized while the threads run and no two of them
    // write to the same int, so no lock is needed.
    std::vector<int> wrong(CLIENTS, 0);
    std::vector<std::thread> clients;
    for (int client = 0; client < CLIENTS; ++client) {
        // client is copied because the loop variable moves on while the thread runs. The rest is
        // captured by reference, which is fine as the threads are joined before those variables go
        // away.
        clients.emplace_back([&, client] {
            // A client of its own for each thread, so each has its own connection to keep alive.
            Http mine(server);
            mine.set_basic_auth(server.username(), server.password());
            for (int round = 0; round < 3; ++round) {
                for (int i = 0; i < FILES; ++i) {
                    const Reply reply = mine.request("GET", "/dav/many/f" + std::to_string(i));
                    if (reply.status != 200 || reply.body != pattern_bytes(3000 + i, i))
                        ++wrong[client];
                    // Just the first of a client's 120 requests (round 0, file 0) may open a
                    // connection.
                    if (round + i > 0 && mine.new_connections() != 0)
                        ++wrong[client];
                }
            }
        });
    }
    // The join has to come before wrong is read: it ends the writes and makes them visible to this
    // thread.
    for (auto& thread : clients)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(CLIENTS, 0));
}

// --- authentication and confinement ------------------------------------------------------------

TEST_F(WebdavTest, ReadsNeedTheAccountsBasicCredentials) {
    struct Case {
        std::string authorization;  // the whole header; "" for none
        long status;
    };
    // Turns "user:password" into a full header line. "ann" becomes YW5u: its 24 bits split into
    // 24, 22, 57 and 46, which are Y, W, 5 and u in the table.
    const auto basic = [](const std::string& pair) {
        // Base64 by a table, independent of the server's decoder.
        static constexpr char ALPHABET[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (std::size_t i = 0; i < pair.size(); i += 3) {
            const auto byte = [&](std::size_t at) {
                // Bytes past the end count as 0 to fill up the last group. Going through unsigned
                // char keeps a byte above 127 from becoming negative before the shift.
                return at < pair.size() ? static_cast<unsigned char>(pair[at]) : 0u;
            };
            const unsigned group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
            out += ALPHABET[(group >> 18) & 63];
            out += ALPHABET[(group >> 12) & 63];
            // A last group of two bytes ends in one "=", a group of one byte in two: "ann:"
            // becomes YW5uOg==.
            out += i + 1 < pair.size() ? ALPHABET[(group >> 6) & 63] : '=';
            out += i + 2 < pair.size() ? ALPHABET[group & 63] : '=';
        }
        return "Authorization: Basic " + out;
    };
    // Name and password must match exactly, so capitals or a trailing blank are refused. The
    // header name and the scheme are matched in any case, as the last entry shows; its substr(21)
    // drops "Authorization: Basic " and leaves the encoded part.
    const std::vector<Case> cases = {
        {"", 401},
        {basic("ann:wrong"), 401},
        {basic("ann:"), 401},
        {basic("bob:correct horse battery"), 401},
        {basic("ANN:correct horse battery"), 401},
        {basic("ann:correct horse battery "), 401},
        {"Authorization: Basic !!!!", 401},
        {"Authorization: Basic YW5u", 401},  // "ann", no ":"
        {"Authorization: Bearer abc", 401},
        {basic("ann:correct horse battery"), 207},
        {"authorization: bAsIc " + basic("ann:correct horse battery").substr(21), 207},
    };
    // Clears the fixture's credentials, so that the header from the table is the sole one sent.
    http.set_basic_auth("", "");
    for (const auto& c : cases) {
        std::vector<std::string> headers = {"Depth: 0"};
        if (!c.authorization.empty())
            headers.push_back(c.authorization);
        const Reply listing = http.request("PROPFIND", "/dav/", "", "", headers);
        EXPECT_EQ(listing.status, c.status) << c.authorization;
        const Reply download = http.request("GET", "/dav/plain.txt", "", "", headers);
        const Reply head = http.request("HEAD", "/dav/plain.txt", "", "", headers);
        // The table gives the PROPFIND status; for a download the accepted case is 200 in place of
        // 207.
        EXPECT_EQ(download.status, c.status == 207 ? 200 : 401) << c.authorization;
        EXPECT_EQ(head.status, c.status == 207 ? 200 : 401) << c.authorization;
        if (c.status == 401) {
            for (const Reply* reply : {&listing, &download, &head}) {
                EXPECT_EQ(reply->header("WWW-Authenticate"),
                          "Basic realm=\"Vexmoor Storage\", charset=\"UTF-8\"");
            }
            // The refusal must not leak content: the first 20 bytes of the file may not occur in
            // its body.
            EXPECT_EQ(download.body.find(plain.substr(0, 20)), std::string::npos);
        }
    }
    // The probe stays open to all.
    const Reply probe = http.request("OPTIONS", "/dav/");
    // The client still has no credentials at this point, so a client can find out what the server
    // offers before it logs in.
    EXPECT_EQ(probe.status, 200);
    EXPECT_EQ(probe.header("DAV"), "1, 2");
}

TEST(WebdavAccountsTest, EachAccountSeesOnlyItsOwnSpace) {
    StorageServer server({"--user", "bob:bobs password"});
    // bob's space is the folder of that name in the data folder, which is where the paths with
    // ".." below try to go.
    write_file(server.data_dir() / "bob" / "secret.txt", "bob's secret");
    write_file(server.user_root() / "mine.txt", "ann's file");

    Http ann(server);
    ann.set_basic_auth(server.username(), server.password());
    Http bob(server);
    bob.set_basic_auth("bob", "bobs password");

    EXPECT_EQ(bob.request("GET", "/dav/secret.txt").body, "bob's secret");
    EXPECT_EQ(ann.request("GET", "/dav/mine.txt").body, "ann's file");
    // The same climb written plainly, with encoded dots, and with encoded dots and slashes. The
    // first target has no climb at all and checks that bob's file is not found under ann's login.
    for (const char* target : {"/dav/secret.txt", "/dav/../bob/secret.txt",
                               "/dav/%2e%2e/bob/secret.txt", "/dav/%2E%2E%2Fbob%2Fsecret.txt"}) {
        const Reply reply = ann.request("GET", target);
        EXPECT_TRUE(reply.status == 404 || reply.status == 400) << target << " " << reply.status;
        // The word is part of the requested paths as well, so an error answer that repeated the
        // path would fail here too.
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << target;
    }
    const Reply listing = bob.request("PROPFIND", "/dav/", "", "", {"Depth: 1"});
    // The extra parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(hrefs(listing.body), (std::vector<std::string>{"/dav/", "/dav/secret.txt"}));
    // Bob's password is not Ann's.
    Http mixed(server);
    mixed.set_basic_auth("ann", "bobs password");
    EXPECT_EQ(mixed.request("GET", "/dav/mine.txt").status, 401);
}

TEST_F(WebdavTest, NoPathReachesOutsideTheAccountsSpace) {
    // Holds the files that the two links lead to. They exist and are readable, so a 404 below
    // comes from the server not following links.
    TempDir outside;
    write_file(outside.path() / "secret.txt", "outside secret");
    fs::create_directory_symlink(outside.path(), root() / "escape");
    fs::create_symlink(outside.path() / "secret.txt", root() / "leak");
    // Bait in the data folder itself, for a path that climbs out of the account's folder.
    write_file(server.data_dir() / "secret.txt", "data folder secret");
    struct Case {
        std::string target;
        long status;
    };
    // 400 is for a target that is malformed as a path: a dot segment, an empty segment, an encoded
    // slash or NUL, a broken escape. 404 is for a well-formed target that names nothing served
    // here. In the last one the encoded slash does not separate, so the target is not below /dav/
    // at all.
    const std::vector<Case> cases = {
        {"/dav/..", 400},
        {"/dav/../secret.txt", 400},
        {"/dav/%2e%2e/secret.txt", 400},
        {"/dav/%2E%2E/secret.txt", 400},
        {"/dav/Docs%20%C3%BC/../../secret.txt", 400},
        {"/dav/Docs%20%C3%BC/%2e%2e%2f%2e%2e%2fsecret.txt", 400},  // an encoded "/" is no separator
        {"/dav/%2e%2e%2fsecret.txt", 400},
        {"/dav/%2Fetc%2Fpasswd", 400},
        {"/dav//etc/passwd", 400},
        {"/dav/./plain.txt", 400},
        {"/dav/plain.txt%00.jpg", 400},
        {"/dav/%zz", 400},
        {"/dav/escape/secret.txt", 404},  // a linked folder is not followed
        {"/dav/escape/", 404},
        {"/dav/leak", 404},                  // nor a linked file
        {"/dav/..%5c..%5csecret.txt", 404},  // "\" is just a byte of a name here
        {"/dav%2f..%2fsecret.txt", 404},
    };
    for (const auto& c : cases) {
        // Both methods have to refuse with the same status, so that neither one reveals what the
        // other hides.
        for (const std::string method : {"GET", "PROPFIND"}) {
            const Reply reply = http.request(method, c.target, "", "", {"Depth: 1"});
            EXPECT_EQ(reply.status, c.status) << method << " " << c.target << " " << reply.body;
            EXPECT_EQ(reply.body.find("secret"), std::string::npos) << method << " " << c.target;
        }
    }
}

TEST_F(WebdavTest, WriteMethodsAreRefusedWithTheAllowedOnes) {
    for (const std::string method :
         {"PUT", "DELETE", "MKCOL", "MOVE", "COPY", "PROPPATCH", "LOCK", "UNLOCK", "POST"}) {
        // Destination has a meaning for MOVE and COPY, which need it; with it in place, a 405
        // cannot be down to an incomplete request.
        const Reply reply = http.request(method, "/dav/plain.txt", "new content", "text/plain",
                                         {"Destination: /dav/moved.txt"});
        EXPECT_EQ(reply.status, 405) << method;
        EXPECT_EQ(reply.header("Allow"), "OPTIONS, GET, HEAD, PROPFIND") << method;
        // The first target exists and this one does not; the method is refused either way.
        const Reply folder = http.request(method, "/dav/newfolder/");
        EXPECT_EQ(folder.status, 405) << method;
    }
    // A 405 alone would not prove that nothing happened, so the file and both possible new names
    // are checked as well.
    EXPECT_EQ(get("/dav/plain.txt").body, plain);
    EXPECT_FALSE(fs::exists(root() / "moved.txt"));
    EXPECT_FALSE(fs::exists(root() / "newfolder"));
}

// --- fault injection --------------------------------------------------------------------------

TEST_F(WebdavTest, EachFaultIsSelectableOnTheFoldersPaths) {
    using Check = std::function<void(const Reply&, std::chrono::milliseconds elapsed)>;
    struct Case {
        const char* name;
        json fault;
        std::string method;
        std::string target;
        Check check;
        // The default lets a case leave the headers out; the range case sets them.
        std::vector<std::string> headers = {};
    };
    const std::string port = std::to_string(server.port());
    // Each check gets the reply and the time the request took. The lambdas refer to plain and
    // port, which both outlive this table.
    const std::vector<Case> cases = {
        {"delay",
         {{"action", "delay"}, {"delay_ms", 300}},
         "GET",
         "/dav/plain.txt",
         [&](const Reply& r, auto elapsed) {
             EXPECT_EQ(r.body, plain);
             EXPECT_GE(elapsed, std::chrono::milliseconds(300));
         }},
        {"drop",
         {{"action", "drop"}},
         "GET",
         "/dav/plain.txt",
         [](const Reply& r, auto) {
             // The connection ends before any answer, so libcurl reports an error and the status
             // stays 0.
             EXPECT_NE(r.code, CURLE_OK);
             EXPECT_EQ(r.status, 0);
         }},
        {"status 503",
         {{"action", "status"}, {"status", 503}, {"body", "busy"}},
         "PROPFIND",
         "/dav/",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.status, 503);
             EXPECT_EQ(r.body, "busy");
         }},
        {"short body, real length announced",
         {{"action", "short_body"}, {"bytes", 100}},
         "GET",
         "/dav/plain.txt",
         [&](const Reply& r, auto) {
             // 1000 bytes are announced and 900 arrive, so libcurl itself notices the gap.
             EXPECT_EQ(r.code, CURLE_PARTIAL_FILE);
             EXPECT_EQ(r.header("Content-Length"), "1000");
             EXPECT_EQ(r.body, plain.substr(0, 900));
         }},
        {"short body, sent length announced",
         {{"action", "short_body"}, {"bytes", 1}, {"announce", "sent"}},
         "GET",
         "/dav/plain.txt",
         [&](const Reply& r, auto) {
             // Here the announced length agrees with the 999 bytes sent, so the transfer counts as
             // complete. A client can find the loss just by comparing with the size it expected.
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_EQ(r.header("Content-Length"), "999");
             EXPECT_EQ(r.body, plain.substr(0, 999));
         }},
        {"long body, sent length announced",
         {{"action", "long_body"}, {"bytes", 5}, {"announce", "sent"}},
         "GET",
         "/dav/Docs%20%C3%BC/a%20b.txt",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.code, CURLE_OK);
             EXPECT_EQ(r.body, "helloXXXXX");
         }},
        {"long body, real length announced",
         {{"action", "long_body"}, {"bytes", 5}},
         "GET",
         "/dav/Docs%20%C3%BC/a%20b.txt",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.header("Content-Length"), "5");
             EXPECT_EQ(r.body, "hello");  // the rest follows the announced end
         }},
        {"long body of a range",
         {{"action", "long_body"}, {"bytes", 3}, {"announce", "sent"}},
         "GET",
         "/dav/plain.txt",
         [&](const Reply& r, auto) {
             EXPECT_EQ(r.status, 206);
             EXPECT_EQ(r.header("Content-Range"), "bytes 990-999/1000");
             // Content-Range still describes 10 bytes while 13 arrive, so the two disagree and a
             // client can detect it.
             EXPECT_EQ(r.body, plain.substr(990) + "XXX");
         },
         {"Range: bytes=990-"}},
        {"slow body",
         {{"action", "slow_body"}, {"bytes", 100}, {"delay_ms", 40}},
         "GET",
         "/dav/plain.txt",
         [&](const Reply& r, auto elapsed) {
             EXPECT_EQ(r.body, plain);
             // 1000 bytes in pieces of 100, with 40 ms for each piece, make at least 400 ms.
             EXPECT_GE(elapsed, std::chrono::milliseconds(400));  // 10 pieces
         }},
        {"not XML",
         {{"action", "not_xml"}},
         "PROPFIND",
         "/dav/",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.status, 207);
             EXPECT_EQ(r.header("Content-Type"), "application/xml; charset=\"utf-8\"");
             // No other tag may come before <br>, so a parser does not get to see a multistatus
             // element first.
             EXPECT_EQ(r.body.find('<'), r.body.find("<br>"));  // text with a stray tag
         }},
        {"entity bomb",
         {{"action", "xml_bomb"}},
         "PROPFIND",
         "/dav/Docs%20%C3%BC/",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.status, 207);
             EXPECT_NE(r.body.find("<!DOCTYPE D:multistatus ["), std::string::npos);
             EXPECT_NE(r.body.find("<!ENTITY lol9 \"&lol8;&lol8;"), std::string::npos);
             EXPECT_NE(r.body.find("<D:displayname>&lol9;</D:displayname>"), std::string::npos);
             EXPECT_NE(r.body.find("<D:href>/dav/Docs%20%C3%BC/bomb.txt</D:href>"),
                       std::string::npos);
             // The body stays small because the entities are merely declared, each in terms of the
             // one below it. The growth would happen in a client that expands them.
             EXPECT_LT(r.body.size(), 4096u);
         }},
        {"external entity",
         {{"action", "xml_external_entity"}},
         "PROPFIND",
         "/dav/",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.status, 207);
             // The answer just names a file on the client's machine; its content would appear in
             // the listing if the client's parser loaded external entities.
             EXPECT_NE(r.body.find("<!ENTITY secret SYSTEM \"file:///etc/passwd\">"),
                       std::string::npos);
             EXPECT_NE(r.body.find("&secret;"), std::string::npos);
         }},
        {"huge multistatus",
         {{"action", "huge_multistatus"}, {"bytes", 3000000}},
         "PROPFIND",
         "/dav/Docs%20%C3%BC",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.status, 207);
             // The requested size is a lower bound: the server finishes with whole entries and the
             // closing tag, and stays within 1000 bytes above it.
             EXPECT_GE(r.body.size(), 3000000u);
             EXPECT_LT(r.body.size(), 3001000u);
             EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
             const auto listed = hrefs(r.body);
             // Must be an ASSERT, since front() and back() on an empty vector are undefined.
             ASSERT_GT(listed.size(), 10000u);
             EXPECT_EQ(listed.front(), "/dav/Docs%20%C3%BC/f000000000000.bin");
             // The number in the name has a fixed width of 12 digits, so the hrefs are equally
             // long from first to last.
             EXPECT_EQ(listed.back().size(), listed.front().size());
             // The closing tag and its newline are 17 characters; finding them at the end shows
             // that the listing was finished, not cut off.
             EXPECT_EQ(r.body.substr(r.body.size() - 17), "</D:multistatus>\n");
         }},
        {"redirect to http:",
         {{"action", "redirect_http"}},
         "GET",
         "/dav/plain.txt",
         [&](const Reply& r, auto) {
             EXPECT_EQ(r.status, 302);
             // Same host, port and path, just without TLS. The test sees the 302 itself, so the
             // client must not follow redirects on its own.
             EXPECT_EQ(r.header("Location"), "http://127.0.0.1:" + port + "/dav/plain.txt");
         }},
        {"permanent redirect to http:",
         {{"action", "redirect_http"}, {"status", 308}},
         "PROPFIND",
         "/dav/",
         [&](const Reply& r, auto) {
             // The fault's own status replaces the 302 used when none is given.
             EXPECT_EQ(r.status, 308);
             EXPECT_EQ(r.header("Location"), "http://127.0.0.1:" + port + "/dav/");
         }},
        {"401 mid-run",
         {{"action", "unauthorized"}},
         "GET",
         "/dav/plain.txt",
         [](const Reply& r, auto) {
             EXPECT_EQ(r.status, 401);
             EXPECT_EQ(r.header("WWW-Authenticate"),
                       "Basic realm=\"Vexmoor Storage\", charset=\"UTF-8\"");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log as well as the faults: the case before left two requests in it, and
        // exactly one is expected below.
        server.reset();
        // The table is const, so the fault is copied before the method and path are filled in.
        // They tie it to this one request.
        json fault = c.fault;
        fault["method"] = c.method;
        fault["path"] = c.target;
        server.add_fault(fault);
        Http fresh(server);  // a new connection, so libcurl has none to retry a drop on
        fresh.set_basic_auth(server.username(), server.password());
        std::vector<std::string> headers = c.headers;
        // Added for GET as well, where it has no effect; a PROPFIND without it would be refused as
        // infinite.
        headers.emplace_back("Depth: 1");
        const auto start = std::chrono::steady_clock::now();
        const Reply reply = fresh.request(c.method, c.target, "", "", headers);
        c.check(reply, std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start));
        const json log = server.requests();
        // Stops the test if it fails, because log[0] below needs an entry. The calls that set the
        // fault and fetch the log are not logged themselves.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0]["fault"], c.fault["action"]);
        // The fault was for one request only.
        const Reply after = fresh.request(c.method, c.target, "", "", headers);
        // Integer division leaves the class of the status, so 200, 206 and 207 pass alike.
        EXPECT_EQ(after.status / 100, 2) << after.status;
    }
}

TEST_F(WebdavTest, FaultsMatchPathsAsSentOrDecodedAndByPrefix) {
    server.add_fault({{"path", "/dav/Docs ü/a b.txt"}, {"action", "status"}, {"status", 503}});
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/a%20b.txt").status, 503);
    server.reset();
    // The path this time in the encoded form, as it travels in the request. Without a "status" the
    // fault answers 503.
    server.add_fault({{"path", "/dav/Docs%20%C3%BC/a%20b.txt"}, {"action", "status"}});
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/a%20b.txt").status, 503);

    server.reset();
    // nth and times count just the requests that match both method and prefix. The first match
    // passes, the second and third get 401, the fourth passes again, and the matches may be for
    // different files.
    server.add_fault({{"method", "GET"},
                      {"path_prefix", "/dav/Docs ü/"},
                      {"action", "unauthorized"},
                      {"nth", 2},
                      {"times", 2}});
    EXPECT_EQ(propfind("/dav/Docs%20%C3%BC/", "1").status, 207);  // not a GET
    EXPECT_EQ(get("/dav/plain.txt").status, 200);                 // not under the prefix
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/a%20b.txt").status, 200);   // the first match
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/%3C%26%3E.txt").status, 401);
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/a%20b.txt").status, 401);
    EXPECT_EQ(get("/dav/Docs%20%C3%BC/a%20b.txt").status, 200);

    // The log shows the headers a resuming or listing client sent.
    server.reset();
    get("/dav/plain.txt", {"Range: bytes=10-"});
    propfind("/dav/", "1");
    const json log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["range"], "bytes=10-");
    // A header that was not sent has no entry in the log, rather than an empty one.
    EXPECT_FALSE(log[0].contains("depth"));
    EXPECT_EQ(log[1]["depth"], "1");

    // Bad faults are refused when they are added, not when a request meets them. 304 is a 3xx
    // status but no redirect, so it is refused like 200; the others have an unknown "announce"
    // value, a size of 0 and an unknown action.
    for (const json& bad :
         {json{{"action", "redirect_http"}, {"status", 200}},
          json{{"action", "redirect_http"}, {"status", 304}},
          json{{"action", "short_body"}, {"announce", "maybe"}},
          json{{"action", "huge_multistatus"}, {"bytes", 0}}, json{{"action", "bomb"}}}) {
        EXPECT_THROW(server.add_fault(bad), std::runtime_error) << bad.dump();
    }
}

TEST_F(WebdavTest, HugeMultistatusIsStreamedAtItsDefaultHundredMebibytes) {
    // Without a path the fault applies to a PROPFIND on any target, and without "bytes" the
    // default size is used.
    server.add_fault({{"method", "PROPFIND"}, {"action", "huge_multistatus"}});
    const Reply reply = propfind("/dav/", "1");
    ASSERT_EQ(reply.code, CURLE_OK);
    // At least 104857600 bytes, more than twice the memory limit below, so the server has to
    // produce the listing piece by piece.
    EXPECT_GE(reply.body.size(), 100u * 1024 * 1024);
    EXPECT_EQ(reply.body.substr(reply.body.size() - 17), "</D:multistatus>\n");
    if (PEAK_MEMORY_MEANINGFUL) {
        EXPECT_LT(peak_memory_kib(server.pid()), 48u * 1024) << "the answer was held in memory";
    }
}

}  // namespace
}  // namespace vexmoor::testing
