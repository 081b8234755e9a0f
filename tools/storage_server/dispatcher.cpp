// Request routing, body limits and draining, and the /_control/ API for tests.
#include "dispatcher.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "api_error.h"
#include "api_handlers.h"
#include "fault_answers.h"
#include "webdav_folder.h"

namespace vexmoor::storage_server {
namespace {

constexpr std::size_t MAX_CONTROL_BODY_BYTES = 1024 * 1024;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Refuses a body that grows past the limit while it is read (a chunked body has no length).
class LimitedBody : public BodyReader {
  public:
    LimitedBody(BodyReader& inner, std::uint64_t limit) : inner_(inner), limit_(limit) {}
    std::size_t read(char* data, std::size_t size) override {
        const std::size_t got = inner_.read(data, size);
        // The count is checked after the read, so a body of exactly `limit_` bytes passes. The
        // flag outlives the exception and tells drain() later that the rest is not worth reading.
        if (inner_.bytes_read() > limit_) {
            exceeded_ = true;
            throw ApiError(413, "Request body too large.");
        }
        return got;
    }
    std::optional<std::size_t> read_into_file(int fd, std::size_t size) override {
        // Bytes beyond the limit may already be in the file when this throws, so a caller cannot
        // take its content as complete.
        const auto got = inner_.read_into_file(fd, size);
        if (inner_.bytes_read() > limit_) {
            exceeded_ = true;
            throw ApiError(413, "Request body too large.");
        }
        return got;
    }
    [[nodiscard]] std::uint64_t bytes_read() const override { return inner_.bytes_read(); }
    [[nodiscard]] std::optional<std::uint64_t> declared_length() const override {
        return inner_.declared_length();
    }
    [[nodiscard]] bool finished() const override { return inner_.finished(); }
    [[nodiscard]] bool exceeded() const { return exceeded_; }

