// The manifest database: one `files` table, a prepared lookup and a prepared UPSERT.
#include "engine/backup_manifest.h"

#include <sqlite3.h>

#include <memory>

#include "core/errors.h"
#include "core/text_rules.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

constexpr const char* CREATE_TABLE_SQL =
    "CREATE TABLE IF NOT EXISTS files ("
    "local_path TEXT PRIMARY KEY, "
    "source_root TEXT NOT NULL, "
    "remote_path TEXT NOT NULL, "
    "size INTEGER NOT NULL, "
    "mtime_ns INTEGER NOT NULL, "
    "sha256 TEXT NOT NULL, "
    "uploaded_at TEXT NOT NULL)";

constexpr const char* SELECT_SQL =
    "SELECT local_path, source_root, remote_path, size, mtime_ns, sha256, uploaded_at "
    "FROM files WHERE local_path = ?1";

constexpr const char* CHECK_SQL =
    "SELECT size, mtime_ns, sha256, remote_path FROM files WHERE local_path = ?1";

constexpr const char* UPSERT_SQL =
    "INSERT INTO files (local_path, source_root, remote_path, size, mtime_ns, sha256, uploaded_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT(local_path) DO UPDATE SET "
    "source_root = excluded.source_root, "
    "remote_path = excluded.remote_path, "
    "size = excluded.size, "
    "mtime_ns = excluded.mtime_ns, "
    "sha256 = excluded.sha256, "
    "uploaded_at = excluded.uploaded_at";

// Another connection holding a lock (a second copy of the program, a viewer) gets this long.
constexpr int BUSY_TIMEOUT_MS = 10000;

std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        return {};
    }
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// The row a statement's step landed on, selected as local_path, source_root, remote_path, size,
// mtime_ns, sha256, uploaded_at.
ManifestRow whole_row(sqlite3_stmt* statement) {
    ManifestRow row;
    row.local_path = column_text(statement, 0);
    row.source_root = column_text(statement, 1);
    row.remote_path = column_text(statement, 2);
    row.size = sqlite3_column_int64(statement, 3);
    row.mtime_ns = sqlite3_column_int64(statement, 4);
    row.sha256 = column_text(statement, 5);
    row.uploaded_at = column_text(statement, 6);
    return row;
}

// Leaves a prepared statement ready for its next use on every way out.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

