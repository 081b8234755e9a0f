// The reference storage server over real HTTPS: sign-in, folders, upload check, chunked
// uploads, path confinement, the WebDAV probe, share links and fault injection.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"
#include "support/test_http.h"

namespace vexmoor::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds the query for one raw chunk. The three text fields are percent-encoded, so slashes,
// spaces and non-ASCII bytes in a name cannot break up the parameters, while scope is fixed to
// home and the numbers go in as plain decimals. chunk_query("one", "f", "k", 0, 300, 0, 1) gives
// path=one&scope=home&rel_path=f&upload_id=k&offset=0&total_size=300&chunk_index=0&chunk_count=1.
// Tests that need a query already encoded in a special way write it by hand instead.
std::string chunk_query(const std::string& path, const std::string& rel_path, const std::string& id,
                        std::uint64_t offset, std::uint64_t total, int index, int count) {
    auto encode = [](const std::string& text) {
        // The length is passed along, so a zero byte inside the text does not end it early. For
        // empty text the length is 0, which makes libcurl measure the string itself and again
        // arrive at nothing.
        char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
        // The buffer belongs to libcurl and has to go back through curl_free, so the text is
        // copied out first.
        std::string out = escaped;
        curl_free(escaped);
        return out;
    };
    return "path=" + encode(path) + "&scope=home&rel_path=" + encode(rel_path) +
           "&upload_id=" + encode(id) + "&offset=" + std::to_string(offset) +
           "&total_size=" + std::to_string(total) + "&chunk_index=" + std::to_string(index) +
           "&chunk_count=" + std::to_string(count);
}

// Fills a string from a linear congruential generator. The same size and seed give the same bytes
// on each run, so a failure can be repeated, and the content varies enough that a chunk written
// twice, dropped or put at the wrong offset shows up when the file is compared.
std::string pattern_bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned value = seed;
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps by definition, so the overflow here is intended and gives the
        // same sequence wherever unsigned has 32 bits.
        value = value * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of such a generator repeat after very short
        // periods. With seed 1 the first value is 1103527590, which shifted by 16 is 16838, and
        // its low byte is 0xC6.
        byte = static_cast<char>(value >> 16);
    }
    return bytes;
}

// Reads the whole file without any newline translation. A file that cannot be opened yields an
// empty string rather than an error, so comparing with non-empty text also proves that the file
// exists.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture object for each test, so the tests share neither a server nor a
// client and may run in any order.
class StorageServerTest : public ::testing::Test {
  protected:
    StorageServerTest() : http(server) {}

    // A failed ASSERT leaves this helper but not the test that called it, so the test then runs on
    // unauthenticated and reports further failures. The client keeps the session cookie, which is
    // why later calls need not pass it.
    void sign_in() { ASSERT_EQ(http.login(server.username(), server.password()).status, 200); }

    // The order of these two members matters: http is built from server, and members are
    // constructed in the order of declaration and destroyed in reverse.
    StorageServer server;
    Http http;
};

// --- sign-in and sessions ---------------------------------------------------------------

TEST_F(StorageServerTest, LoginSetsASecureHttpOnlySessionCookie) {
    const Reply reply = http.login("ann", "correct horse battery");
    ASSERT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, 200);
    const std::string cookie = reply.header("Set-Cookie");
    EXPECT_NE(cookie.find("vexmoor_session="), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("Secure"), std::string::npos);
    EXPECT_NE(cookie.find("Path=/"), std::string::npos);
    // 256 random bits as 64 hex digits.
    const auto start = cookie.find('=') + 1;
    // Counts from the first '=' to the first ';', so the session pair has to open the header,
    // ahead of the attributes. Were there no ';', find would return npos and the difference would
    // not be 64.
    EXPECT_EQ(cookie.find(';') - start, 64u);

    // The session from the login must be accepted on the very next call, without the test handing
    // the cookie over.
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"scope", "home"}, {"name", "A"}}).status,
              201);
}

TEST_F(StorageServerTest, LoginRefusesWrongCredentialsWithTheUserMessage) {
    struct Case {
        std::string user;
        std::string password;
    };
    // Besides a wrong and an empty password, these cover an unknown user, a trailing space and a
    // change of case, so both fields must match exactly. The unknown user gets the same answer as
    // the wrong password, and the reply does not tell which of the two was at fault.
    for (const Case& c :
         {Case{"ann", "wrong"}, Case{"ann", ""}, Case{"bob", "correct horse battery"},
          Case{"ann", "correct horse battery "}, Case{"ANN", "correct horse battery"}}) {
        const Reply reply = http.login(c.user, c.password);
        EXPECT_EQ(reply.status, 401) << c.user << ":" << c.password;
        EXPECT_EQ(reply.object(), json({{"error", "Invalid username or password."}}));
        EXPECT_EQ(reply.header("Set-Cookie"), "");
    }
    // This body is valid JSON, but the user name is a number and the password is absent. That is a
    // malformed request, answered 400, and not a failed sign-in, answered 401.
    const Reply malformed =
        http.request("POST", "/api/login", "{\"username\": 1}", "application/json");
    EXPECT_EQ(malformed.status, 400);
    EXPECT_TRUE(malformed.object().contains("error"));
}

