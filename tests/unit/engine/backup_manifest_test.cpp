// The manifest database: its one table, lookups, insert-or-replace, reopening, failures.
#include "engine/backup_manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>
#include <cstdlib>

#include <string>
#include <vector>

#include "core/errors.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

// Reads the database with a connection of its own, as another program would.
std::vector<std::vector<std::string>> query(const fs::path& database, const char* sql) {
    sqlite3* db = nullptr;
    // Read-only mode does not create a missing file, so a database that was never written shows up
    // as a failed open instead of an empty one.
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns rows.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            // SQLite converts numbers to text here, which is why expected rows hold only strings.
            // NULL arrives as a null pointer, from which a string must not be built. The "<null>"
            // mark also keeps it apart from an empty text. The pointer is valid only until the
            // next step, so the row takes a copy.
            const auto* text = sqlite3_column_text(statement, i);
            row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

TEST(BackupManifest, CreatesExactlyTheFilesTable) {
    const testing::TempDir temp;
    const fs::path database = temp / "backup_state.sqlite3";
    { BackupManifest manifest(database); }
    // Constructing the manifest is enough to create the file and its table, without any upsert.
    // The inner braces end its life before the database is inspected.
    ASSERT_TRUE(fs::exists(database));

    using Rows = std::vector<std::vector<std::string>>;
    // cid, name, type, notnull, default, pk
    EXPECT_EQ(query(database, "PRAGMA table_info(files)"),
              (Rows{{"0", "local_path", "TEXT", "0", "<null>", "1"},
                    {"1", "source_root", "TEXT", "1", "<null>", "0"},
                    {"2", "remote_path", "TEXT", "1", "<null>", "0"},
                    {"3", "size", "INTEGER", "1", "<null>", "0"},
                    {"4", "mtime_ns", "INTEGER", "1", "<null>", "0"},
                    {"5", "sha256", "TEXT", "1", "<null>", "0"},
                    {"6", "uploaded_at", "TEXT", "1", "<null>", "0"}}));
    // No other table, no index of our own (the primary key's automatic index aside), no version.
    EXPECT_EQ(query(database,
                    "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex%'"),
              (Rows{{"table", "files"}}));
    // Zero is what SQLite reports when no version was ever stored.
    EXPECT_EQ(query(database, "PRAGMA user_version"), (Rows{{"0"}}));
    // Write-ahead logging is recorded in the database file, so even this separate connection sees
    // the mode.
    EXPECT_EQ(query(database, "PRAGMA journal_mode"), (Rows{{"wal"}}));
}

TEST(BackupManifest, GetAnswersNothingForAnUnknownPath) {
    const testing::TempDir temp;
    BackupManifest manifest(temp / "m.sqlite3");
    // An unknown path is a normal answer without a value, not an error, and the empty path is
    // looked up like any other.
    EXPECT_FALSE(manifest.get("/data/a.txt").has_value());
    EXPECT_FALSE(manifest.get("").has_value());
}

TEST(BackupManifest, UpsertInsertsThenReplacesEveryColumn) {
    const testing::TempDir temp;
    BackupManifest manifest(temp / "m.sqlite3");
    const std::string sha_a(64, 'a');
    const std::string sha_b(64, 'b');
    // The time stamp is larger than 2^53, so passing it through a double on the way would change
    // its last digits.
    manifest.upsert("/data/Docs/a.txt", "/data/Docs", "Backups/PC/Docs/a.txt", 10,
                    1709994605123456789LL, sha_a);
    // A bystander row, used below to show that a replacement touches only its own key.
    manifest.upsert("/data/Docs/other.txt", "/data/Docs", "Backups/PC/Docs/other.txt", 1, 2, sha_a);

    auto row = manifest.get("/data/Docs/a.txt");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->local_path, "/data/Docs/a.txt");
    EXPECT_EQ(row->source_root, "/data/Docs");
    EXPECT_EQ(row->remote_path, "Backups/PC/Docs/a.txt");
    EXPECT_EQ(row->size, 10);
    EXPECT_EQ(row->mtime_ns, 1709994605123456789LL);  // all 64 bits kept
    EXPECT_EQ(row->sha256, sha_a);
    // The caller does not pass this value, so only its shape can be checked.
    EXPECT_THAT(row->uploaded_at,
                MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));

    // The same local path again with every other argument changed. The size is 2^32, which would
    // turn into 0 if cut to 32 bits. The time stamp is far older than the stored one, yet it
    // replaces it: the last call wins, not the newest file.
    manifest.upsert("/data/Docs/a.txt", "/new/root", "Backups/PC/Docs/a__20240309-143005.txt",
                    4294967296LL, 5, sha_b);
    row = manifest.get("/data/Docs/a.txt");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->source_root, "/new/root");
    EXPECT_EQ(row->remote_path, "Backups/PC/Docs/a__20240309-143005.txt");
    EXPECT_EQ(row->size, 4294967296LL);
    EXPECT_EQ(row->mtime_ns, 5);
    EXPECT_EQ(row->sha256, sha_b);

    // The other row is untouched, and the key stays unique.
    EXPECT_EQ(manifest.get("/data/Docs/other.txt")->remote_path, "Backups/PC/Docs/other.txt");
    // Three upserts with two different keys must leave two rows.
    manifest.close();
    EXPECT_EQ(query(temp / "m.sqlite3", "SELECT count(*) FROM files"),
              (std::vector<std::vector<std::string>>{{"2"}}));
}

