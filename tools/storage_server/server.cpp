// Accept loop, TLS handshake, per-connection threads, the deadline watchdog and clean stop.
#include "server.h"

#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <fstream>
#include <functional>
#include <iostream>
#include <list>
#include <memory>
#include <thread>

#include "connection_registry.h"
#include "http_connection.h"

namespace vexmoor::storage_server {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Deadlines for the two TLS steps that block a worker thread on the peer. The watchdog in
// run_server looks once a second, so an overdue step can last slightly longer than stated.
constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(30);
constexpr auto GOODBYE_TIMEOUT = std::chrono::seconds(2);
// One thread per connection is plenty for a few clients; the cap keeps a runaway client from
// exhausting threads.
constexpr std::size_t MAX_CONNECTIONS = 256;

// The two loading calls throw when a file is missing or unusable. run_server calls this before it
// binds, so a bad certificate stops the start instead of failing each handshake later.
std::unique_ptr<asio::ssl::context> make_tls_context(const TlsFiles& files) {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    context->use_certificate_chain_file(files.certificate_chain.string());
    context->use_private_key_file(files.private_key.string(), asio::ssl::context::pem);
    return context;
}

// Runs on the connection's own thread and owns the socket. Nothing derived from std::exception may
// leave it, because an exception escaping a thread function ends the whole process; hence the
// catch that logs and lets the thread finish.
void serve_connection(tcp::socket socket, asio::ssl::context* tls, Dispatcher& dispatcher,
                      ConnectionRegistry& registry) {
    boost::system::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);  // small answers must not wait for Nagle
    // The native handle is taken before the TLS branch moves the socket into the stream, after
    // which this variable no longer refers to the connection.
    const auto slot = registry.add(socket.native_handle());
    try {
        if (tls != nullptr) {
            asio::ssl::stream<tcp::socket> stream(std::move(socket), *tls);
            // Leave the registry before the stream (declared earlier) closes the socket.
            const std::shared_ptr<void> leave(nullptr, [&](void*) { registry.remove(slot); });
            slot->arm(HANDSHAKE_TIMEOUT);
            stream.handshake(asio::ssl::stream_base::server, ec);
            slot->disarm();
            if (ec)
                return;
            // An orderly end gets a TLS goodbye. Stream shutdown may wait for the peer's own
            // goodbye, so it runs under a deadline too. Any other end skips straight to shutting
            // the socket down.
            if (serve_tls(stream, dispatcher, *slot) == ConnectionEnd::closed) {
                slot->arm(GOODBYE_TIMEOUT);
                stream.shutdown(ec);
                slot->disarm();
            }
            stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ec);
        } else {
            // A shared_ptr runs its deleter even for a null pointer, which makes this a scope
            // guard that also acts on exceptions. The socket is a parameter and outlives it, so
            // the slot is gone before the descriptor closes and its number can be reused.
            const std::shared_ptr<void> leave(nullptr, [&](void*) { registry.remove(slot); });
            if (serve_plain(socket, dispatcher, *slot) == ConnectionEnd::closed) {
                socket.shutdown(tcp::socket::shutdown_send, ec);
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "vexmoor-storage-server: connection: " << error.what() << std::endl;
    }
}

// An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1" becomes
// "[::1]". parse_listen stripped them earlier.
std::string url_host(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Writes beside the target and renames over it, so a program polling for the file does not find it
// half written. The inner block closes the stream, and thereby flushes the number, before the
// rename.
void write_port_file(const std::filesystem::path& file, unsigned short port) {
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << '\n';
        if (!out)
            throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

// The flag lives on the heap because both the thread and the list entry need it: the thread sets
// it as its last act, and start_worker reads it.
struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Keeps one accept pending and a thread for each connection. workers_ needs no lock: start_worker
// runs inside io.run() on the thread that called run_server, and join_all follows on that same
// thread. The acceptor, dispatcher and registry are held by reference and must outlive the
// workers.
class Listener {
  public:
    Listener(tcp::acceptor& acceptor, asio::ssl::context* tls, Dispatcher& dispatcher,
             ConnectionRegistry& registry)
        : acceptor_(acceptor), tls_(tls), dispatcher_(dispatcher), registry_(registry) {}

    void accept_next() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            // Closing the acceptor aborts the pending accept and ends the chain here. The is_open
            // test covers an accept that had already completed when the acceptor was closed. Other
            // errors drop that one connection, and accepting goes on.
            if (ec == asio::error::operation_aborted || !acceptor_.is_open())
                return;
            if (!ec)
                start_worker(std::move(socket));
            accept_next();
        });
    }

