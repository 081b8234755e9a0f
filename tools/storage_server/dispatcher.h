// Routes each request to its handler, with the test-control API, fault injection and the
// request log around it, and leaves the connection ready for the next request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "accounts.h"
#include "fault_injection.h"
#include "http_exchange.h"
#include "server_options.h"
#include "sessions.h"
#include "share_links.h"
#include "storage_area.h"
#include "upload_chunks.h"

namespace vexmoor::storage_server {

// The largest request body taken: one 32 MiB chunk and room to spare.
inline constexpr std::uint64_t MAX_REQUEST_BODY_BYTES = 32ull * 1024 * 1024 + 1024 * 1024;

class Dispatcher {
  public:
    Dispatcher(bool test_control, const Accounts& accounts, Sessions& sessions,
               const StorageArea& storage, const ShareLinks& shares);

    // Answers one request. On return the body has been read to its end, unless the answer
    // closes or drops the connection.
    Response handle(const Request& request, BodyReader& body);

    // Cuts injected delays short so that a stopping server does not wait for them.
    void stop();

    // Waits that long, or until stop() (for delayed and trickled answers).
    void wait_for_delay(std::chrono::milliseconds delay);

  private:
    Response route(const Request& request, BodyReader& body);
    Response control(const Request& request, BodyReader& body);

    bool test_control_;
    const Accounts& accounts_;
    Sessions& sessions_;
    const StorageArea& storage_;
    const ShareLinks& shares_;
    UploadLocks upload_locks_;
    FaultList faults_;
    RequestLog log_;
    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
};

}  // namespace vexmoor::storage_server
