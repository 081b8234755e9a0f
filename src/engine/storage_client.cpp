// The storage service's JSON API over one HTTPS session, every request behind one retry loop.
#include "engine/storage_client.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/remote_path.h"
#include "core/sleep_with_stop.h"
#include "core/stop_event.h"
#include "core/text_rules.h"
#include "engine/answer_object.h"
#include "engine/file_reader.h"
#include "engine/retry_policy.h"
#include "engine/storage_requests.h"
#include "engine/upload_budget.h"
#include "engine/upload_id.h"
#include "http/http_session.h"

namespace vexmoor {
namespace {

// Every call builds a JSON or chunk body, posts it through the one session in Impl and gets back
// an Answer, the status with the parsed body. The retry loop deals with send failures and
// transient statuses; what is left goes to raise_for_status, which turns error statuses into
// exceptions. An upload first asks the service about the file, then sends it in chunks that share
// one upload identifier. The session and the chunk buffer are shared without a lock, so one client
// serves one call at a time, and parallel uploads need a client each.
constexpr int LAST_RETRY = HTTP_RETRY_ATTEMPTS - 1;
// A chunk buffer up to this size stays with the client for its next file.
constexpr std::size_t KEPT_CHUNK_BUFFER_BYTES = 1024 * 1024;
const std::vector<std::string> JSON_HEADERS = {"Content-Type: application/json"};
const std::vector<std::string> CHUNK_HEADERS = {"Content-Type: application/octet-stream"};

// The reason phrase is not kept here, since only the retry loop's log line uses it.
struct Answer {
    long status = 0;
    AnswerObject object;
};

// 401/403 -> StorageAuthError with the service's text as sent; any other status of 400 or
// more -> BackupError with the compacted service text or "{failure_prefix}{status}".
void raise_for_status(const Answer& answer, std::string_view auth_fallback,
                      std::string_view failure_prefix) {
    if (answer.status == 401 || answer.status == 403) {
        throw StorageAuthError(answer_error_or(answer.object, auth_fallback));
    }
    // A transient status such as 503 gets this far only after the last attempt.
    if (answer.status >= 400) {
        const std::string fallback = std::string(failure_prefix) + std::to_string(answer.status);
        throw BackupError(compact_error_text(answer_error_or(answer.object, fallback)));
    }
}

// The session every request of one client goes through, with the request time-outs.
HttpSessionOptions session_options(const StorageClientOptions& client) {
    HttpSessionOptions options;
    options.ca_file = client.ca_file;
    options.shared = client.shared_http;
    options.user_agent = std::string("VexmoorDrive/") + build_settings::VERSION;
    options.timeouts.connect = std::chrono::seconds(REQUEST_CONNECT_TIMEOUT_SECONDS);
    options.timeouts.read = std::chrono::seconds(REQUEST_READ_TIMEOUT_SECONDS);
    return options;
}

// Changes the session's HttpError into BackupError, so a client that can't be set up fails with
// the same type as a request that can't be sent.
HttpSession open_session(const StorageClientOptions& client) {
    try {
        return HttpSession(session_options(client));
    } catch (const HttpError& failure) {
        throw BackupError(failure.what());
    }
}

// Wipes a request body that held the password once it has been sent.
struct CleansedOnExit {
    // Refers to the caller's string, so the guard must be declared after that string: it is then
    // destroyed first, while the text still exists.
    std::string& text;
    // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimised
    // away.
    ~CleansedOnExit() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

struct StorageClient::Impl {
    std::string base_url;
    LogCallback log;
    RetrySleeper sleeper;
    const StopEvent* stop_for_waits;
    HttpSession http;
    // The chunk buffer, as large as the file's first chunk: reused for every chunk of a file
    // and kept for the next file while it is small. A buffer of a large file is let go after
    // it, so that several clients side by side do not each keep 32 MiB.
    std::unique_ptr<char[]> chunk_buffer;
    std::size_t chunk_capacity = 0;
    std::shared_ptr<UploadBudget> upload_budget;

    Impl(std::string url, LogCallback log_callback, StorageClientOptions options)
        : base_url(std::move(url)),
          log(std::move(log_callback)),
          sleeper(std::move(options.sleeper)),
          stop_for_waits(options.stop_event),
          http(open_session(options)),
          upload_budget(std::move(options.upload_budget)) {
        if (!sleeper) {
            sleeper = [](double seconds, const StopEvent* stop) { sleep_with_stop(seconds, stop); };
        }
    }

