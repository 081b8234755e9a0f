// The storage client against the reference server over real HTTPS on 127.0.0.1: answers,
// retries, uploads in chunks, the stop flag, sessions and certificate checks.
#include "engine/storage_client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#include <functional>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/sleep_with_stop.h"
#include "core/stop_event.h"
#include "engine/upload_budget.h"
#include "support/storage_server_fixture.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// (error type, message) of what a call raised; ("none", "") when it returned.
using Failure = std::pair<std::string, std::string>;

// Runs the call and turns its outcome into a value, so that EXPECT_EQ can compare type and message
// together and print both on a mismatch. Handlers are tried in order, so a StorageAuthError is
// reported under its own name even where the BackupError handler would match it too. Any other
// exception passes through to GoogleTest and fails the test.
template <typename Call>
Failure failure_of(Call&& call) {
    try {
        call();
    } catch (const StorageAuthError& error) {
        return {"StorageAuthError", error.what()};
    } catch (const BackupError& error) {
        return {"BackupError", error.what()};
    }
    return {"none", ""};
}

// Equal to what failure_of returns after a call that did not throw, so success and failure cases
// can share one table.
const Failure NO_FAILURE{"none", ""};

// One call of a client's sleeper. The pointer is kept only to compare which flag the client handed
// over; it may be null and is never followed through this struct.
struct Wait {
    double seconds;
    const StopEvent* stop_event;
};

// Fills the string with a xorshift sequence from a fixed seed: the same size gives the same bytes
// in every run, and a shorter content is a prefix of a longer one. The bytes vary along the file,
// so a chunk stored at the wrong offset changes the result, which a file of equal bytes would
// hide.
std::string content_of_size(std::size_t size) {
    std::string content(size, '\0');
    // The seed must not be zero: shifts and XORs of zero give zero again, and the whole content
    // would be zero bytes.
    std::uint32_t state = 2463534242u;
    for (char& c : content) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the low eight bits of the 32-bit state.
        c = static_cast<char>(state);
    }
    return content;
}

// Reads the id out of a logged request's query, up to the next "&" or the end. Gives an empty
// string when there is no such parameter, and throws when the log entry has no "query" field.
std::string upload_id_of(const json& request) {
    static const std::regex pattern("upload_id=([^&]*)");
    std::smatch match;
    // Needs a name of its own: the match holds iterators into this string, so it has to live until
    // match[1].str() has made its copy.
    const std::string query = request.at("query").get<std::string>();
    return std::regex_search(query, match, pattern) ? match[1].str() : std::string();
}

// All tests of the suite share one server process-wide, while lines_, waits_ and the temporary
// directory are new for each test. A server reset empties the request log and the faults but keeps
// stored files and sessions, as the tests below rely on. That is why the tests write under folder
// names of their own: a file left by another test could turn an upload into a skip.
class StorageClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new testing::StorageServer(); }
    // Setting the pointer back to null leaves the suite ready for another SetUpTestSuite, as when
    // the tests are run repeatedly.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Drops faults that an earlier test added but did not use up, which would otherwise hit this
    // test's requests.
    void SetUp() override { server().reset(); }

    // Valid only between SetUpTestSuite and TearDownTestSuite. Being static, it can also be called
    // from lambdas that capture nothing.
    static testing::StorageServer& server() { return *server_; }

    // A client that trusts the server's CA, writes its lines into lines_ and records its waits
    // in waits_ without spending them.
    std::unique_ptr<StorageClient> make_client(std::optional<std::string> ca_file = std::nullopt,
                                               std::string base_url = {}) {
        StorageClientOptions options;
        // Only a missing value selects the test CA. A string that is present but empty is passed
        // on as it is, which is how the certificate test gets a client without that CA.
        options.ca_file = ca_file ? *ca_file : server().ca_file().string();
        // This callback and the line callback below capture the fixture, so a client must not
        // outlive the test that made it.
        options.sleeper = [this](double seconds, const StopEvent* stop_event) {
            waits_.push_back({seconds, stop_event});
        };
        return std::make_unique<StorageClient>(
            base_url.empty() ? server().base_url() : base_url,
            [this](const std::string& line) { lines_.push_back(line); }, std::move(options));
    }

    // A signed-in client; the request log and the faults start empty after it.
    std::unique_ptr<StorageClient> signed_in_client() {
        // The login is sent for real and would be the first entry in the log; the reset after it
        // lets a test count from zero. The session survives that reset, but lines_ and waits_ are
        // not touched by it, so a test that used them before has to clear them itself.
        auto client = make_client();
        client->login(server().username(), server().password());
        server().reset();
        return client;
    }

    // Picks the logged requests with exactly this path, in the order of the log. The query is a
    // separate field and plays no part in the comparison. Without a match the result is an empty
    // array, so size() and empty() can be used directly.
    static json requests_to(std::string_view path) {
        json matching = json::array();
        for (const json& request : server().requests()) {
            if (request.at("path") == path) {
                matching.push_back(request);
            }
        }
        return matching;
    }

    // Leaves out the stop flags, so that a test can compare the delays with a plain list of
    // numbers.
    std::vector<double> wait_seconds() const {
        std::vector<double> seconds;
        for (const Wait& wait : waits_) {
            seconds.push_back(wait.seconds);
        }
        return seconds;
    }

    fs::path write_file(std::string_view name, const std::string& content) const {
        return temp_.write(name, content);
    }

    static inline testing::StorageServer* server_ = nullptr;
    testing::TempDir temp_;
    std::vector<std::string> lines_;
    std::vector<Wait> waits_;
};

// Follows the session cookie: the login itself goes out without one, and the next request of the
// same client carries it. The folder on the server's disk shows that the session was accepted and
// not merely sent.
TEST_F(StorageClientTest, LoginSetsTheSessionThatLaterRequestsCarry) {
    auto client = make_client();
    EXPECT_EQ(client->base_url(), server().base_url());
    EXPECT_EQ(client->api_url("/api/login"), server().base_url() + "/api/login");

    const AnswerObject answer = client->login(server().username(), server().password());
    EXPECT_TRUE(answer.is_object());
    client->mkdir("", "LoginSession");

    const json log = server().requests();
    // ASSERT rather than EXPECT: indexing a const JSON array past its end is undefined, so the
    // test has to end here when the count is wrong. The same holds for the other size checks that
    // come before an index.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["path"], "/api/login");
    EXPECT_EQ(log[0]["content_type"], "application/json");
    EXPECT_EQ(log[0]["has_session_cookie"], false);
    EXPECT_EQ(log[1]["path"], "/api/mkdir");
    EXPECT_EQ(log[1]["has_session_cookie"], true);
    EXPECT_TRUE(fs::is_directory(server().user_root() / "LoginSession"));
    // Lines are written for retries, so two requests that succeed at once leave none.
    EXPECT_TRUE(lines_.empty());
}

