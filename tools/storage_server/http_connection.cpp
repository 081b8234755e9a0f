// The HTTP layer on Boost.Beast. Request heads are parsed by Beast. A body with a
// Content-Length bypasses Beast's reads (64 KiB at a time, through a copy): on a plain
// connection it is spliced from the socket into the upload's file, over TLS it is read into the
// handler's buffer in large reads. A chunked body goes through Beast's parser. Answers: Beast
// formats the head; the body follows from memory, or from a file or generated source in pieces
// of 1 MiB, so a large download is never held whole.
#include "http_connection.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <vector>

namespace vexmoor::storage_server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

// One deadline spans the wait and the arrival of the whole head, because read_header runs under a
// single arm().
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(120);  // waiting for the next request
constexpr auto IO_TIMEOUT = std::chrono::seconds(120);    // no progress within one read/write
// A longer head makes read_header fail with header_limit, which serve() answers with 431.
constexpr std::uint32_t HEADER_LIMIT = 64 * 1024;

using RequestParser = http::request_parser<http::buffer_body>;

// A pipe for splice(2): upload bodies on plain connections go socket -> pipe -> file, which
// saves the copy through user memory. One per thread, made on first use.
struct SplicePipe {
    UniqueFd read_end;
    UniqueFd write_end;
    std::size_t capacity = 0;
};

// Gives the calling thread its pipe, or null when none could be made. The pipe is shared by all
// bodies this thread reads, so each use must leave it empty.
SplicePipe* splice_pipe() {
    thread_local SplicePipe pipe;
    // Remembers a failure as well, so a thread without a pipe does not repeat the system call for
    // each piece of a body.
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            pipe.read_end.reset(fds[0]);
            pipe.write_end.reset(fds[1]);
            // On success the call returns the capacity really set, which may exceed the request.
            // When it is refused the pipe still works, and 64 KiB is assumed.
            const int capacity = ::fcntl(fds[1], F_SETPIPE_SZ, 1024 * 1024);
            pipe.capacity = static_cast<std::size_t>(capacity > 0 ? capacity : 65536);
        }
    }
    return pipe.read_end.valid() ? &pipe : nullptr;
}

// Moves up to `size` bytes from the socket into the (empty) pipe; as splice(2) returns.
ssize_t socket_to_pipe(int socket, SplicePipe& pipe, std::size_t size) {
    while (true) {
        const ssize_t got = ::splice(socket, nullptr, pipe.write_end.get(), nullptr, size,
                                     SPLICE_F_MOVE | SPLICE_F_MORE);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return got;
        // A non-blocking socket: wait for data (the watchdog's shutdown ends this wait too).
        pollfd ready{socket, POLLIN, 0};
        // An interrupted wait goes back to splice, which reports EAGAIN again if there is still no
        // data. The wait has no time limit of its own and relies on the deadline the caller armed.
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
            return -1;
    }
}