TEST_F(StorageServerTest, EveryApiCallNeedsASession) {
    // The last target names no real call. It still has to answer 401 and not 404, so the session
    // is checked before the call is looked up.
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"/api/mkdir", R"({"path":"","scope":"home","name":"x"})"},
        {"/api/upload/check", R"({"path":"","scope":"home","files":[{"rel_path":"a","size":1}]})"},
        {"/api/upload_chunk_raw?" + chunk_query("", "a", "u", 0, 1, 0, 1), "x"},
        {"/api/no_such_call", "{}"},
    };
    for (const auto& [target, body] : calls) {
        const Reply reply = http.request("POST", target, body, "application/json");
        EXPECT_EQ(reply.status, 401) << target;
        EXPECT_EQ(reply.object(), json({{"error", "Not signed in."}})) << target;
    }
    // A made-up session token is no better.
    const Reply forged =
        http.request("POST", "/api/mkdir", R"({"path":"","name":"x"})", "application/json",
                     {"Cookie: vexmoor_session=" + std::string(64, 'a')});
    // The token has the right length and consists of hex digits, so it cannot be refused for its
    // form alone: the server has to find that it never issued it.
    EXPECT_EQ(forged.status, 401);
    // The status alone would not show that nothing was done, so the disk is checked too.
    EXPECT_FALSE(fs::exists(server.user_root() / "x"));
}

TEST(StorageServerSessionTest, SessionsExpire) {
    // The short lifetime must be given when the server starts, so this test builds its own server
    // instead of using the fixture.
    StorageServer server({"--session-seconds", "1"});
    Http http(server);
    ASSERT_EQ(http.login(server.username(), server.password()).status, 200);
    // Waits half a second longer than the lifetime of one second, to leave room for timer
    // granularity.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "late"}}).status, 401);
}

TEST_F(StorageServerTest, RequestsShareOneKeptAliveConnection) {
    sign_in();
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "one"}}).status, 201);
    // The sign-in has already opened the connection, so the calls after it have to reuse that one.
    EXPECT_EQ(http.new_connections(), 0);
    const std::string body = pattern_bytes(3 * 1024 * 1024, 1);  // big enough for 100-continue
    EXPECT_EQ(http.upload_chunk(chunk_query("one", "f", "k", 0, body.size(), 0, 1), body).status,
              200);
    EXPECT_EQ(http.new_connections(), 0);
    // Checks the content as well, since a kept-alive connection that lost its place between two
    // requests could still deliver a plausible status.
    EXPECT_EQ(server.read_user_file("one/f"), body);
}

// --- folders ------------------------------------------------------------------------------

