// The manifest: one SQLite table recording what was last uploaded or confirmed per local file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor {

struct ManifestRow {
    std::string local_path;
    std::string source_root;
    std::string remote_path;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::string sha256;
    std::string uploaded_at;
};

class BackupManifest {
  public:
    // Opens (creating if missing) the database and its table; raises BackupError with the
    // database's message on failure.
    explicit BackupManifest(const std::filesystem::path& path);
    ~BackupManifest();
    BackupManifest(const BackupManifest&) = delete;
    BackupManifest& operator=(const BackupManifest&) = delete;

    std::optional<ManifestRow> get(std::string_view local_path);

    // The row as a run's file check reads it: size, mtime_ns, sha256 and remote_path only (the
    // other members stay empty). The lookup of every file of every run, kept lean.
    std::optional<ManifestRow> get_for_check(std::string_view local_path);

    // Hands the path, size and modification time of every row to `take`, in the table's order
    // (the path is valid during the call only). One pass over the table costs a fraction of a
    // lookup per row, so a run over many files reads their times this way first.
    void read_file_times(const std::function<void(std::string_view local_path, std::int64_t size,
                                                  std::int64_t mtime_ns)>& take);

    // Hands every whole row to `take`, in the table's order (a restore reads them all once).
    void read_rows(const std::function<void(ManifestRow row)>& take);

    // About how many rows there are (rows are never deleted, so the largest rowid), cheaply.
    std::int64_t row_count_estimate();

    // Inserts or replaces the row; uploaded_at = now_text(). Commits at once (to the
    // write-ahead log: a crash of the program keeps it, a power cut may take the newest rows).
    void upsert(std::string_view local_path, std::string_view source_root,
                std::string_view remote_path, std::int64_t size, std::int64_t mtime_ns,
                std::string_view sha256);

    void close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