// The slashes here are followed by blanks, so the blanks must go first for the slashes to be found
// at the end. The login then shows that the cleaned address still works when a path is added to
// it.
TEST_F(StorageClientTest, BaseUrlIsCleaned) {
    auto client = make_client(std::nullopt, "  " + server().base_url() + "///  ");
    EXPECT_EQ(client->base_url(), server().base_url());
    EXPECT_EQ(failure_of([&] { client->login(server().username(), server().password()); }),
              NO_FAILURE);
}

// No fault is added, so the text is the server's own answer to a wrong password. The empty lines_
// shows that a refusal is final and not retried.
TEST_F(StorageClientTest, RefusedSignInIsAnAuthErrorWithTheServiceText) {
    auto client = make_client();
    EXPECT_EQ(failure_of([&] { client->login(server().username(), "wrong"); }),
              Failure("StorageAuthError", "Invalid username or password."));
    EXPECT_TRUE(lines_.empty());
}

// One row of an answer table: the status and body the server is told to send, and what failure_of
// must give for it. The content type comes last and has a default, so that only a row with another
// type needs to name it.
struct AnswerCase {
    const char* name;
    int status;
    std::string body;
    Failure expected;
    const char* content_type = "application/json";
};

// Has a run of blanks, a tab, line breaks and tags between its words. Expected from it is "Oops
// Bad request Try again": tags removed and each run of white space turned into one blank.
const std::string HTML_PAGE =
    "<!DOCTYPE html>\n<html><head><title>Oops</title></head>\n<body><h1>Bad   request</h1>"
    "<p>Try\tagain</p></body></html>";

// For 401 and 403 the service's text is passed on unchanged, blanks and line breaks included; for
// other statuses it is compacted, so "Bad\n   input" becomes "Bad input". Without a usable text
// the message is built from the operation and the status. A body of [1, 2] is valid JSON but no
// object, so it counts as having no text.
TEST_F(StorageClientTest, SignInAnswers) {
    const AnswerCase cases[] = {
        {"401 without text", 401, "", {"StorageAuthError", "Login failed."}},
        {"403 with text",
         403,
         R"({"error": "Account locked."})",
         {"StorageAuthError", "Account locked."}},
        {"401 text passed on as sent",
         401,
         R"({"error": "  two\n lines "})",
         {"StorageAuthError", "  two\n lines "}},
        {"400 text compacted", 400, R"({"error": "Bad\n   input"})", {"BackupError", "Bad input"}},
        {"404 without text", 404, "", {"BackupError", "Login failed: HTTP 404"}},
        {"409 with a list", 409, "[1, 2]", {"BackupError", "Login failed: HTTP 409"}},
        {"501 html page",
         501,
         HTML_PAGE,
         {"BackupError", "Oops Bad request Try again"},
         "text/html"},
    };
    // Each fault answers a single request. If one of these statuses were retried, the second
    // request would reach the real login, succeed and give NO_FAILURE, so the table also proves
    // that none of them is retried.
    for (const auto& c : cases) {
        server().reset();
        server().add_fault({{"path", "/api/login"},
                            {"action", "status"},
                            {"status", c.status},
                            {"body", c.body},
                            {"content_type", c.content_type}});
        // A new client for each case, so no session from an earlier case is involved.
        auto client = make_client();
        EXPECT_EQ(failure_of([&] { client->login(server().username(), server().password()); }),
                  c.expected)
            << c.name;
    }
    EXPECT_TRUE(lines_.empty());
}

// Creating a folder that exists is a success, so 409 raises nothing, even with an error text in
// its body. The body of a 200 is not needed either: one that is not JSON does no harm. A 401
// without text speaks of an expired login here, where the sign-in itself says "Login failed."
TEST_F(StorageClientTest, CreateFolderAnswers) {
    auto client = signed_in_client();
    const AnswerCase cases[] = {
        {"409 means it exists", 409, R"({"error": "Exists."})", NO_FAILURE},
        {"401 without text", 401, "", {"StorageAuthError", "Storage login expired."}},
        {"403 with text", 403, R"({"error": "Read-only."})", {"StorageAuthError", "Read-only."}},
        {"404 without text", 404, "", {"BackupError", "Create folder failed: HTTP 404"}},
        {"507 with text", 507, R"({"error": "Disk full."})", {"BackupError", "Disk full."}},
        {"200 is success", 200, "not json at all", NO_FAILURE},
    };
    for (const auto& c : cases) {
        server().reset();
        server().add_fault({{"path", "/api/mkdir"},
                            {"action", "status"},
                            {"status", c.status},
                            {"body", c.body},
                            {"content_type", c.content_type}});
        EXPECT_EQ(failure_of([&] { client->mkdir("Parent", "Child"); }), c.expected) << c.name;
    }
}

// Empty and "." parts are left out: "Ensure/PC Backup/./deep//er" gives Ensure, PC Backup, deep
// and er, hence four requests. The client does not remember which folders exist, so the second
// call sends four again.
TEST_F(StorageClientTest, EnsureFolderPathCreatesEveryLevelFromTheTop) {
    auto client = signed_in_client();
    client->ensure_folder_path("Ensure/PC Backup/./deep//er");
    EXPECT_TRUE(fs::is_directory(server().user_root() / "Ensure" / "PC Backup" / "deep" / "er"));
    EXPECT_EQ(requests_to("/api/mkdir").size(), 4u);

    // Every level exists now: each answers 409, which counts as success.
    server().reset();
    EXPECT_EQ(failure_of([&] { client->ensure_folder_path("Ensure/PC Backup/deep/er"); }),
              NO_FAILURE);
    EXPECT_EQ(requests_to("/api/mkdir").size(), 4u);

    // A path with no real part, such as "" or "/./", means the top folder, for which there is
    // nothing to create and nothing to send.
    server().reset();
    client->ensure_folder_path("");
    client->ensure_folder_path("/./");
    EXPECT_TRUE(server().requests().empty());
}

