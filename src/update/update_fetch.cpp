// Finds the newest published build behind the update share link, over HTTPS.
#include "update/update_fetch.h"

#include "core/ascii_text.h"
#include "core/constants.h"
#include "http/http_session.h"
#include "update/share_page.h"
#include "update/update_manifest.h"
#include "update/version_rules.h"

namespace vexmoor {
namespace {

bool looks_like_manifest(const HttpResponse& response) {
    if (contains_ignoring_ascii_case(response.headers.combined("Content-Type"), "json"))
        return true;
    const std::size_t first = response.body.find_first_not_of(" \t\r\n\f\v");
    return first != std::string::npos && response.body[first] == '{';
}

}  // namespace

std::string update_user_agent() {
    return std::string(APP_NAME) + "/" + std::string(APP_VERSION);
}

std::optional<UpdateInfo> fetch_latest_drive_update(const std::string& update_url,
                                                    const UpdateFetchOptions& options) {
    HttpSessionOptions session_options;
    session_options.ca_file = options.ca_file;
    session_options.user_agent = update_user_agent();
    session_options.timeouts = HttpTimeouts{std::chrono::seconds(8), std::chrono::seconds(20)};
    HttpSession session(session_options);

    HttpCallOptions call;
    call.max_body_bytes = options.max_body_bytes;
    call.deadline = options.deadline;
    call.follow_redirects = true;

    const HttpResponse page = session.get(update_url, call);
    if (page.status >= 400) {
        throw UpdateCheckError("Update check failed: HTTP " + std::to_string(page.status));
    }
    // Links on the page are relative to where it was finally found.
    const std::string page_url = page.url.empty() ? update_url : page.url;
    if (looks_like_manifest(page)) {
        if (auto info = parse_update_manifest(page.body, page_url))
            return info;
    }
    if (const auto manifest_url = find_drive_update_manifest_url(page.body, page_url)) {
        const HttpResponse manifest = session.get(*manifest_url, call);
        if (manifest.status < 400) {
            const std::string source = manifest.url.empty() ? *manifest_url : manifest.url;
            if (auto info = parse_update_manifest(manifest.body, source))
                return info;
        }
    }
    return find_latest_drive_update(page.body, page_url);
}

}  // namespace vexmoor
