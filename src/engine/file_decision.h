// What a backup run does with one scanned file, decided from the manifest row alone.
#pragma once

#include <cstdint>
#include <string>

namespace vexmoor {

struct ManifestRow;

enum class FileDecision {
    skip_unchanged_metadata,  // same size and modification time as the row: no open at all
    check_hash,               // hash the file, then decide again with the digest
    skip_unchanged_hash,      // same content under a new time: the row is refreshed
    upload,                   // never backed up: goes up under its own name
    upload_versioned,         // changed content: goes up under a time-stamped name
};

// existing: the manifest row of the file, if any; sha256: its digest once computed, else null.
FileDecision decide_file(const ManifestRow* existing, std::int64_t size, std::int64_t mtime_ns,
                         const std::string* sha256);

}  // namespace vexmoor