// The check is the first request of an upload, and a failure in it must end the upload before any
// chunk goes out. Unlike for folders, 409 is an error here. A 200 can also be a failure: when the
// answer has "errors", the first entry's text is raised as sent, with its tab and trailing blank,
// and without such a text the message names the file.
TEST_F(StorageClientTest, UploadCheckAnswers) {
    auto client = signed_in_client();
    const fs::path file = write_file("check.txt", "abc");
    const AnswerCase cases[] = {
        {"409 is a failure here", 409, "", {"BackupError", "Upload check failed: HTTP 409"}},
        {"401 without text", 401, "", {"StorageAuthError", "Storage login expired."}},
        {"507 with text", 507, R"({"error": "Broken\n  disk"})", {"BackupError", "Broken disk"}},
        {"listed error",
         200,
         R"({"errors": [{"error": "Name\tnot allowed. "}]})",
         {"BackupError", "Name\tnot allowed. "}},
        {"listed error without text",
         200,
         R"({"errors": [{"rel_path": "Docs/c.txt"}]})",
         {"BackupError", "Upload check failed for Docs/c.txt"}},
        {"errors that are not a list",
         200,
         R"({"errors": "bad"})",
         {"BackupError", "Upload check failed for Docs/c.txt"}},
    };
    for (const auto& c : cases) {
        server().reset();
        server().add_fault({{"path", "/api/upload/check"},
                            {"action", "status"},
                            {"status", c.status},
                            {"body", c.body},
                            {"content_type", c.content_type}});
        EXPECT_EQ(
            failure_of([&] { client->upload_file("Check", "Docs/c.txt", file, nullptr, {}); }),
            c.expected)
            << c.name;
        EXPECT_TRUE(requests_to("/api/upload_chunk_raw").empty()) << c.name;
    }
}

// The refusal comes from the server itself: a folder made directly on its disk has the name the
// file should get. The message reaches the caller in the server's words, and no chunk is sent.
TEST_F(StorageClientTest, UploadCheckReportsTheServiceRefusal) {
    auto client = signed_in_client();
    fs::create_directories(server().user_root() / "Refused" / "in the way.txt");
    const fs::path file = write_file("refused.txt", "abc");
    EXPECT_EQ(
        failure_of([&] { client->upload_file("Refused", "in the way.txt", file, nullptr, {}); }),
        Failure("BackupError", "A folder named \"in the way.txt\" is in the way."));
    EXPECT_TRUE(requests_to("/api/upload_chunk_raw").empty());
}

// Zero bytes still make one chunk, with chunk_count=1 and an empty body; without it nothing would
// create the file on the server. Progress is reported once, as 0 of 0.
TEST_F(StorageClientTest, EmptyFileGoesAsOneEmptyChunk) {
    auto client = signed_in_client();
    const fs::path file = write_file("empty.txt", "");
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const UploadResult result = client->upload_file(
        "Up/Empty", "Docs/a b+c ü.txt", file, nullptr,
        [&](std::int64_t sent, std::int64_t total) { progress.emplace_back(sent, total); });

    EXPECT_EQ(result.status, UploadStatus::uploaded);
    EXPECT_EQ(result.payload.value("done", false), true);
    EXPECT_THAT(progress, ElementsAre(std::pair<std::int64_t, std::int64_t>{0, 0}));
    const json chunks = requests_to("/api/upload_chunk_raw");
    ASSERT_EQ(chunks.size(), 1u);
    const std::string id = upload_id_of(chunks[0]);
    // The id is a decimal number, a hyphen and 32 lowercase hex digits. It differs for each
    // upload, so the expected query below takes it from the request instead of a constant.
    EXPECT_THAT(id, ::testing::MatchesRegex("[0-9]+-[0-9a-f]{32}"));
    // Fixes the order and the form encoding of the parameters: "/" becomes %2F, a blank becomes
    // "+", a real "+" becomes %2B so that it can't be read as a blank, and "ü" becomes its two
    // UTF-8 bytes, %C3%BC.
    EXPECT_EQ(chunks[0]["query"],
              "path=Up%2FEmpty&scope=home&rel_path=Docs%2Fa+b%2Bc+%C3%BC.txt&upload_id=" + id +
                  "&offset=0&total_size=0&chunk_index=0&chunk_count=1");
    EXPECT_EQ(chunks[0]["content_type"], "application/octet-stream");
    EXPECT_EQ(chunks[0]["body_bytes"], 0);
    EXPECT_EQ(server().read_user_file("Up/Empty/Docs/a b+c ü.txt"), "");
}

// The upper edge of a single chunk: CHUNK_BYTES is 33554432, and a file of that size must give
// chunk_count=1, with no empty second chunk after it.
TEST_F(StorageClientTest, FileOfExactlyOneChunk) {
    auto client = signed_in_client();
    const std::string content = content_of_size(CHUNK_BYTES);
    const fs::path file = write_file("one.bin", content);
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const UploadResult result = client->upload_file(
        "Up", "one.bin", file, nullptr,
        [&](std::int64_t sent, std::int64_t total) { progress.emplace_back(sent, total); });

    EXPECT_EQ(result.status, UploadStatus::uploaded);
    EXPECT_THAT(progress,
                ElementsAre(std::pair<std::int64_t, std::int64_t>{CHUNK_BYTES, CHUNK_BYTES}));
    const json chunks = requests_to("/api/upload_chunk_raw");
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_THAT(chunks[0]["query"].get<std::string>(),
                HasSubstr("&offset=0&total_size=33554432&chunk_index=0&chunk_count=1"));
    EXPECT_EQ(chunks[0]["body_bytes"], CHUNK_BYTES);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings of 32 MiB on a
    // mismatch.
    EXPECT_TRUE(server().read_user_file("Up/one.bin") == content);
}

