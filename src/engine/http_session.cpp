// The HTTPS session under the storage client: one curl easy handle reused for every request.
#include "engine/http_session.h"

#include <curl/curl.h>

#include <mutex>
#include <string_view>

#include "core/build_settings.h"
#include "core/errors.h"
#include "engine/storage_client.h"

namespace vexmoor {
namespace {

// An answer body larger than this is not kept in full: the service's answers are small maps,
// and a runaway body must not fill the memory.
constexpr std::size_t MAX_KEPT_BODY_BYTES = 16 * 1024 * 1024;

void global_curl_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

}  // namespace

struct HttpSession::Impl {
    CURL* curl = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        std::string& body = self->response.body;
        if (body.size() < MAX_KEPT_BODY_BYTES) {
            body.append(data, std::min(bytes, MAX_KEPT_BODY_BYTES - body.size()));
        }
        return bytes;
    }

    // Every status line (an interim 100 Continue included) starts a new answer; the reason
    // phrase is what follows the status code on the last one.
    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const size_t bytes = size * count;
        std::string_view line(data, bytes);
        if (line.starts_with("HTTP/")) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
                line.remove_suffix(1);
            }
            std::string_view reason;
            const auto first_space = line.find(' ');
            if (first_space != std::string_view::npos) {
                const auto second_space = line.find(' ', first_space + 1);
                if (second_space != std::string_view::npos) {
                    reason = line.substr(second_space + 1);
                }
            }
            while (!reason.empty() && (reason.front() == ' ' || reason.front() == '\t')) {
                reason.remove_prefix(1);
            }
            while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\t')) {
                reason.remove_suffix(1);
            }
            self->response.reason.assign(reason);
            self->response.body.clear();
        }
        return bytes;
    }
};

HttpSession::HttpSession(const std::string& ca_file) : impl_(std::make_unique<Impl>()) {
    global_curl_init();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        throw BackupError("Could not start the HTTP client.");
    }
    impl_->curl = curl;

    const std::string user_agent = std::string("VexmoorDrive/") + build_settings::VERSION;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, impl_->error_buffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Impl::on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, impl_.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, impl_.get());

    // An empty name switches the cookie engine on in memory only: the signed-in state lives
    // as long as this session and is never written to disk.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");

    // The credentials and the signed-in cookie travel only over verified TLS: no plain HTTP,
    // neither at first nor after a redirect, and the peer's certificate and name are checked.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
    }

    // 10 s to connect. For the 300 s wait for data we use curl's stall detector instead of a
    // total time-out: a 32 MiB chunk on a slow line may rightly take longer than 300 s, but
    // it moves bytes all the time. Below 1 byte/s for 300 s in a row (up or down) means the
    // peer has gone silent; curl then ends the transfer with a time-out error.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, REQUEST_CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, REQUEST_READ_TIMEOUT_SECONDS);
    // Keep idle connections alive through NAT boxes while the service works on an answer.
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
}

HttpSession::~HttpSession() {
    if (impl_ && impl_->curl != nullptr) {
        curl_easy_cleanup(impl_->curl);
    }
}

HttpResponse HttpSession::post(const std::string& url, const char* body, std::size_t size,
                               const std::vector<std::string>& headers) {
    CURL* curl = impl_->curl;
    Slist header_list;
    // No "Expect: 100-continue": it costs a round trip (or a one-second stall) per chunk.
    std::vector<std::string> lines = headers;
    lines.emplace_back("Expect:");
    for (const std::string& line : lines) {
        curl_slist* appended = curl_slist_append(header_list.get(), line.c_str());
        if (appended == nullptr) {
            throw HttpSendError("out of memory building the request headers");
        }
        header_list.release();
        header_list.reset(appended);
    }

    static const char EMPTY_BODY[] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body != nullptr ? body : EMPTY_BODY);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.get());

    impl_->response = HttpResponse{};
    impl_->error_buffer[0] = '\0';
    const CURLcode code = curl_easy_perform(curl);
    // The list dies with this call; the handle must not keep pointing at it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, EMPTY_BODY);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    if (code != CURLE_OK) {
        const std::string text = impl_->error_buffer[0] != '\0'
                                     ? std::string(impl_->error_buffer)
                                     : std::string(curl_easy_strerror(code));
        throw HttpSendError(text);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response = std::move(impl_->response);
    response.status = status;
    return response;
}

}  // namespace vexmoor
