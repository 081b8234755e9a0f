// What the backup's manifest tells a restore: original names, expected SHA-256s and times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "restore/file_versions.h"

namespace vexmoor {

// One manifest row as a restore reads it, keyed by the remote path it was last uploaded under.
struct KnownRemoteFile {
    std::string local_path;   // the original file (absolute, as the backup scanned it)
    std::string source_root;  // the folder its remote name was made from
    std::string remote_path;  // from the top of the storage space
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::string sha256;
};

// The manifest's rows, read once. Empty when there is no manifest. Read on a worker (one
// SQLite pass); afterwards const and safe to share between threads.
class ManifestIndex {
  public:
    ManifestIndex() = default;

    // Reads every row; a missing file gives an empty index (nothing is created). Raises
    // BackupError with the database's message when the file can't be read.
    static ManifestIndex load(const std::filesystem::path& manifest_path);

    // Builds an index from rows (tests; a window that read them itself).
    explicit ManifestIndex(std::vector<KnownRemoteFile> rows);

    [[nodiscard]] bool empty() const { return rows_.empty(); }

    // The row whose remote path is exactly this one (this version), or nothing.
    [[nodiscard]] const KnownRemoteFile* by_remote_path(const std::string& remote_path) const;

    // A row that names any version of the file whose plain remote path this is (its own row,
    // or one whose stamped remote path unstamps to it), the newest upload first; or nothing.
    [[nodiscard]] const KnownRemoteFile* by_plain_remote_path(const std::string& plain_path) const;

    // The source root the manifest records for a label's remote folder
    // ("Backups/DESK-01 Backup/Docs"), or no value when no row lies below it.
    [[nodiscard]] std::optional<std::string> source_root_of(const std::string& label_path) const;

    // The rule for group_versions in one remote folder: a stamped name is a file of its own when
    // the manifest's row for it was a local file of that very name.
    [[nodiscard]] OwnFileRule own_file_rule(const std::string& folder_remote_path) const;

    [[nodiscard]] const std::vector<KnownRemoteFile>& rows() const { return rows_; }

  private:
    std::vector<KnownRemoteFile> rows_;
    std::map<std::string, std::size_t> by_remote_;
    std::map<std::string, std::size_t> by_plain_;
};

}  // namespace vexmoor