// One byte past the edge: 33554433 bytes give a chunk of 33554432 at offset 0 and a chunk of 1
// byte at offset 33554432. The same file of two chunks then serves for the ways an upload can end
// early: skipped by the check, done after the first chunk, and stopped between the chunks.
TEST_F(StorageClientTest, OneByteMoreMakesASecondChunk) {
    auto client = signed_in_client();
    const std::string content = content_of_size(CHUNK_BYTES + 1);
    const fs::path file = write_file("two.bin", content);
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    const auto record = [&](std::int64_t sent, std::int64_t total) {
        progress.emplace_back(sent, total);
    };
    const UploadResult result = client->upload_file("Up", "two.bin", file, nullptr, record);

    EXPECT_EQ(result.status, UploadStatus::uploaded);
    EXPECT_EQ(result.payload.value("done", false), true);
    const std::int64_t total = CHUNK_BYTES + 1;
    // Progress is the running total after each chunk, not the size of the chunk.
    EXPECT_THAT(progress, ElementsAre(std::pair<std::int64_t, std::int64_t>{CHUNK_BYTES, total},
                                      std::pair<std::int64_t, std::int64_t>{total, total}));
    const json chunks = requests_to("/api/upload_chunk_raw");
    ASSERT_EQ(chunks.size(), 2u);
    const std::string id = upload_id_of(chunks[0]);
    // Both chunks must carry the same id, since it is what marks them as parts of one upload.
    EXPECT_EQ(upload_id_of(chunks[1]), id);
    EXPECT_EQ(chunks[0]["query"], "path=Up&scope=home&rel_path=two.bin&upload_id=" + id +
                                      "&offset=0&total_size=33554433&chunk_index=0&chunk_count=2");
    EXPECT_EQ(chunks[1]["query"], "path=Up&scope=home&rel_path=two.bin&upload_id=" + id +
                                      "&offset=33554432&total_size=33554433&chunk_index=1"
                                      "&chunk_count=2");
    EXPECT_EQ(chunks[0]["body_bytes"], CHUNK_BYTES);
    EXPECT_EQ(chunks[1]["body_bytes"], 1);
    EXPECT_TRUE(server().read_user_file("Up/two.bin") == content);

    // The same file again: the check says skipped, and no chunk is sent.
    server().reset();
    // The recorder appends to the same vector, so the two entries of the first upload have to go
    // before the empty check below means anything.
    progress.clear();
    const UploadResult again = client->upload_file("Up", "two.bin", file, nullptr, record);
    EXPECT_EQ(again.status, UploadStatus::skipped);
    EXPECT_EQ(again.payload, AnswerObject::parse(R"({"ok": true, "skipped": true})"));
    EXPECT_TRUE(requests_to("/api/upload_chunk_raw").empty());
    EXPECT_TRUE(progress.empty());

    // A "done" answer to the first chunk ends the upload there.
    server().reset();
    server().add_fault({{"path", "/api/upload_chunk_raw"},
                        {"action", "status"},
                        {"status", 200},
                        {"body", R"({"done": 1, "note": "enough"})"}});
    // Uses a new name, because "two.bin" is already stored and the check would skip it before a
    // chunk could meet the fault. The number 1 counts as true for "done", and the whole answer
    // becomes the payload.
    const UploadResult early = client->upload_file("Up", "early.bin", file, nullptr, record);
    EXPECT_EQ(early.status, UploadStatus::uploaded);
    EXPECT_EQ(early.payload, AnswerObject::parse(R"({"done": 1, "note": "enough"})"));
    EXPECT_EQ(requests_to("/api/upload_chunk_raw").size(), 1u);

    // A stop between the chunks: the second one is never sent.
    server().reset();
    // The flag is set from the progress callback, which runs after the first chunk was answered.
    // The client must therefore look at the flag again before it sends the next chunk.
    StopEvent stop;
    EXPECT_EQ(failure_of([&] {
                  client->upload_file("Up", "stopped.bin", file, &stop,
                                      [&](std::int64_t, std::int64_t) { stop.set(); });
              }),
              Failure("BackupError", "Backup stopped."));
    EXPECT_EQ(requests_to("/api/upload_chunk_raw").size(), 1u);
}

// Time that moves only when the budget waits, so a paced upload runs at full speed here.
class SteppedBudgetTime : public BudgetTime {
  public:
    // Never advances by itself. Network and disk time are not counted, which makes the total
    // independent of the machine's speed.
    Clock::time_point now() override { return at; }
    void sleep_for(Clock::duration wait) override { at += wait; }
    // Starts at the clock's epoch, so time_since_epoch() is the sum of all waits the budget asked
    // for.
    Clock::time_point at{};
};

// Measures pacing by the budget's own clock: the bytes sent, divided by the rate, must come out as
// the time the budget waited.
TEST_F(StorageClientTest, PacedChunkBodiesGoThroughTheSharedBudgetWhole) {
    const auto time = std::make_shared<SteppedBudgetTime>();
    constexpr std::int64_t RATE = 8 * 1024 * 1024;
    const auto budget = std::make_shared<UploadBudget>(RATE, time);
    // Built by hand because make_client takes no budget. The sleeper does nothing, so the pause
    // before a resend costs no real time and adds nothing to the budget's clock.
    StorageClientOptions options;
    options.ca_file = server().ca_file().string();
    options.upload_budget = budget;
    options.sleeper = [](double, const StopEvent*) {};
    StorageClient client(server().base_url(), {}, options);
    client.login(server().username(), server().password());

    // The second chunk is only 4096 bytes long.
    const std::string content = content_of_size(CHUNK_BYTES + 4096);
    const fs::path file = write_file("paced.bin", content);
    // The first attempt at the second chunk is dropped: the body is sent again from its start.
    server().add_fault({{"path", "/api/upload_chunk_raw"}, {"nth", 2}, {"action", "drop"}});
    const UploadResult result = client.upload_file("Paced", "paced.bin", file, nullptr, {});
    EXPECT_EQ(result.status, UploadStatus::uploaded);
    EXPECT_TRUE(server().read_user_file("Paced/paced.bin") == content);
    // The first chunk once and the second twice; the dropped attempt is in the log as well.
    EXPECT_EQ(requests_to("/api/upload_chunk_raw").size(), 3u);
    // Every byte that went out, the resent chunk's included, was drawn from the budget at its
    // rate (less the bucket's first burst).
    const double seconds = std::chrono::duration<double>(time->at.time_since_epoch()).count();
    // 33554432 + 2 * 4096 = 33562624 bytes, which at 8388608 bytes per second takes about 4.001
    // seconds. The tolerance of 0.1 seconds leaves room for a first burst of up to about 838860
    // bytes.
    const double sent = static_cast<double>(CHUNK_BYTES + 2 * 4096);
    EXPECT_NEAR(seconds, sent / RATE, 0.1) << seconds;
}

