// OPTIONS on /dav/ names WebDAV class 1 and 2 and its methods, without asking for credentials.
// This server keeps no WebDAV tree of its own, so other methods are refused plainly.
#include "webdav_probe.h"

namespace vexmoor::storage_server {

Response handle_webdav(const Request& request) {
    constexpr const char* METHODS = "OPTIONS, GET, HEAD, PUT, DELETE, PROPFIND, MKCOL, MOVE, COPY";
    Response response;
    if (request.method == "OPTIONS") {
        response.status = 200;
        response.content_type.clear();
        response.headers.emplace_back("DAV", "1, 2");
        response.headers.emplace_back("Allow", METHODS);
        response.headers.emplace_back("MS-Author-Via", "DAV");
        return response;
    }
    response = error_response(501, "This server answers only the WebDAV capability probe.");
    return response;
}

}  // namespace vexmoor::storage_server