TEST_F(StorageServerTest, MkdirCreatesOnceThenAnswersConflict) {
    sign_in();
    const Reply created =
        http.post_json("/api/mkdir", {{"path", ""}, {"scope", "home"}, {"name", "Backups"}});
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.object(), json({{"ok", true}}));
    EXPECT_TRUE(fs::is_directory(server.user_root() / "Backups"));

    const Reply nested = http.post_json(
        "/api/mkdir", {{"path", "Backups"}, {"scope", "home"}, {"name", "PC Backup"}});
    EXPECT_EQ(nested.status, 201);
    EXPECT_TRUE(fs::is_directory(server.user_root() / "Backups" / "PC Backup"));

    // The second request for the same name must be told apart from the first: 409 instead of 201.
    const Reply again =
        http.post_json("/api/mkdir", {{"path", ""}, {"scope", "home"}, {"name", "Backups"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.object().contains("error"));

    // Only the last level is created. A missing parent gives 404 and is not made on the way,
    // unlike the folders in an upload's rel_path.
    const Reply no_parent =
        http.post_json("/api/mkdir", {{"path", "Missing"}, {"scope", "home"}, {"name", "x"}});
    EXPECT_EQ(no_parent.status, 404);
    EXPECT_FALSE(fs::exists(server.user_root() / "Missing"));

    // A scope other than home is refused here, while calls elsewhere that leave the scope out
    // succeed.
    const Reply other_scope =
        http.post_json("/api/mkdir", {{"path", ""}, {"scope", "shared"}, {"name", "y"}});
    EXPECT_EQ(other_scope.status, 400);
}

// --- upload check --------------------------------------------------------------------------

TEST_F(StorageServerTest, CheckSkipsFilesHeldWithTheSameSizeAndListsRefusals) {
    sign_in();
    // The tree is put straight on disk, not through the API, so the check has to look at the
    // folder itself and cannot rely on a record of earlier uploads.
    fs::create_directories(server.user_root() / "T" / "sub" / "folder");
    // The temporary stream is closed at the end of the statement, so the five bytes are in the
    // file before the server is asked about it.
    std::ofstream(server.user_root() / "T" / "sub" / "have.txt") << "12345";
    std::ofstream(server.user_root() / "T" / "plain.txt") << "x";

    struct Case {
        std::string rel_path;
        json size;
        json expected;  // the whole answer, or null when "errors" is expected
    };
    // The first two cases differ in size alone: have.txt holds 5 bytes, so 5 is skipped and 6 is
    // not. Missing folders are no error, as the upload would create them. The refusals cover
    // clashes between file and folder, paths that climb or have an empty part, a backslash and a
    // negative size.
    const std::vector<Case> cases = {
        {"sub/have.txt", 5, {{"ok", true}, {"skipped", true}}},
        {"sub/have.txt", 6, {{"ok", true}, {"skipped", false}}},
        {"sub/new.txt", 6, {{"ok", true}, {"skipped", false}}},
        {"brand/new/deep.txt", 0, {{"ok", true}, {"skipped", false}}},
        {"sub/folder", 3, nullptr},            // a folder where the file would go
        {"plain.txt/inside.txt", 3, nullptr},  // a file where a folder would go
        {"../escape.txt", 3, nullptr},
        {"a//b.txt", 3, nullptr},
        {"bad\\name.txt", 3, nullptr},
        {"sub/have.txt", -1, nullptr},
    };
    for (const auto& c : cases) {
        // In the nested braces the inner list consists of pairs that start with a string and
        // becomes an object; the list around it holds that one object and becomes an array.
        // Dropping a pair of braces would send an object where the array of files belongs.
        const Reply reply = http.post_json(
            "/api/upload/check", {{"path", "T"},
                                  {"scope", "home"},
                                  {"files", {{{"rel_path", c.rel_path}, {"size", c.size}}}}});
        // A refused file still comes back with status 200, because the call as a whole worked and
        // the refusal is part of its answer.
        ASSERT_EQ(reply.status, 200) << c.rel_path;
        const json answer = reply.object();
        if (c.expected.is_null()) {
            ASSERT_TRUE(answer.contains("errors")) << c.rel_path << " " << reply.body;
            ASSERT_EQ(answer["errors"].size(), 1u);
            EXPECT_EQ(answer["errors"][0]["rel_path"], c.rel_path);
            EXPECT_FALSE(answer["errors"][0]["error"].get<std::string>().empty());
            EXPECT_NE(answer["skipped"], true);
        } else {
            EXPECT_EQ(answer, c.expected) << c.rel_path;
        }
    }
    // The base path applies to the whole request, so a bad one fails the call with 400 instead of
    // being listed under errors.
    EXPECT_EQ(http.post_json("/api/upload/check",
                             {{"path", "../x"}, {"files", {{{"rel_path", "a"}, {"size", 1}}}}})
                  .status,
              400);
}

// --- chunked uploads ----------------------------------------------------------------------

TEST_F(StorageServerTest, ChunksInOrderBuildTheFileAndItsFolders) {
    sign_in();
    ASSERT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "Target"}}).status, 201);
    // 2,500,000 bytes in chunks of 1,000,000 give offsets 0, 1,000,000 and 2,000,000 and a last
    // chunk of 500,000.
    const std::string content = pattern_bytes(2500000, 7);
    const std::size_t chunk = 1000000;
    // The space and the non-ASCII letter test the encoding on the way to the disk. The two folders
    // do not exist yet; Target was made beforehand.
    const std::string rel = "deep er/nested/file ü.bin";
    for (int index = 0; index < 3; ++index) {
        const std::size_t offset = index * chunk;
        // substr stops at the end of the string, so the last, shorter chunk needs no special case.
        const std::string part = content.substr(offset, chunk);
        const Reply reply = http.upload_chunk(
            chunk_query("Target", rel, "1700000000-abc", offset, content.size(), index, 3), part);
        ASSERT_EQ(reply.status, 200) << reply.body;
        if (index < 2) {
            EXPECT_EQ(reply.object()["ok"], true);
            EXPECT_NE(reply.object()["done"], true);
            // Until the last chunk is in, the final name must not exist, so nobody can read a
            // half-written file under it.
            EXPECT_FALSE(fs::exists(server.user_root() / "Target" / rel)) << "visible before done";
        } else {
            EXPECT_EQ(reply.object()["done"], true);
        }
    }
    EXPECT_EQ(server.read_user_file("Target/" + rel), content);

    // A later upload replaces the file; an empty file is one empty chunk.
    ASSERT_EQ(
        http.upload_chunk(chunk_query("Target", rel, "second", 0, 3, 0, 1), "new").object()["done"],
        true);
    // The new content is much shorter than the old, so an overwrite that failed to drop the old
    // tail would show here.
    EXPECT_EQ(server.read_user_file("Target/" + rel), "new");
    ASSERT_EQ(http.upload_chunk(chunk_query("Target", "empty.txt", "third", 0, 0, 0, 1), "")
                  .object()["done"],
              true);
    EXPECT_EQ(server.read_user_file("Target/empty.txt"), "");

    // Nothing of the finished uploads is left in the user's space but the files.
    std::vector<std::string> names;
    // Walks the whole tree, so that a leftover part file or working folder would appear as an
    // extra name.
    for (const auto& entry : fs::recursive_directory_iterator(server.user_root())) {
        names.push_back(fs::relative(entry.path(), server.user_root()).string());
    }
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Target", "Target/deep er", "Target/deep er/nested",
                                        "Target/deep er/nested/file ü.bin", "Target/empty.txt"}));
}