struct BackupManifest::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* check_select = nullptr;
    sqlite3_stmt* upsert = nullptr;

    [[noreturn]] void raise() const {
        throw BackupError(db != nullptr ? sqlite3_errmsg(db)
                                        : "out of memory opening the manifest");
    }

    void check(int result) const {
        if (result != SQLITE_OK) {
            raise();
        }
    }

    // One step of a query: true with a row to read, false when the rows are done.
    bool next_row(sqlite3_stmt* statement) const {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            return true;
        }
        if (step != SQLITE_DONE) {
            raise();
        }
        return false;
    }

    void exec(const char* sql) const { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
        return statement;
    }

    void bind_text(sqlite3_stmt* statement, int index, std::string_view text) const {
        // A null pointer would bind NULL; an empty text must stay an empty text.
        const char* data = text.data() != nullptr ? text.data() : "";
        check(sqlite3_bind_text64(statement, index, data, text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
    }

    void bind_int(sqlite3_stmt* statement, int index, std::int64_t value) const {
        check(sqlite3_bind_int64(statement, index, value));
    }

    void require_open() const {
        if (db == nullptr) {
            throw BackupError("The manifest is closed.");
        }
    }

    void close() {
        sqlite3_finalize(select);
        sqlite3_finalize(check_select);
        sqlite3_finalize(upsert);
        select = nullptr;
        check_select = nullptr;
        upsert = nullptr;
        if (db != nullptr) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    }

    ~Impl() { close(); }
};

BackupManifest::BackupManifest(const std::filesystem::path& path)
    : impl_(std::make_unique<Impl>()) {
    // SQLite takes UTF-8 names on every system.
    const std::string name = path_to_utf8(path);
    const int opened =
        sqlite3_open_v2(name.c_str(), &impl_->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
        impl_->raise();
    }
    sqlite3_extended_result_codes(impl_->db, 1);
    impl_->check(sqlite3_busy_timeout(impl_->db, BUSY_TIMEOUT_MS));
    // A row is written only after the service confirmed the file, so a row never claims
    // content that is not on the storage; losing the newest rows costs the next run one upload
    // check for each of those files, nothing more. So commits go to the write-ahead log
    // without a flush to disk (synchronous=NORMAL): a crash of the program keeps every commit
    // (the log is written before the commit returns), a power cut may lose the last ones, and
    // the database itself stays whole either way. A flush per file cost about a third of the
    // time of a small file. Where WAL is not available (some network folders) SQLite keeps its
    // rollback journal, which NORMAL still keeps whole.
    // One run at a time owns the manifest, so it keeps the file lock for as long as it is open:
    // a lookup then costs no lock and unlock calls, which is most of the time of an unchanged
    // file, and WAL needs no shared-memory index.
    impl_->exec("PRAGMA locking_mode=EXCLUSIVE");
    impl_->exec("PRAGMA journal_mode=WAL");
    impl_->exec("PRAGMA synchronous=NORMAL");
    impl_->exec(CREATE_TABLE_SQL);
    impl_->select = impl_->prepare(SELECT_SQL);
    impl_->check_select = impl_->prepare(CHECK_SQL);
    impl_->upsert = impl_->prepare(UPSERT_SQL);
}

BackupManifest::~BackupManifest() = default;

std::optional<ManifestRow> BackupManifest::get(std::string_view local_path) {
    impl_->require_open();
    sqlite3_stmt* statement = impl_->select;
    const StatementReset reset{statement};
    impl_->bind_text(statement, 1, local_path);
    if (!impl_->next_row(statement)) {
        return std::nullopt;
    }
    return whole_row(statement);
}

std::optional<ManifestRow> BackupManifest::get_for_check(std::string_view local_path) {
    impl_->require_open();
    sqlite3_stmt* statement = impl_->check_select;
    const StatementReset reset{statement};
    // The text outlives the step: no copy for the lookup.
    impl_->check(sqlite3_bind_text64(statement, 1,
                                     local_path.data() != nullptr ? local_path.data() : "",
                                     local_path.size(), SQLITE_STATIC, SQLITE_UTF8));
    if (!impl_->next_row(statement)) {
        return std::nullopt;
    }
    ManifestRow row;
    row.size = sqlite3_column_int64(statement, 0);
    row.mtime_ns = sqlite3_column_int64(statement, 1);
    row.sha256 = column_text(statement, 2);
    row.remote_path = column_text(statement, 3);
    return row;
}

void BackupManifest::read_file_times(
    const std::function<void(std::string_view, std::int64_t, std::int64_t)>& take) {
    impl_->require_open();
    sqlite3_stmt* statement = impl_->prepare("SELECT local_path, size, mtime_ns FROM files");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    while (impl_->next_row(statement)) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const std::string_view path =
            text != nullptr
                ? std::string_view(text,
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)))
                : std::string_view();
        take(path, sqlite3_column_int64(statement, 1), sqlite3_column_int64(statement, 2));
    }
}

void BackupManifest::read_rows(const std::function<void(ManifestRow row)>& take) {
    impl_->require_open();
    sqlite3_stmt* statement = impl_->prepare(
        "SELECT local_path, source_root, remote_path, size, mtime_ns, sha256, uploaded_at "
        "FROM files");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    while (impl_->next_row(statement)) {
        take(whole_row(statement));
    }
}

std::int64_t BackupManifest::row_count_estimate() {
    impl_->require_open();
    sqlite3_stmt* statement = impl_->prepare("SELECT max(rowid) FROM files");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        impl_->raise();
    }
    return sqlite3_column_int64(statement, 0);
}

void BackupManifest::upsert(std::string_view local_path, std::string_view source_root,
                            std::string_view remote_path, std::int64_t size, std::int64_t mtime_ns,
                            std::string_view sha256) {
    impl_->require_open();
    sqlite3_stmt* statement = impl_->upsert;
    const StatementReset reset{statement};
    impl_->bind_text(statement, 1, local_path);
    impl_->bind_text(statement, 2, source_root);
    impl_->bind_text(statement, 3, remote_path);
    impl_->bind_int(statement, 4, size);
    impl_->bind_int(statement, 5, mtime_ns);
    impl_->bind_text(statement, 6, sha256);
    impl_->bind_text(statement, 7, now_text());
    // Outside a transaction each statement is its own durable commit.
    if (sqlite3_step(statement) != SQLITE_DONE) {
        impl_->raise();
    }
}

void BackupManifest::close() {
    impl_->close();
}

}  // namespace vexmoor
