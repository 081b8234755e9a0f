// OPTIONS on /dav/ names WebDAV class 1 and 2 and its methods, without asking for credentials.
// Reads (PROPFIND, GET, HEAD) need the account's user name and password by HTTP Basic and see
// only that account's storage space; writes are refused.
#include "webdav_folder.h"

#include "api_error.h"
#include "basic_auth.h"
#include "dav_download.h"
#include "dav_paths.h"
#include "dav_propfind.h"

namespace vexmoor::storage_server {
namespace {

Response probe_answer() {
    constexpr const char* METHODS = "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, MKCOL, MOVE, COPY";
    Response response;
    response.status = 200;
    response.content_type.clear();
    response.headers.emplace_back("DAV", "1, 2");
    response.headers.emplace_back("Allow", METHODS);
    response.headers.emplace_back("MS-Author-Via", "DAV");
    return response;
}

Response text_answer(unsigned status, std::string_view message) {
    Response response;
    response.status = status;
    response.content_type = "text/plain; charset=utf-8";
    response.body = std::string(message) + "\n";
    return response;
}

}  // namespace

Response dav_unauthorized() {
    Response response = text_answer(401, "Authentication required.");
    response.headers.emplace_back("WWW-Authenticate", DAV_REALM_CHALLENGE);
    return response;
}

Response handle_webdav(const WebdavServices& services, const Request& request, BodyReader& body) {
    const std::string& method = request.method;
    if (method == "OPTIONS")
        return probe_answer();
    if (method != "GET" && method != "HEAD" && method != "PROPFIND") {
        Response response = text_answer(405, "This folder is read-only.");
        response.headers.emplace_back("Allow", DAV_ALLOWED_METHODS);
        return response;
    }
    const auto credentials = parse_basic_authorization(request.header("authorization"));
    if (!credentials || !services.accounts.verify(credentials->user, credentials->password))
        return dav_unauthorized();
    try {
        const DavTarget target = parse_dav_path(request.path);
        const UniqueFd root = services.storage.user_root(credentials->user);
        if (method == "PROPFIND")
            return answer_propfind(request, body, root.get(), target);
        return answer_download(request, root.get(), target);
    } catch (const ApiError& error) {
        return text_answer(error.status(), error.what());
    }
}

}  // namespace vexmoor::storage_server
