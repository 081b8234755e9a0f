// WebDAV reads with Basic authentication, the engine's retry policy and a stop flag.
#include "restore/dav_client.h"

#include <optional>

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/sleep_with_stop.h"
#include "core/stop_event.h"
#include "core/text_rules.h"
#include "engine/retry_policy.h"
#include "engine/storage_client.h"
#include "http/http_session.h"
#include "restore/dav_paths.h"
#include "restore/multistatus_reader.h"

namespace vexmoor {
namespace {

// Lists remote folders and downloads remote files over one HTTPS session, sending Basic
// credentials with each request. Both operations build their URL first and then run their request
// as an attempt inside with_retries, which repeats it only for connection errors and for
// PassingTrouble. Statuses that are not transient go to raise_for_status, which turns them into
// the error types callers see. A download keeps its progress in the caller's FetchTarget, so its
// size() decides where the next attempt starts. The body receiver and the code after the transfer
// share one string that tells why a transfer was cut off.
constexpr std::string_view PROPFIND_BODY =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop>"
    "<D:displayname/><D:getcontentlength/><D:getlastmodified/><D:getetag/><D:resourcetype/>"
    "</D:prop></D:propfind>";

bool is_https(std::string_view url) {
    return url.size() > 8 && (url.substr(0, 8) == "https://" || url.substr(0, 8) == "HTTPS://");
}

HttpSessionOptions session_options(const StorageAccess& access) {
    HttpSessionOptions options;
    options.ca_file = access.ca_file;
    options.user_agent = std::string("VexmoorDrive/") + build_settings::VERSION;
    options.timeouts.connect = std::chrono::seconds(REQUEST_CONNECT_TIMEOUT_SECONDS);
    options.timeouts.read = std::chrono::seconds(REQUEST_READ_TIMEOUT_SECONDS);
    return options;
}

// "bytes 100-199/200" -> first 100, total 200.
struct ContentRange {
    std::int64_t first = -1;
    std::int64_t last = -1;
    std::int64_t total = -1;
};

// Accepts plain digits only, with no sign, blank or empty text. The limit of 18 digits keeps the
// largest value, 999999999999999999, inside 64 bits, so the multiplication below can't overflow.
std::optional<std::int64_t> whole_number(std::string_view text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<ContentRange> parse_content_range(std::string_view text) {
    if (!text.starts_with("bytes ")) {
        return std::nullopt;
    }
    text.remove_prefix(6);
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return std::nullopt;
    }
    const auto first = whole_number(text.substr(0, dash));
    const auto last = whole_number(text.substr(dash + 1, slash - dash - 1));
    const auto total = whole_number(text.substr(slash + 1));
    if (!first || !last || !total) {
        return std::nullopt;
    }
    return ContentRange{*first, *last, *total};
}

// What a request's answer means for the retry loop.
void raise_for_status(const HttpResponse& answer, const std::string& remote_path) {
    // Wrong credentials get their own error type, and with_retries does not catch it, so a refused
    // password is not sent again.
    if (answer.status == 401 || answer.status == 403) {
        throw StorageAuthError("The storage refused the user name or password (HTTP " +
                               std::to_string(answer.status) + ").");
    }
    if (answer.status >= 300 && answer.status < 400) {
        const std::string where = answer.headers.combined("Location");
        throw BackupError(
            "The storage redirected the request" +
            (where.empty() ? std::string() : " to " + compact_error_text(where, 120)) +
            "; redirects are not followed.");
    }
    // Must come before the general check below, which would otherwise report a 404 as a plain
    // BackupError and hide the missing file from callers that catch RemoteNotFoundError.
    if (answer.status == 404) {
        throw RemoteNotFoundError("Not found on the storage: " + remote_path);
    }
    // With redirects handled above, only 200 to 299 returns normally from here.
    if (answer.status >= 400 || answer.status < 200) {
        std::string detail = compact_error_text(answer.reason, 120);
        throw BackupError("The storage answered HTTP " + std::to_string(answer.status) +
                          (detail.empty() ? std::string() : " " + detail) + ".");
    }
}

// A failure of one attempt that is worth another.
struct PassingTrouble {
    // Ends up in the log line of a retry, or in the final error when the attempts run out.
    std::string what;
};

}  // namespace

// The URL is normalized before the scheme is checked, so the check sees the same text that later
// requests are built from.
DavClient::DavClient(StorageAccess access) : access_(std::move(access)) {
    access_.storage_url = normalize_url(access_.storage_url);
    if (!is_https(access_.storage_url)) {
        throw BackupError("The storage address must start with https://.");
    }
    // Fills in a default wait, because with_retries calls the sleeper without testing it. A caller
    // can pass its own to control the waits.
    if (!access_.sleeper) {
        access_.sleeper = [](double seconds, const StopEvent* stop) {
            sleep_with_stop(seconds, stop);
        };
    }
    // Callers are promised BackupError, so the HTTP layer's own exception type is translated here.
    try {
        http_ = std::make_unique<HttpSession>(session_options(access_));
    } catch (const HttpError& failure) {
        throw BackupError(failure.what());
    }
}

// Defined here because the header only forward-declares HttpSession, and unique_ptr needs the
// complete type to delete it.
DavClient::~DavClient() = default;

namespace {

// Runs `attempt` up to HTTP_RETRY_ATTEMPTS times while it fails in passing.
template <typename Attempt>
void with_retries(const std::string& label, const StopEvent* stop, const DavLog& log,
                  const std::function<void(double, const StopEvent*)>& sleeper, Attempt attempt) {
    // Attempts count from 1. Each round either returns, throws, or leaves a reason in `trouble`
    // for the code after the catch blocks; exceptions not named there, such as StorageAuthError,
    // leave the loop at once.
    for (int n = 1;; ++n) {
        if (stop != nullptr && stop->is_set()) {
            throw BackupStopped();
        }
        std::optional<PassingTrouble> trouble;
        try {
            attempt();
            return;
        } catch (const HttpStreamStopped&) {
            throw;  // decided by the receiver, not the connection
        } catch (const HttpBodyTooLargeError& failure) {
            // An oversized body would most likely be oversized again, so this ends the loop
            // instead of using up attempts.
            throw BackupError(std::string(failure.what()));
        } catch (const HttpSendError& failure) {
            trouble = PassingTrouble{"connection error " + compact_error_text(failure.what())};
        } catch (const PassingTrouble& passing) {
            trouble = passing;
        }
        // Tested before logging and waiting, so the last failure is neither announced as a retry
        // nor followed by a pointless wait.
        if (n >= HTTP_RETRY_ATTEMPTS) {
            throw BackupError(label + " failed after retries: " + trouble->what);
        }
        if (log) {
            log(retry_line(label, trouble->what, n));
        }
        // A stop that arrives during the wait is noticed by the check at the top of the next
        // round, before another request goes out.
        sleeper(static_cast<double>(retry_delay_seconds(n)), stop);
    }
}

HttpCallOptions call_with_auth(const StorageAccess& access) {
    HttpCallOptions call;
    call.basic_auth = HttpBasicAuth{access.username, access.password};
    return call;
}

}  // namespace

RemoteListing DavClient::list(const std::string& remote_path, const StopEvent* stop,
                              const DavLog& log) {
    const std::string url = dav_url(access_.storage_url, remote_path, true);
    // Lives outside the attempt so that the final answer outlasts the loop. A transient status
    // throws, so after with_retries it holds the first answer that was not transient.
    HttpResponse answer;
    with_retries("list " + (remote_path.empty() ? std::string("/") : remote_path), stop, log,
                 access_.sleeper, [&] {
                     HttpCallOptions call = call_with_auth(access_);
                     call.headers = {"Depth: 1", "Content-Type: application/xml; charset=utf-8"};
                     // Bounds the memory one listing can take, since the whole body is held in the
                     // answer before it is parsed.
                     call.max_body_bytes = MAX_MULTISTATUS_BYTES;
                     answer = http_->request("PROPFIND", url, PROPFIND_BODY, call);
                     if (is_transient_http_status(answer.status)) {
                         throw PassingTrouble{"HTTP " + std::to_string(answer.status)};
                     }
                 });
    raise_for_status(answer, remote_path);
    // A listing comes as 207 Multi-Status. Another success code, such as 200 with an ordinary web
    // page, passes raise_for_status but is no listing.
    if (answer.status != 207) {
        throw BackupError("The storage did not list the folder " + remote_path + " (HTTP " +
                          std::to_string(answer.status) + ").");
    }
    try {
        return listing_from_multistatus(read_multistatus(answer.body), DAV_MOUNT_PATH, remote_path);
    } catch (const MultistatusError& failure) {
        throw BackupError("Unreadable listing of " + remote_path + ": " + failure.what());
    }
}

void DavClient::fetch(const std::string& remote_path, std::int64_t length, const std::string& etag,
                      FetchTarget& target, const StopEvent* stop, const DavLog& log,
                      const std::function<void(std::int64_t)>& progress) {
    const std::string url = dav_url(access_.storage_url, remote_path, false);
    // More bytes than the file has can't be the beginning of it, so nothing kept is worth
    // continuing.
    if (target.size() > length) {
        target.restart();
    }
    std::string refusal;  // why the receiver ended a transfer
    with_retries("download " + remote_path, stop, log, access_.sleeper, [&] {
        // An empty file does not take this shortcut: its target is at length 0 from the start, and
        // the request must still run to report a missing file or a refused login.
        if (target.size() == length && length > 0) {
            return;  // whole already (a drop after the last byte)
        }
        // Continued only when the server can tell it is the same content.
        if (target.size() > 0 && etag.empty()) {
            target.restart();
        }
        const std::int64_t offset = target.size();
        HttpCallOptions call = call_with_auth(access_);
        // With 100 bytes kept this asks for "bytes=100-". If-Range makes the server send the whole
        // file with status 200 when the etag no longer matches, so old and new content are not
        // joined.
        if (offset > 0) {
            call.headers = {"Range: bytes=" + std::to_string(offset) + "-", "If-Range: " + etag};
        }
        bool checked = false;
        refusal.clear();
        const HttpBodySink sink{[&](const HttpResponse& head, std::string_view bytes) {
            if (!checked) {
                checked = true;
                // A partial answer must be exactly the missing tail. For offset 100 and length 200
                // only "bytes 100-199/200" fits; bytes from elsewhere would be appended at the
                // wrong place.
                if (head.status == 206) {
                    const auto range = parse_content_range(head.headers.combined("Content-Range"));
                    if (!range || range->first != offset || range->total != length ||
                        range->last != length - 1) {
                        refusal = "range";
                        return false;
                    }
                } else {
                    // The whole file again: what was kept is dropped.
                    if (target.size() > 0) {
                        target.restart();
                    }
                    // A missing or unreadable Content-Length is accepted here; the size checks
                    // during and after the transfer still apply.
                    const auto announced = whole_number(head.headers.combined("Content-Length"));
                    if (announced && *announced != length) {
                        refusal = "length";
                        return false;
                    }
                }
            }
            if (stop != nullptr && stop->is_set()) {
                refusal = "stop";
                return false;
            }
            // Checked before writing, so the target does not grow past the expected length.
            if (target.size() + static_cast<std::int64_t>(bytes.size()) > length) {
                refusal = "longer";
                return false;
            }
            // A local failure must not look like a connection error and be retried. It is kept as
            // text behind "write:" and raised once the transfer has ended.
            try {
                target.write(bytes);
            } catch (const std::exception& failure) {
                refusal = std::string("write:") + failure.what();
                return false;
            }
            if (progress) {
                progress(target.size());
            }
            return true;
        }};
        HttpResponse answer;
        try {
            answer = http_->get_streamed(url, sink, call);
        } catch (const HttpStreamStopped&) {
            if (refusal == "stop") {
                throw BackupStopped();
            }
            // Dropping the kept bytes makes the next attempt start at offset 0, without a Range
            // header, so the same misfit can't repeat for that reason.
            if (refusal == "range") {
                target.restart();
                throw PassingTrouble{"the server's range did not fit; starting the file again"};
            }
            if (refusal == "length") {
                throw LengthMismatchError("The storage announced " +
                                          std::string("another length than the listing for ") +
                                          remote_path + ".");
            }
            if (refusal == "longer") {
                throw LengthMismatchError("The storage sent more bytes than the file's length (" +
                                          std::to_string(length) + ").");
            }
            // What remains is a write failure. Cutting at the first colon removes only the
            // "write:" mark, so colons inside the message survive.
            throw BackupError(refusal.substr(refusal.find(':') + 1));
        }
        if (is_transient_http_status(answer.status)) {
            throw PassingTrouble{"HTTP " + std::to_string(answer.status)};
        }
        // 416 means the requested range can't be served, so the kept part is useless. Without an
        // offset no range was asked for, and the status is raised as an ordinary error below.
        if (answer.status == 416 && offset > 0) {
            target.restart();
            throw PassingTrouble{"HTTP 416"};
        }
        raise_for_status(answer, remote_path);
        // A short body counts as passing trouble. With 150 of 200 bytes received, the next attempt
        // asks for the rest from 150 if there is an etag, and otherwise starts again.
        if (target.size() < length) {
            throw PassingTrouble{"the body ended after " + std::to_string(target.size()) + " of " +
                                 std::to_string(length) + " bytes"};
        }
    });
}

}  // namespace vexmoor