// A true "skipped" or "done" makes the server's answer the payload. An answer with neither, or one
// that is not JSON, still counts as uploaded after the last chunk and gives the payload {"ok":
// true}. As in "done": 1 above, numbers are read as truth values, so "skipped": 0 means not
// skipped.
TEST_F(StorageClientTest, ChunkAnswersDecideTheResult) {
    auto client = signed_in_client();
    const fs::path file = write_file("answers.txt", "hello");
    struct Case {
        const char* name;
        int status;
        const char* body;
        UploadStatus result_status;
        AnswerObject payload;
    };
    const Case cases[] = {
        {"skipped", 200, R"({"skipped": true, "why": "kept"})", UploadStatus::skipped,
         AnswerObject::parse(R"({"skipped": true, "why": "kept"})")},
        {"neither skipped nor done", 200, R"({"done": false, "skipped": 0})",
         UploadStatus::uploaded, AnswerObject{{"ok", true}}},
        {"not json but success", 201, "Created", UploadStatus::uploaded,
         AnswerObject{{"ok", true}}},
    };
    // Gives each case a file name of its own, so nothing stored by an earlier case can make the
    // check skip the upload and leave the chunk fault unused.
    int n = 0;
    for (const auto& c : cases) {
        server().reset();
        server().add_fault({{"path", "/api/upload_chunk_raw"},
                            {"action", "status"},
                            {"status", c.status},
                            {"body", c.body}});
        const UploadResult result =
            client->upload_file("Answers", "f" + std::to_string(n++) + ".txt", file, nullptr, {});
        EXPECT_EQ(result.status, c.result_status) << c.name;
        EXPECT_EQ(result.payload, c.payload) << c.name;
    }

    // The rules of the other requests hold for chunks as well: text for 401 and 403 as sent, other
    // text compacted. 409 is a failure, as in the check.
    const AnswerCase failures[] = {
        {"401 without text", 401, "", {"StorageAuthError", "Storage login expired."}},
        {"403 text as sent",
         403,
         R"({"error": " No  access "})",
         {"StorageAuthError", " No  access "}},
        {"409 without text", 409, "", {"BackupError", "Upload failed: HTTP 409"}},
        {"413 with text", 413, R"({"error": "Too\nbig."})", {"BackupError", "Too big."}},
    };
    // The faults name only the chunk path, so each upload passes the real check first and fails at
    // its first chunk.
    for (const auto& c : failures) {
        server().reset();
        server().add_fault({{"path", "/api/upload_chunk_raw"},
                            {"action", "status"},
                            {"status", c.status},
                            {"body", c.body}});
        EXPECT_EQ(
            failure_of([&] { client->upload_file("Answers", "fail.txt", file, nullptr, {}); }),
            c.expected)
            << c.name;
    }
}

// Same client, same content, same folder: only the file names differ, so the ids can't come from
// the client or the content alone.
TEST_F(StorageClientTest, EveryUploadGetsItsOwnIdentifier) {
    auto client = signed_in_client();
    const fs::path file = write_file("ids.txt", "x");
    client->upload_file("Ids", "a.txt", file, nullptr, {});
    client->upload_file("Ids", "b.txt", file, nullptr, {});
    const json chunks = requests_to("/api/upload_chunk_raw");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_NE(upload_id_of(chunks[0]), upload_id_of(chunks[1]));
}

// The local file is looked at before the check is sent, so a missing one costs no request.
// EXPECT_THROW is used because failure_of catches only the two storage error types and would let
// this one through.
TEST_F(StorageClientTest, UnreadableLocalFileFailsWithTheSystemError) {
    auto client = signed_in_client();
    EXPECT_THROW(client->upload_file("Missing", "m.txt", temp_ / "missing.txt", nullptr, {}),
                 fs::filesystem_error);
    EXPECT_TRUE(server().requests().empty());
}

// The full retry schedule: five waits of 2, 5, 10, 20 and 30 seconds lie between six requests. The
// fault covers the first five, so the sixth gets the real answer and the login succeeds. The waits
// add up to 67 seconds, which are recorded but not spent.
TEST_F(StorageClientTest, FiveTransientAnswersThenSuccess) {
    server().add_fault(
        {{"path", "/api/login"}, {"action", "status"}, {"status", 503}, {"times", 5}});
    auto client = make_client();
    EXPECT_EQ(failure_of([&] { client->login(server().username(), server().password()); }),
              NO_FAILURE);
    EXPECT_THAT(lines_,
                ElementsAre("RETRY login: HTTP 503 Service Unavailable. Retrying in 2s (1/5).",
                            "RETRY login: HTTP 503 Service Unavailable. Retrying in 5s (2/5).",
                            "RETRY login: HTTP 503 Service Unavailable. Retrying in 10s (3/5).",
                            "RETRY login: HTTP 503 Service Unavailable. Retrying in 20s (4/5).",
                            "RETRY login: HTTP 503 Service Unavailable. Retrying in 30s (5/5)."));
    EXPECT_THAT(wait_seconds(), ElementsAre(2, 5, 10, 20, 30));
    for (const Wait& wait : waits_) {
        EXPECT_EQ(wait.stop_event, nullptr);  // the sign-in's waits can't be cut short
    }
    EXPECT_EQ(requests_to("/api/login").size(), 6u);
}