TEST_F(StorageServerTest, ChunkAtTheWrongOffsetIsRefusedAndTheUploadCanGoOn) {
    sign_in();
    const std::string content = pattern_bytes(300, 3);
    ASSERT_EQ(
        http.upload_chunk(chunk_query("", "f.bin", "id", 0, 300, 0, 3), content.substr(0, 100))
            .status,
        200);

    // Skipping ahead, repeating the first chunk's offset and a body past total_size are refused.
    for (const auto& [offset, index, bytes] :
         std::vector<std::tuple<std::uint64_t, int, std::string>>{
             {200, 2, content.substr(200)},
             {50, 1, content.substr(50, 100)},
             {100, 1, std::string(250, 'x')}}) {
        // After the first chunk the server holds 100 of 300 bytes and can only go on at offset
        // 100. 200 leaves a gap, 50 overlaps what is already there, and 100 is the right place,
        // but 100 + 250 = 350 runs past the total.
        const Reply reply =
            http.upload_chunk(chunk_query("", "f.bin", "id", offset, 300, index, 3), bytes);
        EXPECT_EQ(reply.status, 400) << offset;
        EXPECT_FALSE(reply.object().value("error", "").empty());
    }
    // An unknown upload id has received nothing.
    EXPECT_EQ(http.upload_chunk(chunk_query("", "f.bin", "other", 100, 300, 1, 3),
                                content.substr(100, 100))
                  .status,
              400);

    // The same upload goes on at offset 100, which works only if none of the refusals above moved
    // its position or left bytes behind.
    ASSERT_EQ(
        http.upload_chunk(chunk_query("", "f.bin", "id", 100, 300, 1, 3), content.substr(100, 100))
            .status,
        200);
    const Reply last =
        http.upload_chunk(chunk_query("", "f.bin", "id", 200, 300, 2, 3), content.substr(200));
    EXPECT_EQ(last.object()["done"], true) << last.body;
    EXPECT_EQ(server.read_user_file("f.bin"), content);

    // A folder where the file would go is refused with the first chunk, not after the last.
    fs::create_directory(server.user_root() / "dir");
    // This is chunk 0 of 2, so the clash has to be noticed while the upload is still unfinished.
    EXPECT_EQ(http.upload_chunk(chunk_query("", "dir", "z", 0, 6, 0, 2), "abc").status, 409);

    // A last chunk that leaves the file short of total_size does not publish it.
    ASSERT_EQ(http.upload_chunk(chunk_query("", "short.bin", "s", 0, 10, 0, 1), "12345").status,
              400);
    // Chunk 0 of 1 is the last by its index, but it brings 5 of the 10 announced bytes.
    EXPECT_FALSE(fs::exists(server.user_root() / "short.bin"));
}

// Sends a chunk, cuts the next one off midway, and sends it again in full: the bytes of the
// broken request must have been rolled back. Run over TLS and over plain HTTP, whose bodies
// take different roads to the file.
void expect_cut_off_chunk_rolled_back(StorageServer& server, Http& http) {
    // The ASSERTs below return from this helper only, so a caller with further steps carries on
    // after a failure. The sign-in done here also serves the caller's later requests.
    ASSERT_EQ(http.login(server.username(), server.password()).status, 200);
    const std::string content = pattern_bytes(600000, 9);
    const std::string first = content.substr(0, 300000);
    const std::string second = content.substr(300000);
    ASSERT_EQ(http.upload_chunk(chunk_query("", "cut.bin", "c", 0, 600000, 0, 2), first).status,
              200);

    const std::string target =
        "/api/upload_chunk_raw?" + chunk_query("", "cut.bin", "c", 300000, 600000, 1, 2);
    const Reply aborted = http.post_streamed(target, second, false, 100000);
    // The transfer itself has to fail. If it went through, the rest of the function would prove
    // nothing about rolling back.
    EXPECT_NE(aborted.code, CURLE_OK);

    // The server may still be busy with the broken request: it answers 409 until it is done.
    // Had the cut-off bytes stayed, the offset would no longer match and this would be a 400.
    Reply again;
    // Gives the server up to 200 tries 50 ms apart, about ten seconds of waiting. Any answer other
    // than 409 ends the loop, so a 400 is reported at once by the assertion below and not retried.
    for (int i = 0; i < 200; ++i) {
        again = http.post_streamed(target, second, true);
        if (again.status != 409)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.object()["done"], true);
    // Comparing the full 600,000 bytes also catches cut-off bytes that stayed in the file without
    // upsetting the offset.
    EXPECT_EQ(server.read_user_file("cut.bin"), content);
}

TEST_F(StorageServerTest, ChunkCutOffMidwayIsRolledBackSoItCanBeSentAgain) {
    expect_cut_off_chunk_rolled_back(server, http);
}

TEST_F(StorageServerTest, BodiesLargerThanAChunkAndItsMarginAreRefused) {
    sign_in();
    const std::string too_big(34 * 1024 * 1024, 'z');
    const Reply reply =
        http.upload_chunk(chunk_query("", "big.bin", "b", 0, too_big.size(), 0, 1), too_big);
    // Offset, total and chunk count agree with the body, so its size of 34 MiB is the one thing
    // left to refuse.
    EXPECT_EQ(reply.status, 413);
    EXPECT_FALSE(fs::exists(server.user_root() / "big.bin"));
}