  private:
    BodyReader& inner_;
    std::uint64_t limit_;
    bool exceeded_ = false;
};

// Reads what is left of the body so the connection can carry the next request; false when
// that is not possible.
bool drain(LimitedBody& body) {
    // The body is already past its limit, so reading on for the sake of the connection would
    // defeat that limit.
    if (body.exceeded())
        return false;
    try {
        char buffer[65536];
        // These reads count towards the same limit, so an endless chunked body ends in the
        // exception and gives false.
        while (body.read(buffer, sizeof buffer) != 0) {
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Response home_page() {
    Response response;
    response.content_type = "text/html; charset=utf-8";
    response.body =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vexmoor Storage</title>"
        "</head><body><h1>Vexmoor Storage</h1><p>Reference storage service.</p></body></html>\n";
    return response;
}

}  // namespace

Dispatcher::Dispatcher(bool test_control, const Accounts& accounts, Sessions& sessions,
                       const StorageArea& storage, const ShareLinks& shares)
    : test_control_(test_control),
      accounts_(accounts),
      sessions_(sessions),
      storage_(storage),
      shares_(shares) {}

// Takes a request through a fixed order: log entry, matching fault, delay, answer, change of the
// body, draining, end of the log entry. Exceptions from the handlers are turned into answers here,
// so they do not reach the caller.
Response Dispatcher::handle(const Request& request, BodyReader& raw_body) {
    LimitedBody body(raw_body, MAX_REQUEST_BODY_BYTES);
    const bool control_path = starts_with(request.path, "/_control/");
    // Control requests are neither logged nor matched against faults, so a test can still read the
    // log and reset the server while faults are set, and its own calls do not show up in what it
    // reads.
    const bool logged = test_control_ && !control_path;

    std::uint64_t log_id = 0;
    std::optional<Fault> fault;
    if (logged) {
        log_id =
            log_.begin({request.method, request.path, request.query, request.header("content-type"),
                        request.cookie(SESSION_COOKIE).has_value(), request.header("user-agent"),
                        request.header("range"), request.header("depth")});
        fault = faults_.match(request.method, request.path, request.query);
    }

    // This general delay does not depend on a fault and holds up each request outside the control
    // API.
    if (!control_path && answer_delay_.count() > 0) {
        wait_for_delay(answer_delay_);
    }

    Response response;
    // Checked before the faults, so an oversized declared length gets 413 even when a fault
    // matches.
    if (const auto length = body.declared_length(); length && *length > MAX_REQUEST_BODY_BYTES) {
        // Not worth reading: answer and close.
        response = error_response(413, "Request body too large.");
        response.close_connection = true;
    } else if (fault && fault->action == FaultAction::drop) {
        response.drop = true;
    } else if (fault && replaces_answer(fault->action)) {
        // The answer comes from the fault alone; no handler runs, so the request has no effect on
        // the storage.
        response = fault_answer(*fault, request);
    } else {
        if (fault && fault->action == FaultAction::expire_session) {
            // The session ends before routing, so the handler already meets the request with an
            // expired session. A request without the cookie just goes on.
            if (const auto token = request.cookie(SESSION_COOKIE))
                sessions_.end(*token);
        }
        if (fault && fault->action == FaultAction::delay) {
            wait_for_delay(std::chrono::milliseconds(fault->delay_ms));
        }
        // The clauses are tried in order and the general one comes last, so an ApiError keeps its
        // own status instead of becoming a 500.
        try {
            response = control_path ? control(request, body) : route(request, body);
        } catch (const ApiError& error) {
            response = error_response(error.status(), error.what());
        } catch (const BodyError&) {
            // The body could not be read to its end, so nothing is answered; the fresh Response
            // discards whatever was there.
            response = Response();
            response.drop = true;
        } catch (const std::exception& error) {
            // The details go to the server's error output, while the client gets a general text
            // without paths or system messages.
            std::cerr << "vexmoor-storage-server: " << request.method << ' ' << request.path << ": "
                      << error.what() << std::endl;
            response = error_response(500, "Internal server error.");
        }
        // Applies to error answers from the handlers as well, not just to successful ones.
        if (fault)
            change_body(*fault, response);
    }

    // A handler may answer without reading the body, for example a 404 to an upload of 300 bytes.
    // Those bytes would be taken for the start of the next request, so they are read off here, or
    // the connection closes. Dropped and closing connections carry no further request and skip
    // this.
    if (!response.drop && !response.close_connection && !body.finished() && !drain(body)) {
        response.close_connection = true;
    }
    // Comes after draining, so the logged count includes the bytes read off there.
    if (logged)
        log_.finish(log_id, body.bytes_read(), fault ? action_name(fault->action) : "");
    return response;
}

void Dispatcher::stop() {
    {
        // The flag is set under the mutex that the waiters use; otherwise a thread between its
        // check of the flag and its sleep could miss the signal and sit out its full delay.
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
}

void Dispatcher::wait_for_delay(std::chrono::milliseconds delay) {
    std::unique_lock lock(stop_mutex_);
    // The mutex is released during the wait, so several requests can be delayed at once. The
    // condition ignores spurious wake-ups and, once stop() has run, makes every further delay
    // return at once.
    stop_signal_.wait_for(lock, delay, [this] { return stopping_; });
}

Response Dispatcher::route(const Request& request, BodyReader& body) {
    const std::string& path = request.path;
    if (starts_with(path, "/api/")) {
        return handle_api({accounts_, sessions_, storage_, upload_locks_}, request, body);
    }
    // "/dav" must match exactly or be followed by "/", so "/davx" falls through to the 404.
    if (path == "/dav" || starts_with(path, "/dav/"))
        return handle_webdav({accounts_, storage_}, request, body);
    if (starts_with(path, "/s/"))
        return shares_.handle(request);
    if (path == "/" && (request.method == "GET" || request.method == "HEAD"))
        return home_page();
    return error_response(404, "Not found.");
}

Response Dispatcher::control(const Request& request, BodyReader& body) {
    // With test control off, the answer is the same as for an unknown path.
    if (!test_control_)
        return error_response(404, "Not found.");
    if (request.path == "/_control/faults" && request.method == "POST") {
        const nlohmann::json input = [&] {
            std::string text;
            char buffer[16384];
            while (const std::size_t got = body.read(buffer, sizeof buffer)) {
                // Checked before appending, so `text` does not grow past the cap, which is a
                // separate one from the limit on the body as a whole.
                if (text.size() + got > MAX_CONTROL_BODY_BYTES) {
                    throw ApiError(413, "Request body too large.");
                }
                text.append(buffer, got);
            }
            // The last argument turns off exceptions: broken JSON gives a discarded value, which
            // becomes the 400 below.
            return nlohmann::json::parse(text, nullptr, false);
        }();
        if (input.is_discarded())
            throw ApiError(400, "The body must be JSON.");
        // All faults are parsed before the first is added, so one invalid item in a list leaves
        // the active faults as they were.
        std::vector<Fault> added;
        try {
            // A single object is wrapped into a list of one, so both forms of the body take the
            // same path.
            for (const auto& item : input.is_array() ? input : nlohmann::json::array({input})) {
                added.push_back(parse_fault(item));
            }
        } catch (const std::invalid_argument& error) {
            throw ApiError(400, std::string("Invalid fault: ") + error.what() + ".");
        }
        for (auto& fault : added)
            faults_.add(std::move(fault));
        return json_response(200, {{"ok", true}, {"added", added.size()}});
    }
    if (request.path == "/_control/requests" && request.method == "GET") {
        return json_response(200, log_.entries());
    }
    if (request.path == "/_control/reset" && request.method == "POST") {
        // Faults and log are cleared together, so the next test starts without leftovers of
        // either.
        faults_.clear();
        log_.clear();
        return json_response(200, {{"ok", true}});
    }
    return error_response(404, "Not found.");
}

}  // namespace vexmoor::storage_server