// Moves `count` bytes from the pipe into the file at its position. A file system that can't
// take splice gets the bytes through memory; on any failure the pipe is emptied before the
// error is thrown, so it is clean for the next request.
void pipe_to_file(SplicePipe& pipe, int fd, std::size_t count) {
    // splice may move less than asked, so the loop goes on with the rest. Both splice and write
    // advance the file position, so a switch to the copying path continues where splice stopped.
    while (count > 0) {
        const ssize_t moved =
            ::splice(pipe.read_end.get(), nullptr, fd, nullptr, count, SPLICE_F_MOVE);
        if (moved > 0) {
            count -= static_cast<std::size_t>(moved);
            continue;
        }
        if (moved < 0 && errno == EINTR)
            continue;
        const int error = moved == 0 ? EIO : errno;
        // EINVAL is taken as "no splice here" and leads to copying. Any other error is kept in
        // write_error from the start, so the loop below only drains the pipe and writes nothing.
        int write_error = error == EINVAL ? 0 : error;
        char buffer[65536];
        while (count > 0) {
            const ssize_t got = ::read(pipe.read_end.get(), buffer, std::min(count, sizeof buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            count -= static_cast<std::size_t>(got);
            for (ssize_t done = 0; write_error == 0 && done < got;) {
                const ssize_t written =
                    ::write(fd, buffer + done, static_cast<std::size_t>(got - done));
                if (written > 0) {
                    done += written;
                } else if (written < 0 && errno != EINTR) {
                    // Ends the writing but not the reading: the outer loop still takes the
                    // remaining bytes out of the pipe before the error is thrown.
                    write_error = errno;
                }
            }
        }
        if (write_error != 0) {
            throw std::system_error(write_error, std::generic_category(), "write upload");
        }
        return;
    }
}

// Sends "100 Continue" the first time the body is read, when the client waits for it.
template <class Stream>
class ContinueSender {
  public:
    // Both body readers call send_if_needed() before their first read from the connection. A
    // handler that refuses a request without reading its body thus never invites the client to
    // send it.
    ContinueSender(Stream& stream, bool expected, ConnectionRegistry::Slot& slot)
        : stream_(stream), pending_(expected), slot_(slot) {}
    void send_if_needed() {
        if (!pending_)
            return;
        // Cleared before the write, so a failed attempt is not repeated by a later read.
        pending_ = false;
        static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        beast::error_code ec;
        slot_.arm(IO_TIMEOUT);
        asio::write(stream_, asio::buffer(CONTINUE.data(), CONTINUE.size()), ec);
        slot_.disarm();
        if (ec)
            throw BodyError("connection lost: " + ec.message());
    }

  private:
    Stream& stream_;
    bool pending_;
    ConnectionRegistry::Slot& slot_;
};

// Stands in for requests without a body or with Content-Length 0. It is finished from the start,
// so it never prevents the connection from being kept.
class EmptyBody : public BodyReader {
  public:
    std::size_t read(char*, std::size_t) override { return 0; }
    [[nodiscard]] std::uint64_t bytes_read() const override { return 0; }
    [[nodiscard]] std::optional<std::uint64_t> declared_length() const override { return 0; }
    [[nodiscard]] bool finished() const override { return true; }
};

// Counts the body's bytes itself instead of using the parser. It never takes more than length_ in
// total, so bytes of a following request stay in the buffer or the socket.
template <class Stream>
class ContentLengthBody : public BodyReader {
  public:
    ContentLengthBody(Stream& stream, beast::flat_buffer& buffer, std::uint64_t length,
                      ContinueSender<Stream>& sender, ConnectionRegistry::Slot& slot)
        : stream_(stream), buffer_(buffer), length_(length), sender_(sender), slot_(slot) {}

    std::size_t read(char* data, std::size_t size) override {
        if (read_ == length_ || size == 0)
            return 0;
        sender_.send_if_needed();
        // With 100 bytes of the body left and room for 65536, only 100 are asked for; anything
        // beyond them belongs to the next request.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, length_ - read_));
        std::size_t got = 0;
        // Buffered bytes come before those still in the socket, so they must be used up first or
        // the body would be out of order. A single call may return just these few bytes, and the
        // caller reads on.
        if (buffer_.size() > 0) {
            // Bytes that arrived with the head.
            got = asio::buffer_copy(asio::buffer(data, want), buffer_.data());
            buffer_.consume(got);
        } else {
            beast::error_code ec;
            slot_.arm(IO_TIMEOUT);
            got = stream_.read_some(asio::buffer(data, want), ec);
            slot_.disarm();
            if (ec)
                throw BodyError("connection lost in the request body: " + ec.message());
        }
        read_ += got;
        return got;
    }
    std::optional<std::size_t> read_into_file(int fd, std::size_t size) override {
        // Only a plain socket carries the body bytes as they are; on a TLS stream splice would
        // move encrypted records into the file.
        if constexpr (!std::is_same_v<Stream, asio::ip::tcp::socket>) {
            return std::nullopt;
        } else {
            // Tested before the buffer, which may already hold the next request. A finished body
            // must report 0 here rather than send the caller to read().
            if (read_ == length_ || size == 0)
                return 0;
            // Once read() has drained these bytes, a later call can splice the rest, so the answer
            // "no value" holds for this call only.
            if (buffer_.size() > 0)
                return std::nullopt;  // bytes that came with the head
            SplicePipe* pipe = splice_pipe();
            if (pipe == nullptr)
                return std::nullopt;
            sender_.send_if_needed();
            // The pipe's capacity limits each call. With 2.5 MiB left, a size of 4 MiB and a 1 MiB
            // pipe, at most 1 MiB moves now, and the caller has to call again.
            const auto want = static_cast<std::size_t>(
                std::min<std::uint64_t>({size, length_ - read_, pipe->capacity}));
            slot_.arm(IO_TIMEOUT);
            const ssize_t got = socket_to_pipe(stream_.native_handle(), *pipe, want);
            slot_.disarm();
            if (got < 0 && (errno == EINVAL || errno == ENOSYS))
                return std::nullopt;
            if (got < 0)
                throw BodyError(std::string("connection lost in the request body: ") +
                                std::strerror(errno));
            if (got == 0)
                throw BodyError("connection closed in the request body");
            // Counted before the file is written, because the bytes have left the socket either
            // way. If the write then throws, finished() and bytes_read() still match the
            // connection's position.
            read_ += static_cast<std::uint64_t>(got);
            pipe_to_file(*pipe, fd, static_cast<std::size_t>(got));
            return static_cast<std::size_t>(got);
        }
    }
    [[nodiscard]] std::uint64_t bytes_read() const override { return read_; }
    [[nodiscard]] std::optional<std::uint64_t> declared_length() const override { return length_; }
    [[nodiscard]] bool finished() const override { return read_ == length_; }

  private:
    Stream& stream_;
    beast::flat_buffer& buffer_;
    std::uint64_t length_;
    std::uint64_t read_ = 0;
    ContinueSender<Stream>& sender_;
    ConnectionRegistry::Slot& slot_;
};

// Leaves the chunk framing to the parser from serve(), which writes the decoded bytes straight
// into the caller's memory. The parser and the buffer must therefore outlive this reader.
template <class Stream>
class ChunkedBody : public BodyReader {
  public:
    ChunkedBody(Stream& stream, beast::flat_buffer& buffer, RequestParser& parser,
                ContinueSender<Stream>& sender, ConnectionRegistry::Slot& slot)
        : stream_(stream), buffer_(buffer), parser_(parser), sender_(sender), slot_(slot) {}

    std::size_t read(char* data, std::size_t size) override {
        if (parser_.is_done() || size == 0)
            return 0;
        sender_.send_if_needed();
        // A socket read may bring only chunk framing and no body bytes. Returning 0 then would
        // tell the caller that the body is complete, so the loop reads on until there is data or
        // the end.
        while (true) {
            auto& body = parser_.get().body();
            body.data = data;
            body.size = size;
            beast::error_code ec;
            slot_.arm(IO_TIMEOUT);
            // read_some hands over what each socket read brought, as the Content-Length
            // path does, rather than waiting until the handler's buffer is full.
            http::read_some(stream_, buffer_, parser_, ec);
            slot_.disarm();
            // The parser reports need_buffer when the caller's memory is full, which is the normal
            // end of a piece and not a failure.
            if (ec == http::error::need_buffer)
                ec = {};
            if (ec)
                throw BodyError("broken chunked request body: " + ec.message());
            // The parser lowers body.size to the room still free. With 65536 offered and 61440
            // left over, 4096 bytes were delivered.
            const std::size_t got = size - body.size;
            if (got > 0 || parser_.is_done()) {
                read_ += got;
                return got;
            }
        }
    }
    [[nodiscard]] std::uint64_t bytes_read() const override { return read_; }
    [[nodiscard]] std::optional<std::uint64_t> declared_length() const override {
        return std::nullopt;
    }
    [[nodiscard]] bool finished() const override { return parser_.is_done(); }

  private:
    Stream& stream_;
    beast::flat_buffer& buffer_;
    RequestParser& parser_;
    std::uint64_t read_ = 0;
    ContinueSender<Stream>& sender_;
    ConnectionRegistry::Slot& slot_;
};

Request make_request(const RequestParser& parser, bool secure) {
    const auto& message = parser.get();
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    const auto question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos)
        request.query = request.target.substr(question + 1);
    for (const auto& field : message) {
        const auto name = field.name_string();
        request.headers.emplace_back(ascii_lower(std::string_view(name.data(), name.size())),
                                     std::string(field.value()));
    }
    request.secure = secure;
    return request;
}

// Callers set the version first, because keep_alive() depends on it: HTTP/1.1 marks a closing
// connection in the Connection header, HTTP/1.0 one that stays open.
template <class Message>
void set_common_fields(Message& message, const Response& response, bool keep_alive) {
    message.result(response.status);
    if (!response.reason.empty()) {
        message.reason(response.reason);
    } else if (http::int_to_status(response.status) == http::status::unknown) {
        message.reason("Unknown Status");
    }
    message.set(http::field::server, "vexmoor-storage-server");
    if (!response.content_type.empty())
        message.set(http::field::content_type, response.content_type);
    message.set(http::field::cache_control, "no-store");
    // insert adds a line even when the name is already there, so an answer can carry several
    // Set-Cookie headers, where set would keep only the last.
    for (const auto& [name, value] : response.headers)
        message.insert(name, value);
    message.keep_alive(keep_alive);
}

// Writes a whole message, re-arming the deadline for each piece so that a large download to a
// slow but live client is not cut off.
template <class Stream, class Message>
bool write_message(Stream& stream, Message& message, ConnectionRegistry::Slot& slot) {
    // The serializer remembers how much of the message has gone out, and each write_some continues
    // from there. A false result may therefore leave a partly sent answer, after which the
    // connection can't be used again.
    http::serializer<false, typename Message::body_type, typename Message::fields_type> serializer(
        message);
    beast::error_code ec;
    while (!serializer.is_done()) {
        slot.arm(IO_TIMEOUT);
        http::write_some(stream, serializer, ec);
        slot.disarm();
        if (ec)
            return false;
    }
    return true;
}

// The largest piece of a file or generated body held in memory at once: big writes keep a large
// download at loopback speed.
constexpr std::size_t BODY_PIECE_BYTES = 1024 * 1024;

std::uint64_t real_body_length(const Response& response) {
    if (response.file.valid())
        return response.file_size;
    if (response.source)
        return response.source->size();
    return response.body.size();
}

// Statuses whose answers carry no body and no Content-Length.
bool bodiless_status(unsigned status) {
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// Fills `data` with up to `capacity` bytes of the real body from `offset` on; 0 when it can't
// (a read error: the connection is then dropped, the client sees a short body).
std::size_t read_body_piece(Response& response, std::uint64_t offset, char* data,
                            std::size_t capacity) {
    if (response.file.valid()) {
        while (true) {
            const ssize_t got = ::pread(response.file.get(), data, capacity,
                                        static_cast<off_t>(response.file_offset + offset));
            if (got < 0 && errno == EINTR)
                continue;
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    }
    return response.source->read(data, capacity);
}

// Sends the head and then `count` bytes of body: the real body (cut short when `count` is
// less), then filler. The head goes out with the first piece of the body, so a small answer is
// one TLS record and one packet.
template <class Stream>
bool write_head_and_body(Stream& stream, std::string head, Response& response, std::uint64_t count,
                         Dispatcher& dispatcher, ConnectionRegistry::Slot& slot) {
    const std::uint64_t real = std::min(real_body_length(response), count);
    const BodyPacing pacing = response.pacing;
    const auto send_now = [&](const char* data, std::size_t size) {
        const std::array<asio::const_buffer, 2> pieces = {asio::buffer(head),
                                                          asio::buffer(data, size)};
        beast::error_code ec;
        slot.arm(IO_TIMEOUT);
        asio::write(stream, pieces, ec);
        slot.disarm();
        head.clear();
        return !ec;
    };
    const auto send = [&](const char* data, std::size_t size) {
        if (pacing.bytes == 0)
            return send_now(data, size);
        if (!head.empty() && !send_now(data, 0))
            return false;
        for (std::size_t done = 0; done < size;) {
            const auto piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(pacing.bytes, size - done));
            dispatcher.wait_for_delay(std::chrono::milliseconds(pacing.delay_ms));
            if (!send_now(data + done, piece))
                return false;
            done += piece;
        }
        return true;
    };
    if (count == 0)
        return send_now(nullptr, 0);
    if (!response.file.valid() && !response.source) {
        if (real > 0 && !send(response.body.data(), static_cast<std::size_t>(real)))
            return false;
    } else if (real > 0) {
        std::vector<char> piece(
            static_cast<std::size_t>(std::min<std::uint64_t>(real, BODY_PIECE_BYTES)));
        for (std::uint64_t sent = 0; sent < real;) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), real - sent));
            const std::size_t got = read_body_piece(response, sent, piece.data(), want);
            if (got == 0 || !send(piece.data(), got))
                return false;
            sent += got;
        }
    }
    if (count > real) {
        const std::string filler(
            static_cast<std::size_t>(std::min<std::uint64_t>(count - real, 65536)), 'X');
        for (std::uint64_t left = count - real; left > 0;) {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, filler.size()));
            if (!send(filler.data(), size))
                return false;
            left -= size;
        }
    }
    return true;
}