// --- path confinement -------------------------------------------------------------------

TEST_F(StorageServerTest, NoPathReachesOutsideTheUsersFolder) {
    sign_in();
    // Stands for the rest of the disk: both links below point into it, and the end of the test
    // checks that it is unchanged.
    TempDir outside;
    std::ofstream(outside.path() / "target.txt") << "outside";
    fs::create_directory(server.user_root() / "inside");
    fs::create_directory_symlink(outside.path(), server.user_root() / "escape");
    fs::create_symlink(outside.path() / "target.txt", server.user_root() / "linkfile");

    struct MkdirCase {
        std::string path;
        std::string name;
        long status;
    };
    // The forms refused with 400 are judged by their text, including "./inside" and "inside//",
    // which would stay within the folder but are not in plain form. "escape" is a proper name, and
    // only the disk shows it to be a link, hence 409. The name with a zero byte is built with an
    // explicit length, since the literal alone would end at "a".
    for (const auto& c : std::vector<MkdirCase>{{"..", "x", 400},
                                                {"../..", "x", 400},
                                                {"inside/../..", "x", 400},
                                                {"/tmp", "x", 400},
                                                {"./inside", "x", 400},
                                                {"inside//", "x", 400},
                                                {"inside\\..\\..", "x", 400},
                                                {"", "..", 400},
                                                {"", ".", 400},
                                                {"", "a/b", 400},
                                                {"", "a\\b", 400},
                                                {"", std::string("a\0b", 3), 400},
                                                {"", "tab\there", 400},
                                                {"", "", 400},
                                                {"escape", "x", 409}}) {
        const Reply reply =
            http.post_json("/api/mkdir", {{"path", c.path}, {"scope", "home"}, {"name", c.name}});
        EXPECT_EQ(reply.status, c.status)
            << "path=" << c.path << " name=" << c.name << " " << reply.body;
    }

    // Query parameters arrive percent-encoded; decoding must not smuggle anything through.
    for (const char* query :
         {"path=%2e%2e&scope=home&rel_path=x.txt", "path=&scope=home&rel_path=%2e%2e%2fx.txt",
          "path=&scope=home&rel_path=..%5cx.txt", "path=&scope=home&rel_path=%2Fetc%2Fx.txt",
          "path=inside&scope=home&rel_path=a%00b.txt", "path=%2Ftmp&scope=home&rel_path=x.txt",
          "path=&scope=home&rel_path=inside%2F%2E%2E%2F%2E%2E%2Fx.txt"}) {
        // These queries are written out by hand because chunk_query would encode the percent signs
        // again and turn %2e into %252e. The other parameters fit the three-byte body, so the path
        // is the one reason left for a 400.
        const Reply reply = http.upload_chunk(
            std::string(query) + "&upload_id=u&offset=0&total_size=3&chunk_index=0&chunk_count=1",
            "bad");
        EXPECT_EQ(reply.status, 400) << query << " " << reply.body;
    }

    // A link planted in the storage is never followed: not as a folder...
    EXPECT_EQ(http.upload_chunk(chunk_query("escape", "x.txt", "u1", 0, 3, 0, 1), "bad").status,
              409);
    // Here the link is part of rel_path instead of the base path, and it has to be refused in the
    // same way.
    EXPECT_EQ(http.upload_chunk(chunk_query("", "escape/x.txt", "u2", 0, 3, 0, 1), "bad").status,
              409);
    // The size given is the true size of the file behind the link: "outside" has 7 bytes. A check
    // that followed the link would therefore answer skipped instead of an error.
    const Reply check = http.post_json(
        "/api/upload/check",
        {{"path", "escape"}, {"files", {{{"rel_path", "target.txt"}, {"size", 7}}}}});
    EXPECT_TRUE(check.object().contains("errors")) << check.body;
    // ...nor as a file: uploading over the link replaces the link, not what it points to.
    const Reply over = http.upload_chunk(chunk_query("", "linkfile", "u3", 0, 3, 0, 1), "new");
    EXPECT_EQ(over.object()["done"], true) << over.body;
    // Must be checked separately, as read_file follows links and would return "new" as well if the
    // upload had been written through to the target.
    EXPECT_FALSE(fs::is_symlink(server.user_root() / "linkfile"));
    EXPECT_EQ(read_file(server.user_root() / "linkfile"), "new");

    EXPECT_EQ(read_file(outside.path() / "target.txt"), "outside");
    std::vector<fs::path> outside_entries(fs::directory_iterator(outside.path()),
                                          fs::directory_iterator());
    // Just target.txt may be there. A file written through the "escape" link would make it two.
    EXPECT_EQ(outside_entries.size(), 1u);
    // x and x.txt are the names the climbing cases tried to create, so neither may turn up in the
    // server's data folder.
    EXPECT_FALSE(fs::exists(server.data_dir() / "x"));
    EXPECT_FALSE(fs::exists(server.data_dir() / "x.txt"));
}

// --- WebDAV probe ------------------------------------------------------------------------------

