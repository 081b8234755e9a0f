// The HTTPS transport against the reference server over real HTTPS on 127.0.0.1: GET, OPTIONS
// and other methods with their headers, Basic authentication, streamed bodies, the body cap,
// per-call time-outs and certificate refusal.
#include "http/http_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Exercises a session against one reference server that the whole suite shares, and judges it by
// the answers and by the server's own request log. The server, the folder it shares and the
// content of the large file are built once and kept in static pointers. SetUp() resets the server
// before each test, and this matters because tests read the log by index and expect an exact
// number of entries. Each test makes its own session, so state left in one by an earlier call can
// only be what that test itself put there.
constexpr std::size_t BIG_FILE_BYTES = 300000;

class HttpSessionTest : public ::testing::Test {
  protected:
    // The share folder has to exist before the server starts, because its path is one of the
    // server's arguments.
    static void SetUpTestSuite() {
        share_ = new testing::TempDir();
        big_content_ = new std::string(BIG_FILE_BYTES, '\0');
        // Byte i is the letter at i % 26, so content read from a wrong offset differs from the
        // expected text unless the shift is a multiple of 26. Byte 1000, for example, is 'm',
        // since 1000 % 26 is 12.
        for (std::size_t i = 0; i < big_content_->size(); ++i) {
            (*big_content_)[i] = static_cast<char>('a' + i % 26);
        }
        // The stream is a temporary that closes at the end of this statement, so all 300000 bytes
        // are written out before the server starts on the next line.
        std::ofstream(share_->path() / "big.bin", std::ios::binary) << *big_content_;
        server_ = new testing::StorageServer({"--share", "updates=" + share_->path().string()});
    }
    static void TearDownTestSuite() {
        // The server goes first, while the folder it shares is still there.
        delete server_;
        delete share_;
        delete big_content_;
    }
    void SetUp() override { server_->reset(); }

    static testing::StorageServer& server() { return *server_; }
    // Returns a new session with the server's own CA file. Without that file the handshake with
    // this server fails, as the certificate test at the end shows.
    static HttpSession trusting_session() {
        HttpSessionOptions options;
        options.ca_file = server().ca_file().string();
        options.user_agent = "HttpSessionTest";
        return HttpSession(options);
    }
    static std::string url(const std::string& path) { return server().base_url() + path; }

    static testing::TempDir* share_;
    static testing::StorageServer* server_;
    static std::string* big_content_;
};

testing::TempDir* HttpSessionTest::share_ = nullptr;
testing::StorageServer* HttpSessionTest::server_ = nullptr;
std::string* HttpSessionTest::big_content_ = nullptr;

TEST_F(HttpSessionTest, GetSendsHeadersAndReadsTheAnswersHeaders) {
    HttpSession http = trusting_session();
    struct Case {
        std::string accept;
        std::string content_type;
        std::string body_part;
    };
    const Case cases[] = {
        {"Accept: application/json", "application/json", R"("share":"updates")"},
        {"Accept: text/html", "text/html", "big.bin"},
    };
    for (const Case& c : cases) {
        HttpCallOptions call;
        call.headers = {c.accept};
        const HttpResponse page = http.get(url("/s/updates"), call);
        EXPECT_EQ(page.status, 200) << c.accept;
        EXPECT_EQ(page.reason, "OK") << c.accept;
        EXPECT_THAT(page.headers.combined("content-type"), HasSubstr(c.content_type)) << c.accept;
        // ElementsAre asks for exactly one Vary field; the upper-case name also checks that the
        // lookup ignores case.
        EXPECT_THAT(page.headers.values("VARY"), ElementsAre("Accept")) << c.accept;
        EXPECT_THAT(page.body, HasSubstr(c.body_part)) << c.accept;
    }
    const auto log = server().requests();
    // Fatal on purpose: the lines below index the log and would read past its end if it were
    // shorter.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].value("method", ""), "GET");
    EXPECT_EQ(log[0].value("path", ""), "/s/updates");
}