    void write_log(const std::string& line) const {
        if (log) {
            log(line);
        }
    }

    void wait_before_retry(const std::string& label, const std::string& what, int attempt,
                           const StopEvent* stop_event) {
        const int delay = retry_delay_seconds(attempt);
        write_log("RETRY " + label + ": " + what + ". Retrying in " + std::to_string(delay) +
                  "s (" + std::to_string(attempt) + "/" + std::to_string(LAST_RETRY) + ").");
        // A stop must not wait out a minute of retries of the sign-in or a folder request.
        sleeper(static_cast<double>(delay), stop_event != nullptr ? stop_event : stop_for_waits);
    }

    // Sends the same request up to HTTP_RETRY_ATTEMPTS times while it fails below HTTP or
    // answers a transient status. Only chunk uploads pass a stop flag, which is also looked at
    // before each send; every wait also ends at the client's stop flag.
    Answer send_with_retry(const std::string& url, const std::string& label,
                           const StopEvent* stop_event, const char* body, std::size_t size,
                           const std::vector<std::string>& headers, const BodyPacer& pacer = {}) {
        for (int attempt = 1;; ++attempt) {
            if (stop_event != nullptr && stop_event->is_set()) {
                throw BackupStopped();
            }
            HttpResponse response;
            try {
                response = http.post(url, body, size, headers, pacer);
            } catch (const HttpSendError& failure) {
                const std::string detail = compact_error_text(failure.what());
                if (attempt >= HTTP_RETRY_ATTEMPTS) {
                    throw BackupError(label + " failed after retries: " + detail);
                }
                wait_before_retry(label, "connection error " + detail, attempt, stop_event);
                continue;
            }
            Answer answer{response.status, parse_answer_object(response.body)};
            if (!is_transient_http_status(answer.status) || attempt >= HTTP_RETRY_ATTEMPTS) {
                return answer;
            }
            std::string detail;
            if (member_is_set(answer.object, "error")) {
                detail = compact_error_text(answer_error_or(answer.object, ""));
            } else {
                detail = compact_error_text(response.reason);
            }
            if (detail.empty()) {
                detail = "HTTP " + std::to_string(answer.status);
            }
            wait_before_retry(label, "HTTP " + std::to_string(answer.status) + " " + detail,
                              attempt, stop_event);
        }
    }