TEST_F(StorageServerTest, DavProbeAnswersWithoutCredentials) {
    // There is no sign-in before this request, and unlike the API calls it must not answer 401.
    const Reply reply = http.request("OPTIONS", "/dav/");
    EXPECT_EQ(reply.status, 200);
    // Both headers are compared as whole strings, so the order and spacing of the lists are part
    // of what is tested.
    EXPECT_EQ(reply.header("DAV"), "1, 2");
    EXPECT_EQ(reply.header("Allow"),
              "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, MKCOL, MOVE, COPY");
}

// --- share links ----------------------------------------------------------------------------

class ShareLinkTest : public ::testing::Test {
  protected:
    // Lays out a shared folder with its traps and returns its path. It is static because it runs
    // while the fixture is still being constructed and may rely on nothing but the directory
    // passed in.
    static fs::path make_share(const TempDir& dir) {
        dir.write("share/Vexmoor-Drive-1.2.0-x64.zip", "zip bytes");
        dir.write("share/updates/latest.json", R"({"version": "1.2.0"})");
        // The name holds characters that are special in HTML, for the escaping test. The quotes
        // and the ampersand also need encoding in a link.
        dir.write("share/<b>&\"odd\".txt", "odd");
        // Lies next to the share, not in it, so one step up from the share would reach it.
        dir.write("secret.txt", "secret");
        fs::create_symlink(dir.path() / "secret.txt", dir.path() / "share" / "leak");
        // Points at the parent of the share, so following it would reach secret.txt and also lead
        // back into the share itself.
        fs::create_directory_symlink(dir.path(), dir.path() / "share" / "leakdir");
        return dir.path() / "share";
    }

    // The option takes the share's id and its folder as id=folder. The id is what follows /s/ in
    // the addresses below.
    ShareLinkTest() : server({"--share", "Abc123=" + make_share(files).string()}), http(server) {}

    // Declared before server because the server's arguments are computed from it. It is also
    // destroyed after the server, so the folder stays in place for as long as the server runs.
    TempDir files;
    StorageServer server;
    Http http;
};

TEST_F(ShareLinkTest, PageListsFilesEachWithADownloadLink) {
    const Reply page = http.request("GET", "/s/Abc123");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.header("Content-Type").find("text/html"), std::string::npos);
    const std::string& html = page.body;
    const auto name = html.find("Vexmoor-Drive-1.2.0-x64.zip");
    ASSERT_NE(name, std::string::npos) << html;
    const std::string link =
        "<a href=\"/s/Abc123/download?path=Vexmoor-Drive-1.2.0-x64.zip\">Download</a>";
    // The search starts at the position of the name, so the link has to follow the name it belongs
    // to.
    EXPECT_NE(html.find(link, name), std::string::npos) << html;
    // Names are escaped; links and what they point to are not listed.
    EXPECT_NE(html.find("&lt;b&gt;&amp;&quot;odd&quot;.txt"), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>&"), std::string::npos);
    // This one search covers both links, as "leakdir" contains "leak".
    EXPECT_EQ(html.find("leak"), std::string::npos);

    const Reply sub = http.request("GET", "/s/Abc123?path=updates");
    // The slash in the path appears as %2F inside the query, and the download request below sends
    // it back in the same form.
    EXPECT_NE(sub.body.find("/s/Abc123/download?path=updates%2Flatest.json\">Download</a>"),
              std::string::npos)
        << sub.body;

    const Reply download = http.request("GET", "/s/Abc123/download?path=updates%2Flatest.json");
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, R"({"version": "1.2.0"})");
    // The path decodes to the odd name with its angle brackets, ampersand and quotes, so a file
    // that needs escaping in the page can still be fetched.
    EXPECT_EQ(http.request("GET", "/s/Abc123/download?path=%3Cb%3E%26%22odd%22.txt").body, "odd");
}

TEST_F(ShareLinkTest, ListsAsJsonWhenTheClientPrefersIt) {
    const Reply reply = http.request("GET", "/s/Abc123", "", "", {"Accept: application/json"});
    ASSERT_EQ(reply.status, 200);
    const json listing = reply.object();
    ASSERT_TRUE(listing.contains("files")) << reply.body;
    // Without this flag an empty listing would pass, because the checks in the loop would not run
    // at all.
    bool found = false;
    for (const auto& file : listing["files"]) {
        if (file["name"] == "Vexmoor-Drive-1.2.0-x64.zip") {
            found = true;
            // The file was written with the text "zip bytes", which is 9 bytes long.
            EXPECT_EQ(file["size"], 9);
            EXPECT_EQ(file["download_url"], "/s/Abc123/download?path=Vexmoor-Drive-1.2.0-x64.zip");
        }
    }
    EXPECT_TRUE(found);
    // text/html has no q value and so counts as 1, which beats the 0.9 given for JSON. Merely
    // naming JSON in the header is not enough to get it.
    const Reply html =
        http.request("GET", "/s/Abc123", "", "", {"Accept: text/html, application/json;q=0.9"});
    EXPECT_NE(html.header("Content-Type").find("text/html"), std::string::npos);
}

