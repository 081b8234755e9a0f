// The backup engine's two failure types, each carrying one message text.
#pragma once

#include <stdexcept>
#include <string>

namespace vexmoor {

// Every failure that the backup engine raises itself; its message is what the user sees.
class BackupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The storage service refused the credentials or the signed-in state (HTTP 401 or 403).
class StorageAuthError : public BackupError {
  public:
    using BackupError::BackupError;
};

// The one text by which every stop is reported.
inline constexpr const char* BACKUP_STOPPED_MESSAGE = "Backup stopped.";

// A stop the user asked for. It is a BackupError so that it ends a run the way every failure
// does, but a type of its own so that a step can let a stop through and keep a failure to the
// one file it concerns.
class BackupStopped : public BackupError {
  public:
    BackupStopped() : BackupError(BACKUP_STOPPED_MESSAGE) {}
};

}  // namespace vexmoor