// The head as Beast writes it, then the body. A body mismatch (fault injection) changes
// how many bytes follow the head and, when it asks for it, what Content-Length says.
template <class Stream>
bool write_response(Stream& stream, Response& response, bool head, unsigned version,
                    bool keep_alive, Dispatcher& dispatcher, ConnectionRegistry::Slot& slot) {
    const std::uint64_t real = real_body_length(response);
    const std::int64_t delta = response.mismatch.delta;
    const std::uint64_t sent = delta >= 0
                                   ? real + static_cast<std::uint64_t>(delta)
                                   : real - std::min(real, static_cast<std::uint64_t>(-delta));
    http::response<http::empty_body> message;
    message.version(version);
    set_common_fields(message, response, keep_alive);
    if (!bodiless_status(response.status))
        message.content_length(response.mismatch.announce_sent ? sent : real);
    std::ostringstream head_text;
    head_text << message.base();  // the status line and fields, up to the empty line
    const bool no_body = head || bodiless_status(response.status);
    return write_head_and_body(stream, head_text.str(), response, no_body ? 0 : sent, dispatcher,
                               slot);
}

// The head at once, then the body a byte at a time with a pause before each: an answer that keeps
// a client's read time-out from ever firing.
template <class Stream>
bool write_trickled(Stream& stream, Response& response, unsigned version, Dispatcher& dispatcher,
                    ConnectionRegistry::Slot& slot) {
    http::response<http::empty_body> head;
    head.version(version);
    set_common_fields(head, response, false);
    // The full length is announced at once, so the client knows how many bytes to expect and keeps
    // waiting for them.
    head.content_length(response.body.size());
    if (!write_message(stream, head, slot))
        return false;
    for (const char byte : response.body) {
        // No deadline is armed during the pause, so a delay longer than IO_TIMEOUT does not end
        // the connection. Ten bytes at 1000 ms take about ten seconds, unless stop() cuts the
        // waits short.
        dispatcher.wait_for_delay(std::chrono::milliseconds(response.trickle_ms));
        beast::error_code ec;
        slot.arm(IO_TIMEOUT);
        asio::write(stream, asio::buffer(&byte, 1), ec);
        slot.disarm();
        if (ec)
            return false;
    }
    return true;
}