TEST_F(ShareLinkTest, DownloadsStayInsideTheShare) {
    // Mixes climbing paths in several encodings, links, a folder asked for as a download, a
    // missing path and an unknown share. They share one answer, 404, so the reply does not tell a
    // forbidden file from one that does not exist.
    for (const char* target :
         {"/s/Abc123/download?path=..%2Fsecret.txt", "/s/Abc123/download?path=%2e%2e%2fsecret.txt",
          "/s/Abc123/download?path=../secret.txt", "/s/Abc123/download?path=%2Fetc%2Fpasswd",
          "/s/Abc123/download?path=leak", "/s/Abc123/download?path=leakdir%2Fsecret.txt",
          "/s/Abc123/download?path=updates%5C..%5C..%5Csecret.txt",
          "/s/Abc123/download?path=updates", "/s/Abc123/download", "/s/Abc123?path=..",
          "/s/Abc123?path=leakdir", "/s/Nope/download?path=Vexmoor-Drive-1.2.0-x64.zip",
          "/s/Abc123/../../secret.txt"}) {
        const Reply reply = http.request("GET", target);
        EXPECT_EQ(reply.status, 404) << target;
        // Rules out the content of the file and also an error page that repeats the requested
        // name.
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << target;
    }
}

// --- fault injection ----------------------------------------------------------------------

TEST_F(StorageServerTest, StatusFaultAnswersTheNthMatchingRequestsForTheirCount) {
    sign_in();
    // Comes after the sign-in, so the login is not in the log and the indexes used below start at
    // the first upload.
    server.reset();
    // With nth 2 and times 2 the fault hits the second and third matching requests and is then
    // used up, which gives 200, 503, 503, 200 for the four uploads.
    server.add_fault({{"method", "POST"},
                      {"path", "/api/upload_chunk_raw"},
                      {"nth", 2},
                      {"times", 2},
                      {"action", "status"},
                      {"status", 503},
                      {"reason", "Busy Now"},
                      {"body", R"({"error":"try later"})"}});
    std::vector<long> statuses;
    for (int i = 0; i < 4; ++i) {
        const Reply reply =
            http.upload_chunk(chunk_query("", "f" + std::to_string(i), "id", 0, 4, 0, 1), "data");
        statuses.push_back(reply.status);
        if (reply.status == 503) {
            EXPECT_EQ(reply.object(), json({{"error", "try later"}}));
            // The reason text is looked for in the raw headers, since the status number alone does
            // not carry it.
            EXPECT_NE(reply.headers.find("503 Busy Now"), std::string::npos) << reply.headers;
        }
    }
    EXPECT_EQ(statuses, (std::vector<long>{200, 503, 503, 200}));
    EXPECT_TRUE(fs::exists(server.user_root() / "f0"));
    // f1 belongs to the second request, the first one hit: a faulted upload must not leave a file.
    EXPECT_FALSE(fs::exists(server.user_root() / "f1"));
    // Other paths are not counted.
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "d"}}).status, 201);

    // The faulted requests' bodies were read and logged like any other.
    const json log = server.requests();
    // Four uploads and one mkdir.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1]["body_bytes"], 4);
    EXPECT_EQ(log[1]["fault"], "status");
}

TEST_F(StorageServerTest, ExpireSessionFaultSignsTheCallerOut) {
    sign_in();
    // With neither nth nor times given, the fault applies to the first matching request.
    server.add_fault({{"path", "/api/mkdir"}, {"action", "expire_session"}});
    const Reply first = http.post_json("/api/mkdir", {{"path", ""}, {"name", "a"}});
    EXPECT_EQ(first.status, 401);
    EXPECT_EQ(first.object()["error"], "Not signed in.");
    // This 401 is due to the session being gone, which the fault on the first call brought about.
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "a"}}).status, 401);
    sign_in();
    // 201 and not 409, so neither of the refused calls had created the folder. It also shows that
    // signing in again is enough to recover.
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "a"}}).status, 201);
}

TEST_F(StorageServerTest, DelayFaultAnswersLate) {
    sign_in();
    server.add_fault({{"path", "/api/mkdir"}, {"action", "delay"}, {"delay_ms", 300}});
    // steady_clock cannot be set back or forward, so a clock adjustment during the test does not
    // distort the measurement.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http.post_json("/api/mkdir", {{"path", ""}, {"name", "slow"}}).status, 201);
    // Only the lower bound is checked, because an upper one would depend on how busy the machine
    // is. The 201 above shows that the request was delayed but still carried out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(StorageServerTest, DropFaultClosesTheConnectionWithoutAnAnswer) {
    sign_in();
    server.reset();
    // libcurl silently sends a request again, once, on a new connection when a kept-alive one
    // closes without an answer; so it takes two drops for the client to see the failure.
    server.add_fault({{"path", "/api/upload_chunk_raw"}, {"action", "drop"}, {"times", 2}});
    const std::string body = pattern_bytes(2 * 1024 * 1024, 5);
    const Reply dropped =
        http.upload_chunk(chunk_query("", "d.bin", "d", 0, body.size(), 0, 1), body);
    EXPECT_NE(dropped.code, CURLE_OK);
    // Status 0 means that no response line arrived, as opposed to an error answered by the server.
    EXPECT_EQ(dropped.status, 0);
    // Uses the same upload id and offset 0 again, so it succeeds only if the dropped requests left
    // no bytes counted for this upload.
    const Reply retry =
        http.upload_chunk(chunk_query("", "d.bin", "d", 0, body.size(), 0, 1), body);
    EXPECT_EQ(retry.object()["done"], true) << retry.body;
    const json log = server.requests();
    // The first upload_chunk call accounts for two entries, the request and libcurl's own repeat,
    // and the retry for the third.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["fault"], "drop");
    EXPECT_EQ(log[1]["fault"], "drop");
    EXPECT_FALSE(log[2].contains("fault"));
}