TEST(BackupManifest, KeysAreExactTextsNotPatterns) {
    const testing::TempDir temp;
    BackupManifest manifest(temp / "m.sqlite3");
    // The quotes would break a statement put together from text, "%" and "_" would act as
    // wildcards under LIKE, and "/DATA/a" next to "/data/a" would collide if case were ignored.
    const char* paths[] = {"/data/it's \"quoted\"; DROP TABLE files;--",
                           "/data/%",
                           "/data/_",
                           "/DATA/a",
                           "/data/a",
                           "/data/Grüße",
                           ""};
    for (const char* path : paths) {
        // The path is stored as the checksum too, so each row found later proves which key it was
        // written under.
        manifest.upsert(path, "", "", 0, 0, path);
    }
    // Reading starts only after all rows are written, so a key that overwrote an earlier one would
    // be noticed.
    for (const char* path : paths) {
        const auto row = manifest.get(path);
        ASSERT_TRUE(row.has_value()) << path;
        EXPECT_EQ(row->sha256, path);
        EXPECT_EQ(row->source_root, "");  // empty, not NULL
    }
    // This path was never stored, but it would be found if "/data/%" or "/data/_" were matched as
    // patterns.
    EXPECT_FALSE(manifest.get("/data/b").has_value());
}

TEST(BackupManifest, RowsOutliveAProcessThatDiesWithoutClosing) {
    const testing::TempDir temp;
    const fs::path database = temp / "m.sqlite3";
    // Each upsert commits at once: a process that dies right after it, without closing the
    // database, leaves the row behind.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        BackupManifest manifest(database);
        manifest.upsert("/a", "/", "R/a", 1, 2, "h");
        // Leaves at once, so the destructor of the manifest does not run. It also keeps the child
        // from going on with the rest of the test as a second test process.
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only after a normal exit, so that is tested first. A child
    // killed by a signal fails here as well.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(query(database, "SELECT local_path, remote_path FROM files"),
              (std::vector<std::vector<std::string>>{{"/a", "R/a"}}));
    // Opening an existing database must keep its rows, although the constructor also creates the
    // table when there is none.
    BackupManifest reopened(database);
    const auto row = reopened.get("/a");
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->remote_path, "R/a");
    EXPECT_EQ(row->size, 1);
}

TEST(BackupManifest, FailuresCarryTheDatabaseMessage) {
    const testing::TempDir temp;
    // The file must have content: SQLite accepts an empty file as a new database, and then nothing
    // would fail.
    const fs::path not_a_database = temp.write("notes.txt", std::string(4096, 'x'));
    struct Case {
        fs::path path;
        const char* message;
    };
    // SQLite creates a missing file but not a missing folder, and a folder itself cannot be opened
    // as a database. The text file is different: SQLite opens it without complaint and notices the
    // wrong content only on first access, which therefore has to happen inside the constructor.
    const Case cases[] = {
        {temp / "missing-folder" / "m.sqlite3", "unable to open database file"},
        {temp.path(), "unable to open database file"},
        {not_a_database, "file is not a database"},
    };
    for (const auto& c : cases) {
        // A plain try block is used because the message has to be examined as well. An exception
        // of another type is not caught here and fails the test.
        try {
            BackupManifest manifest(c.path);
            ADD_FAILURE() << "opened " << c.path;
        } catch (const BackupError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.path;
        }
    }
}

TEST(BackupManifest, RefusesUseAfterClose) {
    const testing::TempDir temp;
    BackupManifest manifest(temp / "m.sqlite3");
    manifest.close();
    manifest.close();  // closing twice is harmless
    // After close, reads and writes both end in a BackupError, so a late call is reported and
    // cannot pass for an unknown path.
    EXPECT_THROW((void)manifest.get("/a"), BackupError);
    EXPECT_THROW(manifest.upsert("/a", "/", "a", 1, 1, "h"), BackupError);
}

}  // namespace
}  // namespace vexmoor
