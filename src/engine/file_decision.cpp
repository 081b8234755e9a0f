// The per-file decision of a backup run.
#include "engine/file_decision.h"

#include "engine/backup_manifest.h"

namespace vexmoor {

// Decides in up to two passes: without a digest, only an equal size and time settle the matter;
// with one, size and time are ignored and the content decides.
FileDecision decide_file(const ManifestRow* existing, std::int64_t size, std::int64_t mtime_ns,
                         const std::string* sha256) {
    if (sha256 == nullptr) {
        if (existing != nullptr && existing->size == size && existing->mtime_ns == mtime_ns) {
            return FileDecision::skip_unchanged_metadata;
        }
        // A file with no row also comes here before it can be an upload.
        return FileDecision::check_hash;
    }
    if (existing == nullptr) {
        return FileDecision::upload;
    }
    return existing->sha256 == *sha256 ? FileDecision::skip_unchanged_hash
                                       : FileDecision::upload_versioned;
}

}  // namespace vexmoor
