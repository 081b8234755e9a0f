// The storage's WebDAV folder over one kept-alive HTTPS session: listings and file fetches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "restore/remote_entry.h"
#include "restore/storage_access.h"

namespace vexmoor {

class HttpSession;
class StopEvent;

using DavLog = std::function<void(const std::string& line)>;

// The storage has nothing under that path (HTTP 404).
class RemoteNotFoundError : public BackupError {
  public:
    using BackupError::BackupError;
};

// The server's answer does not fit the file's length (announced otherwise, or longer).
class LengthMismatchError : public BackupError {
  public:
    using BackupError::BackupError;
};

// Where a fetched file's bytes go. The client continues from size() when the server allows it
// and calls restart() when it sends the file from its start instead.
class FetchTarget {
  public:
    virtual ~FetchTarget() = default;
    [[nodiscard]] virtual std::int64_t size() const = 0;
    virtual void write(std::string_view bytes) = 0;  // raises on a local failure
    virtual void restart() = 0;
};

// Every request goes through the engine's retry policy (transient statuses and connection
// failures, the same waits and RETRY lines); 401/403 raise StorageAuthError, other failures
// BackupError with one line. Redirects are never followed. One thread at a time.
class DavClient {
  public:
    // Raises BackupError when the address is not https or the HTTP client can't start.
    explicit DavClient(StorageAccess access);
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    // PROPFIND Depth 1 of a remote folder.
    RemoteListing list(const std::string& remote_path, const StopEvent* stop, const DavLog& log);

    // GETs a remote file of `length` bytes into `target`, continuing from target.size() with
    // Range (and If-Range: etag) when it already holds some, and after a connection dropped
    // mid-way. Ends with target.size() == length, or raises: BackupStopped on a stop (between
    // blocks of the body too), BackupError "Remote file not found" on 404, BackupError when the
    // body is longer than the length or the server's ranges do not fit.
    void fetch(const std::string& remote_path, std::int64_t length, const std::string& etag,
               FetchTarget& target, const StopEvent* stop, const DavLog& log,
               const std::function<void(std::int64_t received)>& progress = {});

  private:
    StorageAccess access_;
    std::unique_ptr<HttpSession> http_;
};

}  // namespace vexmoor
