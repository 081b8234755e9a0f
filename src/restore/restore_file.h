// Bringing back one planned file: part file, fetch, checks, then into place; or verifying one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "restore/local_time_stamp.h"
#include "restore/restore_plan.h"

namespace vexmoor {

class DavClient;
class StopEvent;

enum class FileOutcome { restored, skipped_identical, failed };

struct FileResult {
    FileOutcome outcome = FileOutcome::failed;
    std::string line;  // the activity line that reports it
};

// Removes part files that no later run will continue, after a run over these files (results
// by index; a file without a result counts as failed): those of files that are now whole, and
// every other part of a file but its current one. One listing per folder.
void sweep_part_files(const std::vector<PlannedFile>& files,
                      const std::vector<FileResult>& results);

struct FileRestoreRules {
    bool overwrite = false;
    LocalTimeStamp run_started;                        // for the name of a copy kept beside
    std::function<void(const std::string& line)> log;  // RETRY lines
    std::function<void(std::int64_t received, std::int64_t total)> progress;
};

// Restores one file. Never leaves a half-written file under a final name; a part file stays
// beside the target only when the transfer broke off (for the next run to continue). Raises
// only BackupStopped and StorageAuthError; every other failure is the file's result.
FileResult restore_file(const PlannedFile& file, DavClient& client, const StopEvent& stop,
                        const FileRestoreRules& rules);

enum class VerifyOutcome { verified, mismatched, missing, failed };

struct VerifyResult {
    VerifyOutcome outcome = VerifyOutcome::failed;
    std::string line;
};

// Reads one remote file and compares it with the manifest's length and SHA-256; writes
// nothing. Raises only BackupStopped and StorageAuthError.
VerifyResult verify_file(const KnownRemoteFile& row, DavClient& client, const StopEvent& stop,
                         const FileRestoreRules& rules);

}  // namespace vexmoor