template <class Stream>
ConnectionEnd serve(Stream& stream, bool secure, Dispatcher& dispatcher,
                    ConnectionRegistry::Slot& slot) {
    beast::flat_buffer buffer;
    while (true) {
        RequestParser parser;
        parser.header_limit(HEADER_LIMIT);
        // The dispatcher sets the limits per request. (Boost 1.74 compares a length against an
        // empty limit as exceeded, hence the largest value rather than boost::none.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        beast::error_code ec;
        slot.arm(IDLE_TIMEOUT);
        http::read_header(stream, buffer, parser, ec);
        slot.disarm();
        if (ec) {
            const bool malformed =
                ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message;
            if (malformed) {
                // A malformed head: say so and close.
                Response response = error_response(ec == http::error::header_limit ? 431 : 400,
                                                   "Malformed request.");
                write_response(stream, response, false, 11, false, dispatcher, slot);
            }
            return ConnectionEnd::closed;
        }

        Request request = make_request(parser, secure);
        const auto& head = parser.get();
        ContinueSender<Stream> sender(
            stream, beast::iequals(head[http::field::expect], "100-continue"), slot);
        std::unique_ptr<BodyReader> body;
        if (parser.chunked()) {
            body = std::make_unique<ChunkedBody<Stream>>(stream, buffer, parser, sender, slot);
        } else if (parser.content_length() && *parser.content_length() > 0) {
            body = std::make_unique<ContentLengthBody<Stream>>(
                stream, buffer, *parser.content_length(), sender, slot);
        } else {
            body = std::make_unique<EmptyBody>();
        }

        Response response = dispatcher.handle(request, *body);
        if (response.drop)
            return ConnectionEnd::dropped;
        if (response.trickle_ms > 0 && request.method != "HEAD") {
            return write_trickled(stream, response, head.version(), dispatcher, slot)
                       ? ConnectionEnd::closed
                       : ConnectionEnd::dropped;
        }
        const bool keep_alive = head.keep_alive() && !response.close_connection && body->finished();
        if (!write_response(stream, response, request.method == "HEAD", head.version(), keep_alive,
                            dispatcher, slot)) {
            return ConnectionEnd::dropped;
        }
        if (!keep_alive)
            return ConnectionEnd::closed;
    }
}

}  // namespace

// The socket type chosen here also decides how bodies are read: only this variant can splice
// uploads into a file.
ConnectionEnd serve_plain(asio::ip::tcp::socket& socket, Dispatcher& dispatcher,
                          ConnectionRegistry::Slot& slot) {
    return serve(socket, false, dispatcher, slot);
}

// Passes secure as true, which reaches the handlers as Request::secure.
ConnectionEnd serve_tls(asio::ssl::stream<asio::ip::tcp::socket>& stream, Dispatcher& dispatcher,
                        ConnectionRegistry::Slot& slot) {
    return serve(stream, true, dispatcher, slot);
}

}  // namespace vexmoor::storage_server