    // With no stop flag, sign-in, folder creation and the upload check run through their retries
    // even after a stop is asked for: up to 67 seconds of waiting (2+5+10+20+30), plus the
    // requests themselves.
    Answer post_json(std::string_view path, const std::string& label, const std::string& body) {
        return send_with_retry(base_url + std::string(path), label, nullptr, body.data(),
                               body.size(), JSON_HEADERS);
    }
};

StorageClient::StorageClient(std::string_view base_url, LogCallback log,
                             StorageClientOptions options)
    : impl_(std::make_unique<Impl>(normalize_url(base_url), std::move(log), std::move(options))) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
StorageClient::~StorageClient() = default;

const std::string& StorageClient::base_url() const {
    return impl_->base_url;
}

std::string StorageClient::api_url(std::string_view path) const {
    return impl_->base_url + std::string(path);
}

// Signs in over the session that later calls reuse; they send no credentials of their own, so this
// must come first.
AnswerObject StorageClient::login(const std::string& username, const std::string& password) {
    std::string body = login_request_body(username, password);
    const CleansedOnExit wipe{body};
    const Answer answer = impl_->post_json("/api/login", "login", body);
    raise_for_status(answer, "Login failed.", "Login failed: HTTP ");
    return answer.object;
}

void StorageClient::mkdir(const std::string& parent_path, const std::string& name) {
    const std::string joined = remote_join(parent_path, name);
    const std::string label = "create folder " + (joined.empty() ? name : joined);
    const Answer answer =
        impl_->post_json("/api/mkdir", label, mkdir_request_body(parent_path, name));
    // Must come before raise_for_status, which would throw on 409. It also makes a retry harmless:
    // if the folder was made but the answer got lost, the second request finds it there and still
    // succeeds.
    if (answer.status == 409) {
        return;  // the folder exists already
    }
    raise_for_status(answer, "Storage login expired.", "Create folder failed: HTTP ");
}

// Creates the path from the top down, since each folder is made inside the one before. "a//b/./c"
// asks for a, b and c; an empty path sends nothing.
void StorageClient::ensure_folder_path(const std::string& remote_path) {
    std::string parent;
    std::string_view rest = remote_path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // The npos case needs its own branch: npos + 1 wraps to 0, so the last segment would be
        // taken again for ever.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") {
            continue;
        }
        const std::string name(segment);
        mkdir(parent, name);
        parent = remote_join(parent, name);
    }
}

AnswerObject StorageClient::upload_check(const std::string& target_path,
                                         const std::string& rel_path, std::int64_t size) {
    const Answer answer = impl_->post_json("/api/upload/check", "upload check " + rel_path,
                                           upload_check_request_body(target_path, rel_path, size));
    raise_for_status(answer, "Storage login expired.", "Upload check failed: HTTP ");
    return answer.object;
}

UploadResult StorageClient::upload_file(const std::string& target_path, const std::string& rel_path,
                                        const std::filesystem::path& local_path,
                                        const StopEvent* stop_event,
                                        const ProgressCallback& progress) {
    const auto total = static_cast<std::int64_t>(std::filesystem::file_size(local_path));

    AnswerObject check = upload_check(target_path, rel_path, total);
    if (member_is_set(check, "skipped")) {
        return {UploadStatus::skipped, std::move(check)};
    }
    if (member_is_set(check, "errors")) {
        const AnswerObject& errors = check.at("errors");
        const AnswerObject first = errors.is_array() && errors.front().is_object()
                                       ? errors.front()
                                       : AnswerObject::object();
        throw BackupError(answer_error_or(first, "Upload check failed for " + rel_path));
    }

    const std::string upload_id = new_upload_id();
    const std::int64_t chunk_count =
        std::max<std::int64_t>(1, (total + CHUNK_BYTES - 1) / CHUNK_BYTES);
    const auto needed =
        static_cast<std::size_t>(std::min(std::max<std::int64_t>(total, 1), CHUNK_BYTES));
    if (needed > impl_->chunk_capacity) {
        impl_->chunk_buffer.reset();
        impl_->chunk_buffer = std::make_unique_for_overwrite<char[]>(needed);
        impl_->chunk_capacity = needed;
    }
    struct ReleaseLargeBuffer {
        Impl& impl;
        ~ReleaseLargeBuffer() {
            if (impl.chunk_capacity > KEPT_CHUNK_BUFFER_BYTES) {
                impl.chunk_buffer.reset();
                impl.chunk_capacity = 0;
            }
        }
    } release{*impl_};
    char* buffer = impl_->chunk_buffer.get();
    const std::string url = api_url("/api/upload_chunk_raw");
    // Chunk bodies go out at the pace of the shared upload limit, when there is one.
    BodyPacer pacer;
    if (impl_->upload_budget) {
        pacer = [budget = impl_->upload_budget.get(), stop_event](std::size_t bytes) {
            budget->take(bytes, stop_event);
        };
    }

    FileReader file(local_path);
    for (std::int64_t chunk_index = 0; chunk_index < chunk_count; ++chunk_index) {
        if (stop_event != nullptr && stop_event->is_set()) {
            throw BackupStopped();
        }
        const std::int64_t offset = chunk_index * CHUNK_BYTES;
        // The size was fixed in step 1: a file that grew since sends its first `total` bytes,
        // so no chunk goes beyond the size the service was told.
        const auto wanted = static_cast<std::size_t>(std::min(CHUNK_BYTES, total - offset));
        const std::size_t bytes = wanted == 0 ? 0 : file.read(buffer, wanted);

        const std::string query = upload_chunk_query(target_path, rel_path, upload_id, offset,
                                                     total, chunk_index, chunk_count);
        const std::string label = "upload chunk " + std::to_string(chunk_index + 1) + "/" +
                                  std::to_string(chunk_count) + " " + rel_path;
        const Answer answer = impl_->send_with_retry(url + "?" + query, label, stop_event, buffer,
                                                     bytes, CHUNK_HEADERS, pacer);
        raise_for_status(answer, "Storage login expired.", "Upload failed: HTTP ");

        const std::int64_t sent = std::min(total, offset + static_cast<std::int64_t>(bytes));
        if (progress) {
            progress(sent, total);
        }
        if (member_is_set(answer.object, "skipped")) {
            return {UploadStatus::skipped, answer.object};
        }
        if (member_is_set(answer.object, "done")) {
            return {UploadStatus::uploaded, answer.object};
        }
    }
    return {UploadStatus::uploaded, AnswerObject{{"ok", true}}};
}

}  // namespace vexmoor
