// One keep-alive HTTP/1.1 connection: reads requests, hands them to the dispatcher, writes answers.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "connection_registry.h"
#include "dispatcher.h"

namespace vexmoor::storage_server {

enum class ConnectionEnd { closed, dropped };

// Serves requests until the peer closes, an answer closes the connection, or a fault drops it
// (then the caller closes the socket without a TLS goodbye).
ConnectionEnd serve_plain(boost::asio::ip::tcp::socket& socket, Dispatcher& dispatcher,
                          ConnectionRegistry::Slot& slot);
ConnectionEnd serve_tls(boost::asio::ssl::stream<boost::asio::ip::tcp::socket>& stream,
                        Dispatcher& dispatcher, ConnectionRegistry::Slot& slot);

}  // namespace vexmoor::storage_server