// One fault more than the retries can absorb. The last answer is then treated like any final one
// and gives the operation's own message, unlike a connection that keeps failing, whose message
// says "failed after retries".
TEST_F(StorageClientTest, SixTransientAnswersGiveTheOperationsOwnFailure) {
    server().add_fault(
        {{"path", "/api/login"}, {"action", "status"}, {"status", 503}, {"times", 6}});
    auto client = make_client();
    // This login uses up all six faults, so the sign-in of the second client below is not
    // disturbed.
    EXPECT_EQ(failure_of([&] { client->login(server().username(), server().password()); }),
              Failure("BackupError", "Login failed: HTTP 503"));
    EXPECT_EQ(lines_.size(), 5u);  // no sixth line
    EXPECT_THAT(wait_seconds(), ElementsAre(2, 5, 10, 20, 30));
    EXPECT_EQ(requests_to("/api/login").size(), 6u);

    // For a chunk the service's text wins, and the waits may be stopped.
    auto signed_in = signed_in_client();
    // Still holds the five lines of the failed login; the reset inside signed_in_client empties
    // only the server's side.
    lines_.clear();
    waits_.clear();
    server().add_fault({{"path", "/api/upload_chunk_raw"},
                        {"action", "status"},
                        {"status", 503},
                        {"times", 6},
                        {"body", R"({"error": "Busy,\n try later"})"}});
    const fs::path file = write_file("busy.txt", "x");
    // Never set. Only its address matters, to show that the flag given to upload_file is the one
    // handed to each wait.
    const StopEvent stop;
    EXPECT_EQ(failure_of([&] { signed_in->upload_file("Busy", "b.txt", file, &stop, {}); }),
              Failure("BackupError", "Busy, try later"));
    ASSERT_EQ(lines_.size(), 5u);
    EXPECT_EQ(lines_[0],
              "RETRY upload chunk 1/1 b.txt: HTTP 503 Busy, try later. Retrying in 2s (1/5).");
    EXPECT_EQ(lines_[4],
              "RETRY upload chunk 1/1 b.txt: HTTP 503 Busy, try later. Retrying in 30s (5/5).");
    // The check before the chunk succeeds at once, so every wait recorded here belongs to the
    // chunk.
    for (const Wait& wait : waits_) {
        EXPECT_EQ(wait.stop_event, &stop);
    }
    EXPECT_EQ(requests_to("/api/upload_chunk_raw").size(), 6u);
}

// Goes through the client's own list of statuses, so a status added to that list is covered
// without a change here. One fault must give one line and two requests.
TEST_F(StorageClientTest, OnlyTheListedStatusesAreRetried) {
    auto client = signed_in_client();
    for (const int status : TRANSIENT_HTTP_STATUS_CODES) {
        server().reset();
        lines_.clear();
        server().add_fault({{"path", "/api/mkdir"}, {"action", "status"}, {"status", status}});
        // From the second status on, the folder already exists and the resend is answered with
        // 409, which counts as success for a folder.
        EXPECT_EQ(failure_of([&] { client->mkdir("", "Retried"); }), NO_FAILURE) << status;
        ASSERT_EQ(lines_.size(), 1u) << status;
        EXPECT_THAT(lines_[0], StartsWith("RETRY create folder Retried: HTTP " +
                                          std::to_string(status) + " "));
        EXPECT_EQ(requests_to("/api/mkdir").size(), 2u) << status;
    }
    // Includes 501, 505, 511 and 599 to show that the list decides and not the whole range from
    // 500 up. A retry would reach the real server and succeed, and the expected failure would not
    // appear.
    for (const int status : {400, 404, 405, 501, 505, 511, 599}) {
        server().reset();
        lines_.clear();
        server().add_fault({{"path", "/api/mkdir"}, {"action", "status"}, {"status", status}});
        EXPECT_EQ(failure_of([&] { client->mkdir("", "NotRetried"); }),
                  Failure("BackupError", "Create folder failed: HTTP " + std::to_string(status)));
        EXPECT_TRUE(lines_.empty()) << status;
        EXPECT_EQ(requests_to("/api/mkdir").size(), 1u) << status;
    }
}

// Looks at the part of a retry line after the status. A service text comes first, compacted to one
// line; an empty one counts as missing and gives way to the reason phrase.
TEST_F(StorageClientTest, RetryDetailPrefersServiceTextThenReasonPhrase) {
    auto client = signed_in_client();
    // The parent has to exist, because the resend of each case reaches the real server and must
    // succeed there.
    client->mkdir("", "A");
    struct Case {
        // A braced list of pairs that start with a string becomes a JSON object, so {{"status",
        // 520}} is an object with one member.
        json fault;
        const char* expected;
    };
    const Case cases[] = {
        {{{"status", 502}, {"body", R"({"error": "Upstream\n  gone"})"}},
         "RETRY create folder A/B: HTTP 502 Upstream gone. Retrying in 2s (1/5)."},
        {{{"status", 503}, {"reason", "Try Later"}},
         "RETRY create folder A/B: HTTP 503 Try Later. Retrying in 2s (1/5)."},
        {{{"status", 429}, {"body", R"({"error": ""})"}},
         "RETRY create folder A/B: HTTP 429 Too Many Requests. Retrying in 2s (1/5)."},
        {{{"status", 520}},
         "RETRY create folder A/B: HTTP 520 Unknown Status. Retrying in 2s (1/5)."},
    };
    for (const auto& c : cases) {
        server().reset();
        lines_.clear();
        // A copy, since the table is const. Path and action are the same for all cases and are
        // added here.
        json fault = c.fault;
        fault["path"] = "/api/mkdir";
        fault["action"] = "status";
        server().add_fault(fault);
        client->mkdir("A", "B");
        EXPECT_THAT(lines_, ElementsAre(c.expected));
    }
}

// The page's words must reach both the exception and the retry lines without tags and cut to a
// bounded length. The title is kept as well as the heading, which is why "Bad Gateway" appears
// twice.
TEST_F(StorageClientTest, HtmlErrorPageIsShownAsItsWords) {
    auto client = signed_in_client();
    std::string filler;
    // Makes 410 characters (ten words of 6 and fifty of 7, blanks included), well over the limit
    // of 220, so the text is certain to be cut.
    for (int i = 0; i < 60; ++i) {
        filler += "word" + std::to_string(i) + " ";
    }
    const std::string page =
        "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>"
        "<body>\n<h1>Bad   Gateway</h1>\n<p>" +
        filler + "</p></body></html>";
    // Six times, so that the retries run out and the page's text ends up in the exception too.
    server().add_fault({{"path", "/api/upload/check"},
                        {"action", "status"},
                        {"status", 502},
                        {"times", 6},
                        {"body", page},
                        {"content_type", "text/html"}});
    const fs::path file = write_file("html.txt", "x");
    const Failure failure =
        failure_of([&] { client->upload_file("Html", "h.txt", file, nullptr, {}); });
    EXPECT_EQ(failure.first, "BackupError");
    EXPECT_THAT(failure.second, StartsWith("502 Bad Gateway Bad Gateway word0 word1 word2"));
    // The limit includes the three dots at the end.
    EXPECT_LE(failure.second.size(), 220u);
    EXPECT_THAT(failure.second, ::testing::EndsWith("..."));
    EXPECT_EQ(failure.second.find('<'), std::string::npos);
    ASSERT_EQ(lines_.size(), 5u);
    // The retry line carries the same shortened text as the exception, followed by its own full
    // stop.
    EXPECT_EQ(lines_[0],
              "RETRY upload check h.txt: HTTP 502 " + failure.second + ". Retrying in 2s (1/5).");
}