TEST_F(HttpSessionTest, OptionsReadsTheDavHeadersAndLeavesTheSessionAsItWas) {
    HttpSession http = trusting_session();
    const HttpResponse probe = http.options(url("/dav/"));
    EXPECT_EQ(probe.status, 200);
    // values() gives one element per header field and does not split at commas, so "1, 2" is a
    // single element.
    EXPECT_THAT(probe.headers.values("dav"), ElementsAre("1, 2"));
    EXPECT_THAT(probe.headers.combined("Allow"), HasSubstr("PROPFIND"));
    EXPECT_TRUE(probe.headers.contains("ms-author-via"));

    // The next calls use their own methods, not OPTIONS again.
    EXPECT_EQ(http.get(url("/dav/")).status, 401);  // a read of the folder needs credentials
    // The body is passed as a pointer and a length, so this string has to live until the call
    // returns.
    const std::string login =
        nlohmann::json{{"username", server().username()}, {"password", server().password()}}.dump();
    const HttpResponse signed_in = http.post(url("/api/login"), login.data(), login.size(),
                                             {"Content-Type: application/json"});
    EXPECT_EQ(signed_in.status, 200) << signed_in.body;
    EXPECT_EQ(signed_in.headers.values("set-cookie").size(), 1u);

    const auto log = server().requests();
    ASSERT_EQ(log.size(), 3u);
    // The order of the log proves the point: had OPTIONS stuck to the session, entries 1 and 2
    // would carry it too.
    EXPECT_EQ(log[0].value("method", ""), "OPTIONS");
    EXPECT_EQ(log[1].value("method", ""), "GET");
    EXPECT_EQ(log[2].value("method", ""), "POST");
}

TEST_F(HttpSessionTest, BasicAuthHoldsForItsCallOnlyAndStreamedBodiesReachTheSink) {
    // Written straight into the account's folder on the server, without an upload; the server then
    // offers it as /dav/dav-file.bin.
    const std::string file = server().user_root().string() + "/dav-file.bin";
    std::ofstream(file, std::ios::binary) << *big_content_;
    HttpSession session = trusting_session();
    HttpCallOptions with_account;
    with_account.basic_auth = HttpBasicAuth{server().username(), server().password()};
    with_account.headers = {"Depth: 1"};
    with_account.deadline = std::chrono::seconds(5);
    const HttpResponse listed = session.request(
        "PROPFIND", url("/dav/"),
        "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><allprop/></propfind>", with_account);
    EXPECT_EQ(listed.status, 207);
    EXPECT_THAT(listed.body, HasSubstr("dav-file.bin"));
    // The next call without an account sends none.
    HttpCallOptions no_account;
    no_account.deadline = std::chrono::seconds(5);
    // Same session, same method and same folder as the call that got 207, so only the credentials
    // can explain the 401.
    EXPECT_EQ(session.request("PROPFIND", url("/dav/"), "", no_account).status, 401);

    std::string received;
    long status_seen = 0;
    // The sink holds references to received and status_seen and is used for two downloads, so both
    // variables must outlive it. Returning true lets the transfer go on.
    const HttpBodySink sink{[&](const HttpResponse& head, std::string_view bytes) {
        status_seen = head.status;
        received.append(bytes);
        return true;
    }};
    // The assignment replaces the list, so the Depth header of the PROPFIND call is not sent
    // along.
    with_account.headers = {"Range: bytes=1000-"};
    const HttpResponse ranged = session.get_streamed(url("/dav/dav-file.bin"), sink, with_account);
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(status_seen, 206);
    EXPECT_TRUE(ranged.body.empty());
    EXPECT_EQ(received, big_content_->substr(1000));
    // The last position in Content-Range is inclusive: 300000 bytes from offset 1000 give "bytes
    // 1000-299999/300000", which is 299000 bytes.
    EXPECT_EQ(
        ranged.headers.combined("Content-Range"),
        "bytes 1000-" + std::to_string(BIG_FILE_BYTES - 1) + "/" + std::to_string(BIG_FILE_BYTES));

    // An error answer's body stays in the response; a sink that refuses ends the transfer.
    received.clear();
    const HttpResponse refused = session.get_streamed(url("/dav/dav-file.bin"), sink, no_account);
    EXPECT_EQ(refused.status, 401);
    EXPECT_TRUE(received.empty());
    const HttpBodySink stop_at_once{[](const HttpResponse&, std::string_view) { return false; }};
    // Without the Range header this asks for the whole file, and the sink gives up at its first
    // piece.
    with_account.headers.clear();
    EXPECT_THROW(session.get_streamed(url("/dav/dav-file.bin"), stop_at_once, with_account),
                 HttpStreamStopped);
    // The session is fine afterwards.
    EXPECT_EQ(session.request("HEAD", url("/dav/dav-file.bin"), "", with_account).status, 200);
}