    // Blocks until every worker has returned, so the connections must have been told to end first;
    // the signal handler does that through the registry.
    void join_all() {
        for (auto& worker : workers_)
            worker.thread.join();
        workers_.clear();
    }

  private:
    void start_worker(tcp::socket socket) {
        // Join the workers that have finished, so threads don't pile up.
        for (auto it = workers_.begin(); it != workers_.end();) {
            // A set flag means serve_connection has returned, so this join hardly waits and does
            // not hold up the accept loop.
            if (it->done->load()) {
                it->thread.join();
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // Counted after the finished workers are removed, so only threads not yet done weigh: with
        // 256 of them the next client is turned away.
        if (workers_.size() >= MAX_CONNECTIONS) {
            std::cerr << "vexmoor-storage-server: too many connections; refusing one" << std::endl;
            return;  // the socket closes here
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The lambda is mutable because it moves its captured socket out. It has its own copy of
        // the flag pointer, so it never touches the list entry.
        workers_.push_back({std::thread([this, done, socket = std::move(socket)]() mutable {
                                serve_connection(std::move(socket), tls_, dispatcher_, registry_);
                                done->store(true);
                            }),
                            done});
    }

    tcp::acceptor& acceptor_;
    asio::ssl::context* tls_;
    Dispatcher& dispatcher_;
    ConnectionRegistry& registry_;
    std::list<Worker> workers_;
};

}  // namespace

void run_server(const ServerOptions& options, const std::optional<TlsFiles>& tls,
                Dispatcher& dispatcher) {
    asio::io_context io;
    std::unique_ptr<asio::ssl::context> tls_context;
    if (tls)
        tls_context = make_tls_context(*tls);

    // A name such as "localhost" can resolve to several addresses; only the first is bound.
    tcp::resolver resolver(io);
    const auto endpoints =
        resolver.resolve(options.listen_host, std::to_string(options.listen_port),
                         tcp::resolver::passive | tcp::resolver::numeric_service);
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    tcp::acceptor acceptor(io);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // Read back from the bound socket, since a requested port of 0 is replaced by the system's
    // choice.
    const unsigned short port = acceptor.local_endpoint().port();

    // Comes after listen, so a client that starts as soon as the file appears can already connect,
    // even though accepting begins a little later.
    if (options.port_file)
        write_port_file(*options.port_file, port);
    std::cout << "listening on " << (tls ? "https" : "http") << "://"
              << url_host(options.listen_host) << ':' << port << std::endl;

    ConnectionRegistry registry;
    Listener listener(acceptor, tls_context.get(), dispatcher, registry);
    listener.accept_next();

    asio::steady_timer watchdog(io);
    // A std::function, so the lambda can name itself and set the timer again after each check.
    // Cancelling the timer delivers an error code, which ends the chain.
    std::function<void()> watch = [&] {
        watchdog.expires_after(std::chrono::seconds(1));
        watchdog.async_wait([&](boost::system::error_code ec) {
            if (ec)
                return;
            registry.expire_overdue();
            watch();
        });
    };
    watch();

    asio::signal_set signals(io, SIGINT, SIGTERM);
    // Closing the acceptor and cancelling the timer take away the pending work that keeps io.run()
    // going. The last two calls tell the dispatcher and the open connections to end, which
    // join_all depends on. The wait is not renewed, so this handler runs once.
    signals.async_wait([&](boost::system::error_code, int) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
        watchdog.cancel();
        dispatcher.stop();
        registry.shutdown_all();
    });

    // The handlers above capture locals by reference and run inside this call, while those locals
    // are alive.
    io.run();
    listener.join_all();
}

}  // namespace vexmoor::storage_server
