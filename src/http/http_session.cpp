// The HTTPS session: one curl easy handle reused for every request of its owner.
#include "http/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "http/curl_global.h"
#include "http/http_shared_state.h"

namespace vexmoor {
namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist header_list(const std::vector<std::string>& lines) {
    Slist list;
    for (const std::string& line : lines) {
        curl_slist* appended = curl_slist_append(list.get(), line.c_str());
        if (appended == nullptr) {
            throw HttpSendError("out of memory building the request headers");
        }
        list.release();
        list.reset(appended);
    }
    return list;
}

// What happens to an answer body beyond the cap.
enum class Oversize { cut, refuse };

// A request body handed out through its pacer, piece by piece as the connection asks for it.
struct PacedBody {
    const char* data;
    std::size_t size;
    std::size_t offset = 0;
    const BodyPacer& pacer;

    static size_t read(char* out, size_t size, size_t count, void* user) {
        auto* self = static_cast<PacedBody*>(user);
        const std::size_t piece = std::min(size * count, self->size - self->offset);
        if (piece == 0) {
            return 0;
        }
        try {
            self->pacer(piece);
        } catch (...) {
            return CURL_READFUNC_ABORT;  // nothing may unwind through libcurl
        }
        std::copy_n(self->data + self->offset, piece, out);
        self->offset += piece;
        return piece;
    }

    // A resent body (after a redirect or a dropped reused connection) starts again.
    static int seek(void* user, curl_off_t offset, int origin) {
        auto* self = static_cast<PacedBody*>(user);
        if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > self->size) {
            return CURL_SEEKFUNC_CANTSEEK;
        }
        self->offset = static_cast<std::size_t>(offset);
        return CURL_SEEKFUNC_OK;
    }
};

}  // namespace

struct HttpSession::Impl {
    CURL* curl = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    HttpTimeouts timeouts;
    std::shared_ptr<HttpSharedState> shared;  // kept until the handle is gone
    HttpResponse response;
    std::size_t body_cap = DEFAULT_MAX_BODY_BYTES;
    Oversize oversize = Oversize::cut;
    bool body_refused = false;
    const HttpBodySink* sink = nullptr;  // set during a streamed GET only
    bool sink_refused = false;

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        if (self->sink != nullptr) {
            long status = 0;
            curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &status);
            if (status >= 200 && status < 300) {
                self->response.status = status;
                if (!self->sink->write(self->response, std::string_view(data, bytes))) {
                    self->sink_refused = true;
                    return CURL_WRITEFUNC_ERROR;
                }
                return bytes;
            }
        }
        std::string& body = self->response.body;
        if (bytes <= self->body_cap - body.size()) {
            body.append(data, bytes);
            return bytes;
        }
        if (self->oversize == Oversize::refuse) {
            self->body_refused = true;
            return CURL_WRITEFUNC_ERROR;
        }
        body.append(data, self->body_cap - body.size());
        return bytes;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        read_header_line(std::string_view(data, bytes), self->response);
        return bytes;
    }

    // Runs the request set up on the handle and clears what belongs to this call only.
    HttpResponse perform(const std::optional<HttpTimeouts>& call_timeouts, std::size_t cap,
                         Oversize over,
                         std::optional<std::chrono::milliseconds> deadline = std::nullopt,
                         bool follow_redirects = false) {
        // 10 s to connect, say. For the wait for data we use curl's stall detector instead of
        // a total time-out: a 32 MiB chunk on a slow line may rightly take longer, but it moves
        // bytes all the time. Below 1 byte/s for the whole read time-out (up or down) means
        // the peer has gone silent; curl then ends the transfer with a time-out error.
        const HttpTimeouts& limits = call_timeouts ? *call_timeouts : timeouts;
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.read.count()));
        // A total limit only where the caller sets one; 0 is none. At least 1 ms: 0 would be none.
        const long deadline_ms =
            deadline ? std::max<long>(1, static_cast<long>(deadline->count())) : 0L;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, deadline_ms);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, follow_redirects ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);

        response = HttpResponse{};
        body_cap = cap;
        oversize = over;
        body_refused = false;
        sink_refused = false;
        error_buffer[0] = '\0';
        const CURLcode code = curl_easy_perform(curl);
        // The header list dies with the call; the handle must not keep pointing at it.
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(curl, CURLOPT_NOBODY, 0L);
        sink = nullptr;
        if (sink_refused) {
            response = HttpResponse{};
            throw HttpStreamStopped("the answer body was refused by its receiver");
        }
        if (body_refused) {
            response = HttpResponse{};
            throw HttpBodyTooLargeError("answer body larger than " + std::to_string(cap) +
                                        " bytes");
        }
        if (code != CURLE_OK) {
            response = HttpResponse{};
            throw HttpSendError(error_buffer[0] != '\0' ? std::string(error_buffer)
                                                        : std::string(curl_easy_strerror(code)));
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        HttpResponse answer = std::move(response);
        answer.status = status;
        char* effective_url = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective_url) == CURLE_OK &&
            effective_url != nullptr) {
            answer.url = effective_url;
        }
        return answer;
    }

    // no_answer_body: a HEAD, whose answer announces a length but carries no body.
    HttpResponse bodiless(const std::string& url, const char* method, const HttpCallOptions& call,
                          bool no_answer_body = false) {
        const Slist headers = header_list(call.headers);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        // After HTTPGET, which switches it off again.
        curl_easy_setopt(curl, CURLOPT_NOBODY, no_answer_body ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        const ForgetAuth forget{curl};
        apply_auth(call);
        return perform(call.timeouts, call.max_body_bytes, Oversize::refuse, call.deadline,
                       call.follow_redirects);
    }

    // Basic authentication for this call only; ForgetAuth wipes it from the handle afterwards.
    void apply_auth(const HttpCallOptions& call) {
        if (!call.basic_auth) {
            return;
        }
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, call.basic_auth->username.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, call.basic_auth->password.c_str());
    }

    struct ForgetAuth {
        CURL* curl;
        ~ForgetAuth() {
            curl_easy_setopt(curl, CURLOPT_USERNAME, nullptr);
            curl_easy_setopt(curl, CURLOPT_PASSWORD, nullptr);
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    };
};

