// The listening server: accepts connections, one thread each, until SIGINT or SIGTERM.
#pragma once

#include <optional>

#include "dispatcher.h"
#include "server_options.h"
#include "test_certificates.h"

namespace vexmoor::storage_server {

// Binds, writes the port file, prints "listening on {url}" and serves until a stop signal;
// then closes every connection and returns. Throws std::exception when it cannot start.
void run_server(const ServerOptions& options, const std::optional<TlsFiles>& tls,
                Dispatcher& dispatcher);

}  // namespace vexmoor::storage_server
