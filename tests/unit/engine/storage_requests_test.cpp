// The storage API's request bodies and chunk query: member order, ASCII-only JSON, encoding.
#include "engine/storage_requests.h"

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

TEST(StorageRequests, JsonBodiesKeepMemberOrderAndStayAscii) {
    struct Case {
        std::string body;
        const char* expected;
    };
    const Case cases[] = {
        {login_request_body("ann", "p\"w\\d"), R"({"username":"ann","password":"p\"w\\d"})"},
        {login_request_body("Jürgen", ""), R"({"username":"J\u00fcrgen","password":""})"},
        {mkdir_request_body("", "Backups"), R"({"path":"","scope":"home","name":"Backups"})"},
        {mkdir_request_body("Backups", "PC Backup"),
         R"({"path":"Backups","scope":"home","name":"PC Backup"})"},
        {upload_check_request_body("Backups/PC", "Docs/a.txt", 0),
         R"({"path":"Backups/PC","scope":"home","files":[{"rel_path":"Docs/a.txt","size":0}]})"},
        {upload_check_request_body("B", "x", 33554433),
         R"({"path":"B","scope":"home","files":[{"rel_path":"x","size":33554433}]})"},
        // A name that is not valid UTF-8 goes as U+FFFD instead of failing the request.
        {upload_check_request_body("B", std::string("bad\xFF"), 1),
         R"({"path":"B","scope":"home","files":[{"rel_path":"bad\ufffd","size":1}]})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.body, c.expected);
    }
}

TEST(StorageRequests, ChunkQueryListsTheParametersInOrder) {
    // The numbers describe the second of two chunks: 33554432 is 32 MiB, and with a total of
    // 33554433 the chunk at that offset holds a single byte.
    EXPECT_EQ(upload_chunk_query("Backups/PC Backup", "Docs/a b+c.txt", "1700000000-abc", 33554432,
                                 33554433, 1, 2),
              "path=Backups%2FPC+Backup&scope=home&rel_path=Docs%2Fa+b%2Bc.txt"
              "&upload_id=1700000000-abc&offset=33554432&total_size=33554433&chunk_index=1"
              "&chunk_count=2");
    // An empty file still takes one chunk, index 0 of 1 with total size 0, and an empty path keeps
    // its parameter instead of dropping it.
    EXPECT_EQ(upload_chunk_query("", "e", "id", 0, 0, 0, 1),
              "path=&scope=home&rel_path=e&upload_id=id&offset=0&total_size=0&chunk_index=0"
              "&chunk_count=1");
}

}  // namespace
}  // namespace vexmoor
