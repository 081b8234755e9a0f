// The manifest's rows keyed by remote path, for original names, hashes and times.
#include "restore/manifest_index.h"

#include <system_error>

#include "core/text_rules.h"
#include "engine/backup_manifest.h"
#include "engine/remote_names.h"

namespace vexmoor {
namespace {

// The remote path with the stamp taken out of its last segment, when it has one.
std::string plain_remote_path(const std::string& remote_path) {
    // For "docs/report__20240309-143005.pdf" the last segment starts at 5, and the result is
    // "docs/report.pdf". Only that segment is examined, so a stamp in a folder's name stays.
    const auto slash = remote_path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::optional<VersionedName> split = split_versioned_name(remote_path.substr(start));
    if (!split) {
        return remote_path;
    }
    return remote_path.substr(0, start) + split->plain_name;
}

std::string last_segment(std::string_view path) {
    // Both separators count, because local paths in the manifest may be written the Windows way.
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

ManifestIndex ManifestIndex::load(const std::filesystem::path& manifest_path) {
    std::error_code missing;
    // Without a manifest the index is simply empty, and lookups find nothing. The error_code form
    // keeps a failed file check from throwing.
    if (manifest_path.empty() || !std::filesystem::is_regular_file(manifest_path, missing)) {
        return ManifestIndex{};
    }
    std::vector<KnownRemoteFile> rows;
    BackupManifest manifest(manifest_path);
    manifest.read_rows([&](ManifestRow row) {
        rows.push_back(KnownRemoteFile{std::move(row.local_path), std::move(row.source_root),
                                       std::move(row.remote_path), row.size, row.mtime_ns,
                                       std::move(row.sha256)});
    });
    manifest.close();
    return ManifestIndex(std::move(rows));
}

ManifestIndex::ManifestIndex(std::vector<KnownRemoteFile> rows) : rows_(std::move(rows)) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // Both maps hold positions in rows_ and not pointers. When a path occurs twice, the later
        // row replaces the earlier one.
        by_remote_[rows_[i].remote_path] = i;
        // A file is known by every name of its versions; a stamped row that is a user's own
        // file of that name is known by its own name only.
        const std::string plain = plain_remote_path(rows_[i].remote_path);
        // Tells a version from a user's own file. Local "report.pdf" stored as
        // "report__20240309-143005.pdf" differs, so the row is filed under the plain path; a local
        // file that already had the stamped name matches and keeps its full path.
        const bool own_name =
            safe_segment(last_segment(rows_[i].local_path)) == last_segment(rows_[i].remote_path);
        by_plain_[own_name ? rows_[i].remote_path : plain] = i;
    }
}

const KnownRemoteFile* ManifestIndex::by_remote_path(const std::string& remote_path) const {
    const auto found = by_remote_.find(remote_path);
    return found == by_remote_.end() ? nullptr : &rows_[found->second];
}

const KnownRemoteFile* ManifestIndex::by_plain_remote_path(const std::string& plain_path) const {
    const auto found = by_plain_.find(plain_path);
    return found == by_plain_.end() ? nullptr : &rows_[found->second];
}

std::optional<std::string> ManifestIndex::source_root_of(const std::string& label_path) const {
    // The slash keeps "docs" from matching "docs2/a.txt". The first row below the label decides.
    const std::string prefix = label_path + "/";
    for (const KnownRemoteFile& row : rows_) {
        if (row.remote_path.compare(0, prefix.size(), prefix) == 0) {
            return row.source_root;
        }
    }
    return std::nullopt;
}

OwnFileRule ManifestIndex::own_file_rule(const std::string& folder_remote_path) const {
    // The rule holds a pointer to this index, so the index must outlive it and stay in place; the
    // folder path is copied.
    return [this, folder_remote_path](const std::string& stamped_name) {
        const std::string path =
            folder_remote_path.empty() ? stamped_name : folder_remote_path + "/" + stamped_name;
        const KnownRemoteFile* row = by_remote_path(path);
        // A name missing from the manifest is not claimed, so group_versions may still treat it as
        // a version.
        return row != nullptr && safe_segment(last_segment(row->local_path)) == stamped_name;
    };
}

}  // namespace vexmoor