// A fresh client's first request goes over a new connection. (On a reused keep-alive
// connection that turns out closed, libcurl itself sends the request once more on a new one
// before it reports anything, which is how a stale connection must be handled.)
TEST_F(StorageClientTest, DroppedConnectionIsRetried) {
    // Dropped once, so the second send succeeds.
    server().add_fault({{"path", "/api/login"}, {"action", "drop"}});
    auto client = make_client();
    EXPECT_EQ(failure_of([&] { client->login(server().username(), server().password()); }),
              NO_FAILURE);
    ASSERT_EQ(lines_.size(), 1u);
    // Only the start and the end are fixed; the words between them describe the connection error
    // and are left open.
    EXPECT_THAT(lines_[0], StartsWith("RETRY login: connection error "));
    EXPECT_THAT(lines_[0], ::testing::EndsWith(". Retrying in 2s (1/5)."));
    EXPECT_EQ(requests_to("/api/login").size(), 2u);
    client->mkdir("", "AfterDrop");  // signed in by the second send
    EXPECT_TRUE(fs::is_directory(server().user_root() / "AfterDrop"));

    server().reset();
    lines_.clear();
    waits_.clear();
    // Six drops exhaust the retries. There is no HTTP answer to report in this case, so the
    // message is the prefix below followed by the description of the last error, which must not be
    // empty.
    server().add_fault({{"path", "/api/login"}, {"action", "drop"}, {"times", 6}});
    // A new client again, so that its first send uses a new connection and each drop is seen as
    // exactly one failed attempt.
    auto other = make_client();
    const Failure failure =
        failure_of([&] { other->login(server().username(), server().password()); });
    EXPECT_EQ(failure.first, "BackupError");
    const std::string prefix = "login failed after retries: ";
    EXPECT_THAT(failure.second, StartsWith(prefix));
    EXPECT_GT(failure.second.size(), prefix.size());
    EXPECT_EQ(lines_.size(), 5u);
    EXPECT_THAT(wait_seconds(), ElementsAre(2, 5, 10, 20, 30));
    EXPECT_EQ(requests_to("/api/login").size(), 6u);
}

// A lost session is raised at once, and the client does not sign in again by itself; that is left
// to the caller. After a new login on the same client, a repeated upload_file starts over with the
// check.
TEST_F(StorageClientTest, SessionRefusedDuringAChunkThenSignedInAgain) {
    auto client = signed_in_client();
    const fs::path file = write_file("session.txt", "content");
    server().add_fault({{"path", "/api/upload_chunk_raw"}, {"action", "expire_session"}});
    EXPECT_EQ(failure_of([&] { client->upload_file("Session", "s.txt", file, nullptr, {}); }),
              Failure("StorageAuthError", "Not signed in."));

    // The same client signs in again and the upload goes through from the start.
    client->login(server().username(), server().password());
    EXPECT_EQ(client->upload_file("Session", "s.txt", file, nullptr, {}).status,
              UploadStatus::uploaded);
    EXPECT_EQ(server().read_user_file("Session/s.txt"), "content");
}

// The session belongs to one client and not to the process: a second client made after a sign-in
// is still a stranger to the server.
TEST_F(StorageClientTest, ClientsShareNoCookies) {
    auto signed_in = signed_in_client();
    auto stranger = make_client();
    EXPECT_EQ(failure_of([&] { stranger->mkdir("", "Stranger"); }),
              Failure("StorageAuthError", "Not signed in."));
    signed_in->mkdir("", "Member");
    // The refused request is in the log too, so the stranger's entry comes first.
    const json log = requests_to("/api/mkdir");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["has_session_cookie"], false);
    EXPECT_EQ(log[1]["has_session_cookie"], true);
}

// Sets the flag at the moment a retry wait begins. The wait must end early, and the client must
// then give up instead of sending the chunk again.
TEST_F(StorageClientTest, StopDuringAChunkRetryWaitEndsTheUpload) {
    auto client = signed_in_client();
    const fs::path file = write_file("stop.txt", "x");
    // Declared before the client whose sleeper refers to it, so it is destroyed after that client.
    StopEvent stop;
    StorageClientOptions options;
    options.ca_file = server().ca_file().string();
    // The real wait, with the flag set as it starts: it must end at its first look.
    options.sleeper = [&](double seconds, const StopEvent* stop_event) {
        // The order matters: the flag is set before the wait starts, so sleep_with_stop finds it
        // set and returns without spending the 2 seconds.
        waits_.push_back({seconds, stop_event});
        stop.set();
        sleep_with_stop(seconds, stop_event);
    };
    StorageClient stoppable(server().base_url(), {}, std::move(options));
    stoppable.login(server().username(), server().password());
    // Removes the login from the log; the session stays valid.
    server().reset();
    server().add_fault({{"path", "/api/upload_chunk_raw"}, {"action", "status"}, {"status", 503}});

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failure_of([&] { stoppable.upload_file("Stop", "s.txt", file, &stop, {}); }),
              Failure("BackupError", "Backup stopped."));
    // The first retry delay is 2 seconds, so a wait that ignored the flag could not finish below
    // this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_EQ(waits_.size(), 1u);
    EXPECT_EQ(waits_[0].seconds, 2);
    EXPECT_EQ(requests_to("/api/upload_chunk_raw").size(), 1u);
}