TEST_F(HttpSessionTest, AnswerBodyBeyondTheCapFails) {
    HttpSession http = trusting_session();
    const std::string file = url("/s/updates/download?path=big.bin");
    HttpCallOptions capped;
    // The file is 300000 bytes and the cap 299999, so a single byte too many has to be enough for
    // the error.
    capped.max_body_bytes = BIG_FILE_BYTES - 1;
    EXPECT_THROW(http.get(file, capped), HttpBodyTooLargeError);

    // A body of exactly the cap is whole, and the session goes on after a refusal.
    capped.max_body_bytes = BIG_FILE_BYTES;
    const HttpResponse whole = http.get(file, capped);
    EXPECT_EQ(whole.status, 200);
    ASSERT_EQ(whole.body.size(), BIG_FILE_BYTES);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 300000
    // characters.
    EXPECT_TRUE(whole.body == *big_content_);
}

TEST_F(HttpSessionTest, ReadTimeOutOfOneCallEndsThatCallOnly) {
    HttpSession http = trusting_session();
    server().add_fault(
        {{"method", "GET"}, {"path", "/s/updates"}, {"action", "delay"}, {"delay_ms", 3000}});
    HttpCallOptions impatient;
    // The delay of 3 s lies between the two limits of 5 s and 1 s, so the call fails only if the
    // shorter one governs the wait for the answer.
    impatient.timeouts = HttpTimeouts{std::chrono::seconds(5), std::chrono::seconds(1)};
    EXPECT_THROW(http.get(url("/s/updates"), impatient), HttpSendError);

    // The session's own 300 s read time-out holds again for the next call.
    server().add_fault(
        {{"method", "GET"}, {"path", "/s/updates"}, {"action", "delay"}, {"delay_ms", 2000}});
    // A delay of 2 s would break the 1 s limit of the call before, so status 200 shows that the
    // limit went away with that call.
    EXPECT_EQ(http.get(url("/s/updates")).status, 200);
}

TEST_F(HttpSessionTest, UntrustedCertificateAndPlainHttpAreRefused) {
    testing::StorageServer plain({"--plain"});
    struct Case {
        std::string name;
        std::string ca_file;
        std::string url;
        std::string message_part;
    };
    const Case cases[] = {
        {"system store only", "", url("/dav/"), "certificate"},
        {"plain http", server().ca_file().string(), plain.base_url() + "/dav/", "http"},
    };
    // The CA file is an option of the session and not of the call, so each case needs a session of
    // its own.
    for (const Case& c : cases) {
        HttpSessionOptions options;
        options.ca_file = c.ca_file;
        HttpSession http(options);
        try {
            http.options(c.url);
            // Reached only when the call returns, which means that the connection was accepted.
            ADD_FAILURE() << c.name << ": answered";
        } catch (const HttpSendError& failure) {
            EXPECT_THAT(failure.what(), HasSubstr(c.message_part)) << c.name;
        }
    }
    // Both refusals come before a request is logged, so neither server saw a method, a path or a
    // header.
    EXPECT_TRUE(server().requests().empty());
    EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace vexmoor