HttpSession::HttpSession(const HttpSessionOptions& options) : impl_(std::make_unique<Impl>()) {
    global_curl_init();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        throw HttpError("Could not start the HTTP client.");
    }
    impl_->curl = curl;
    impl_->timeouts = options.timeouts;

    if (!options.user_agent.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->error_buffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, impl_.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, impl_.get());

    // An empty name switches the cookie engine on in memory only: a signed-in state lives
    // as long as this session and is never written to disk.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    if (options.shared) {
        impl_->shared = options.shared;
        curl_easy_setopt(curl, CURLOPT_SHARE, options.shared->native_handle());
    }

    // Credentials and cookies travel only over verified TLS: no plain HTTP, neither at first
    // nor after a redirect, and the peer's certificate and name are checked.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The extra CA file takes the place of libcurl's CA bundle file, while the system store
    // stays trusted beside it: on Linux through the certificate folder libcurl searches as
    // well (/etc/ssl/certs on Debian), on Windows builds over OpenSSL through the Windows
    // store, which this option adds (other systems ignore it).
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    if (!options.ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
    }

    // Keep idle connections alive through NAT boxes while the service works on an answer.
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
}

HttpSession::~HttpSession() {
    if (impl_ && impl_->curl != nullptr) {
        curl_easy_cleanup(impl_->curl);
    }
}

HttpResponse HttpSession::post(const std::string& url, const char* body, std::size_t size,
                               const std::vector<std::string>& headers, const BodyPacer& pacer) {
    CURL* curl = impl_->curl;
    // No "Expect: 100-continue": it costs a round trip (or a one-second stall) per chunk.
    std::vector<std::string> lines = headers;
    lines.emplace_back("Expect:");
    const Slist header_lines = header_list(lines);

    static const char EMPTY_BODY[] = "";
    PacedBody paced{body != nullptr ? body : EMPTY_BODY, size, 0, pacer};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    if (pacer) {
        // No POSTFIELDS: libcurl then asks the read callback for the body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &PacedBody::read);
        curl_easy_setopt(curl, CURLOPT_READDATA, &paced);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &PacedBody::seek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &paced);
    } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body != nullptr ? body : EMPTY_BODY);
    }
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_lines.get());
    struct ForgetBody {
        CURL* curl;
        ~ForgetBody() {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, EMPTY_BODY);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
            curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
            curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, nullptr);
            curl_easy_setopt(curl, CURLOPT_SEEKDATA, nullptr);
        }
    } forget{curl};
    return impl_->perform(std::nullopt, DEFAULT_MAX_BODY_BYTES, Oversize::cut);
}

HttpResponse HttpSession::get(const std::string& url, const HttpCallOptions& call) {
    return impl_->bodiless(url, nullptr, call);
}

HttpResponse HttpSession::options(const std::string& url, const HttpCallOptions& call) {
    return impl_->bodiless(url, "OPTIONS", call);
}

HttpResponse HttpSession::request(std::string_view method, const std::string& url,
                                  std::string_view body, const HttpCallOptions& call) {
    const std::string verb(method);
    if (body.empty()) {
        return impl_->bodiless(url, verb == "GET" ? nullptr : verb.c_str(), call, verb == "HEAD");
    }
    CURL* curl = impl_->curl;
    std::vector<std::string> lines = call.headers;
    lines.emplace_back("Expect:");
    const Slist headers = header_list(lines);
    static const char EMPTY_BODY[] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    struct ForgetBody {
        CURL* curl;
        ~ForgetBody() {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, EMPTY_BODY);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        }
    } forget_body{curl};
    const Impl::ForgetAuth forget_auth{curl};
    impl_->apply_auth(call);
    return impl_->perform(call.timeouts, call.max_body_bytes, Oversize::refuse, call.deadline,
                          call.follow_redirects);
}

HttpResponse HttpSession::get_streamed(const std::string& url, const HttpBodySink& sink,
                                       const HttpCallOptions& call) {
    impl_->sink = &sink;
    struct ForgetSink {
        Impl& impl;
        ~ForgetSink() { impl.sink = nullptr; }
    } forget{*impl_};
    return impl_->bodiless(url, nullptr, call);
}

}  // namespace vexmoor