// Covers the flag given in the client's options, which applies to every request, in contrast to
// the one passed to upload_file. The last row passes nullptr there, so its check can only be
// stopped through the client's flag.
TEST_F(StorageClientTest, TheClientsStopFlagEndsTheRetryWaitOfEveryRequest) {
    const fs::path file = write_file("stop-check.txt", "x");
    const struct {
        const char* path;
        std::function<void(StorageClient&)> call;
    } requests[] = {
        {"/api/login", [](StorageClient& c) { c.login(server().username(), server().password()); }},
        {"/api/mkdir", [](StorageClient& c) { c.mkdir("", "Stopped"); }},
        {"/api/upload/check", [](StorageClient& c) { c.upload_check("Stop", "s.txt", 1); }},
        {"/api/upload/check",
         [&file](StorageClient& c) { c.upload_file("Stop", "s.txt", file, nullptr, {}); }},
    };
    for (const auto& request : requests) {
        server().reset();
        waits_.clear();
        // A new flag for each request, because the sleeper of the previous round has set its own.
        StopEvent stop;
        StorageClientOptions options;
        options.ca_file = server().ca_file().string();
        options.stop_event = &stop;
        // The real wait, with the flag set as it starts: it must end at its first look.
        options.sleeper = [&](double seconds, const StopEvent* stop_event) {
            waits_.push_back({seconds, stop_event});
            stop.set();
            sleep_with_stop(seconds, stop_event);
        };
        StorageClient client(server().base_url(), {}, std::move(options));
        // The other requests need a session first. For the login row the sign-in is itself the
        // call under test and must be the first one sent.
        if (std::string_view(request.path) != "/api/login") {
            client.login(server().username(), server().password());
        }
        // Added after the preparing login and only for the path under test, so that nothing but
        // the call itself meets the 503.
        server().add_fault({{"path", request.path}, {"action", "status"}, {"status", 503}});

        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(failure_of([&] { request.call(client); }),
                  Failure("BackupError", "Backup stopped."))
            << request.path;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        ASSERT_EQ(waits_.size(), 1u) << request.path;
        // Compares addresses: the wait must have received the client's own flag.
        EXPECT_EQ(waits_[0].stop_event, &stop);
        // The request under way was answered; no second one went out.
        EXPECT_EQ(requests_to(request.path).size(), 1u) << request.path;
    }
}

// The flag passed to upload_file is looked at before each chunk, the first included. A flag set in
// advance therefore still lets the check go out, but no data follows it.
TEST_F(StorageClientTest, StopBeforeTheFirstChunkSendsNoChunk) {
    auto client = signed_in_client();
    const fs::path file = write_file("stop-first.txt", "x");
    StopEvent stop;
    stop.set();
    EXPECT_EQ(failure_of([&] { client->upload_file("StopFirst", "s.txt", file, &stop, {}); }),
              Failure("BackupError", "Backup stopped."));
    EXPECT_EQ(requests_to("/api/upload/check").size(), 1u);  // the check ignores the flag
    EXPECT_TRUE(requests_to("/api/upload_chunk_raw").empty());
}

TEST_F(StorageClientTest, CertificateIsVerifiedAgainstTheTrustStore) {
    // Without the test CA the server's certificate is not trusted: no request reaches the API.
    auto client = make_client(std::string());
    // A failed certificate check is handled like any connection error: it is retried five times
    // and then raised with the "failed after retries" prefix. The handshake ends before an HTTP
    // request is sent, so the server's log stays empty.
    const Failure failure =
        failure_of([&] { client->login(server().username(), server().password()); });
    EXPECT_EQ(failure.first, "BackupError");
    EXPECT_THAT(failure.second, StartsWith("login failed after retries: "));
    EXPECT_THAT(failure.second, HasSubstr("certificate"));
    EXPECT_EQ(lines_.size(), 5u);
    EXPECT_THAT(lines_[0], StartsWith("RETRY login: connection error "));
    EXPECT_TRUE(server().requests().empty());
}

// Uses the right CA and the wrong name, so the name check alone can refuse the connection. It
// needs a host name that resolves to the loopback address and is skipped on machines without one.
TEST_F(StorageClientTest, HostNameIsVerified) {
    // The certificate names 127.0.0.1, ::1 and localhost; another name of this machine that
    // leads to 127.0.0.1 must be refused.
    char host[256] = {};
    // Passing one byte less than the buffer holds leaves the last zero in place, so the name is
    // terminated even if it had to be cut.
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    addrinfo hints{};
    // IPv4 results only, which makes the cast to sockaddr_in below correct for every entry.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    bool loopback = false;
    // The list exists only after success, so it is freed inside this branch. A name that can't be
    // resolved leaves loopback false and leads to the skip.
    if (::getaddrinfo(host, nullptr, &hints, &found) == 0) {
        for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
            // The address is in network byte order, so the constant has to be converted before the
            // comparison. One matching entry is enough.
            loopback = loopback || address->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        }
        ::freeaddrinfo(found);
    }
    // "localhost" is one of the names in the certificate and would rightly be accepted, so it
    // can't serve as the wrong name.
    if (!loopback || std::string(host) == "localhost") {
        GTEST_SKIP() << "no other name of this machine leads to 127.0.0.1";
    }
    auto client = make_client(
        std::nullopt, "https://" + std::string(host) + ":" + std::to_string(server().port()));
    const Failure failure =
        failure_of([&] { client->login(server().username(), server().password()); });
    EXPECT_EQ(failure.first, "BackupError");
    EXPECT_THAT(failure.second, StartsWith("login failed after retries: "));
    // The message must name the host that was refused, so that the user can see which address is
    // at fault.
    EXPECT_THAT(failure.second, HasSubstr(host));
    EXPECT_TRUE(server().requests().empty());
}

// Starts a server of its own without TLS, as the suite's shared one speaks only HTTPS. The refusal
// takes the path of a connection error, with five retry lines and the same final prefix, and the
// empty log shows that no attempt got as far as a request.
TEST(StorageClientPlainHttp, IsRefusedBeforeAnythingIsSent) {
    testing::StorageServer plain({"--plain"});
    std::vector<std::string> lines;
    StorageClientOptions options;
    // Does nothing, so the five retry waits take no real time.
    options.sleeper = [](double, const StopEvent*) {};
    StorageClient client(
        plain.base_url(), [&](const std::string& line) { lines.push_back(line); },
        std::move(options));
    const Failure failure = failure_of([&] { client.login(plain.username(), plain.password()); });
    EXPECT_EQ(failure.first, "BackupError");
    EXPECT_THAT(failure.second, StartsWith("login failed after retries: "));
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_TRUE(plain.requests().empty());  // the password never went out in the clear
}

}  // namespace
}  // namespace vexmoor