TEST_F(StorageServerTest, RequestLogRecordsEachRequestInOrder) {
    // The log is emptied before the logins here, so that they are recorded: the failed login, the
    // sign-in and the upload make three entries.
    server.reset();
    EXPECT_EQ(http.login("ann", "nope").status, 401);
    sign_in();
    // Written by hand with a '+' in the name, since the log has to show the query just as it was
    // sent, neither decoded nor encoded anew.
    const std::string query =
        "path=A&scope=home&rel_path=b+c.txt&upload_id=9-x&offset=0&total_size=2&"
        "chunk_index=0&chunk_count=1";
    http.upload_chunk(query, "hi");
    const json log = server.requests();
    ASSERT_EQ(log.size(), 3u);
    // Computed from the same JSON instead of being a fixed number. The compact text has 36 bytes,
    // and the order of the keys does not change that.
    const std::size_t login_bytes = json({{"username", "ann"}, {"password", "nope"}}).dump().size();
    // Compares the entire entry, so an extra key, such as a fault or the body with its password,
    // would make the test fail.
    EXPECT_EQ(log[0], json({{"method", "POST"},
                            {"path", "/api/login"},
                            {"query", ""},
                            {"content_type", "application/json"},
                            {"body_bytes", login_bytes},
                            {"has_session_cookie", false}}));
    EXPECT_EQ(log[2]["path"], "/api/upload_chunk_raw");
    EXPECT_EQ(log[2]["query"], query);
    EXPECT_EQ(log[2]["content_type"], "application/octet-stream");
    EXPECT_EQ(log[2]["body_bytes"], 2);
    // The cookie comes from the sign-in just before; the failed login in log[0] was sent without
    // one.
    EXPECT_EQ(log[2]["has_session_cookie"], true);

    server.reset();
    EXPECT_TRUE(server.requests().empty());
    // An unknown action has to be reported to the test that asked for it, as a mistyped fault
    // would otherwise just never happen.
    EXPECT_THROW(server.add_fault({{"action", "explode"}}), std::runtime_error);
}

TEST(StorageServerControlTest, ControlApiIsOffUnlessAskedFor) {
    StorageServer server({}, StorageServer::NO_TEST_CONTROL);
    Http http(server);
    // The answer is 404, as for a path that does not exist, and no sign-in is involved.
    EXPECT_EQ(http.request("GET", "/_control/requests").status, 404);
    EXPECT_EQ(
        http.request("POST", "/_control/faults", R"({"action":"drop"})", "application/json").status,
        404);
    // The ordinary service has to work as usual with the control calls switched off.
    EXPECT_EQ(http.login(server.username(), server.password()).status, 200);
}

// --- transport -------------------------------------------------------------------------------

TEST(StorageServerPlainTest, PlainHttpCookieIsNotMarkedSecure) {
    StorageServer server({"--plain"});
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix.
    ASSERT_EQ(server.base_url().rfind("http://127.0.0.1:", 0), 0u) << server.base_url();
    Http http(server);
    const Reply reply = http.login(server.username(), server.password());
    EXPECT_EQ(reply.status, 200);
    // Cookies marked Secure are meant for HTTPS connections, so with the mark a client could drop
    // the session over plain HTTP.
    EXPECT_EQ(reply.header("Set-Cookie").find("Secure"), std::string::npos);
}

TEST(StorageServerPlainTest, LargeChunksAndRollBackOverPlainHttp) {
    StorageServer server({"--plain"});
    Http http(server);
    // Also signs the client in, which the uploads below depend on.
    expect_cut_off_chunk_rolled_back(server, http);

    const std::size_t chunk = 5 * 1024 * 1024;
    // The extra byte makes a third chunk: 5 MiB, 5 MiB and 1 byte, 10,485,761 bytes in total. This
    // tests a last chunk of the smallest non-empty size.
    const std::string content = pattern_bytes(2 * chunk + 1, 11);
    for (int index = 0; index < 3; ++index) {
        const Reply reply = http.upload_chunk(
            chunk_query("", "big.bin", "p", index * chunk, content.size(), index, 3),
            content.substr(index * chunk, chunk));
        ASSERT_EQ(reply.status, 200) << reply.body;
    }
    EXPECT_EQ(server.read_user_file("big.bin"), content);
}

TEST_F(StorageServerTest, GeneratedKeyIsReadableOnlyByTheOwner) {
    struct stat info {};
    // The key is expected in the same folder as the CA file. The return value is checked first,
    // because info would stay zeroed if the file were missing.
    ASSERT_EQ(::stat((server.ca_file().parent_path() / "server-key.pem").c_str(), &info), 0);
    // The mask removes the file type and special bits and leaves the nine permission bits: read
    // and write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(fs::exists(server.ca_file()));
}

}  // namespace
}  // namespace vexmoor::testing
