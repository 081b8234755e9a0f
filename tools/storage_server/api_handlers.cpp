// Handlers of the JSON API: each checks its input, works below the signed-in account's root
// and answers with a JSON object.
#include "api_handlers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "api_error.h"
#include "confined_fs.h"
#include "remote_segments.h"
#include "url_coding.h"

namespace vexmoor::storage_server {
namespace {

// Turns API requests into JSON answers. handle_api wraps dispatch, which lets the login call
// through without a session, resolves the session cookie to a user for the rest, and picks a
// handler by path and method. Handlers that take JSON read it through read_json_body and reach
// files through a descriptor of the user's root folder. Refusals are either returned as error
// responses or thrown as ApiError, which handle_api converts; other exceptions pass on to its
// caller.
constexpr std::size_t MAX_JSON_BODY_BYTES = 1024 * 1024;

// A JSON null counts as absent. An absent optional member gives the empty text, so callers can't
// tell it from one sent empty; a required member may still be empty, and its caller has to check
// the content.
std::string string_member(const nlohmann::json& object, const char* name, bool required) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        if (required)
            throw ApiError(400, std::string("Missing \"") + name + "\".");
        return {};
    }
    if (!found->is_string())
        throw ApiError(400, std::string("\"") + name + "\" must be a text.");
    return found->get<std::string>();
}

void check_scope(const nlohmann::json& object) {
    const std::string scope = string_member(object, "scope", false);
    if (!scope.empty() && scope != "home")
        throw ApiError(400, "Unknown scope.");
}

Response login(const ApiServices& services, const Request& request, BodyReader& body) {
    const nlohmann::json input = read_json_body(body, MAX_JSON_BODY_BYTES);
    const auto username = input.find("username");
    const auto password = input.find("password");
    if (username == input.end() || password == input.end() || !username->is_string() ||
        !password->is_string()) {
        throw ApiError(400, "Username and password are required.");
    }
    const std::string name = username->get<std::string>();
    if (!services.accounts.verify(name, password->get<std::string>())) {
        return error_response(401, "Invalid username or password.");
    }
    // A new sign-in replaces the session this client had.
    if (const auto old = request.cookie(SESSION_COOKIE))
        services.sessions.end(*old);
    const std::string token = services.sessions.start(name);
    Response response = json_response(200, {{"ok", true}, {"username", name}});
    response.headers.emplace_back("Set-Cookie",
                                  services.sessions.cookie_for(token, request.secure));
    return response;
}

Response logout(const ApiServices& services, const Request& request) {
    if (const auto token = request.cookie(SESSION_COOKIE))
        services.sessions.end(*token);
    Response response = json_response(200, {{"ok", true}});
    // Max-Age=0 makes the browser discard its cookie, while the call above ends the session on the
    // server.
    response.headers.emplace_back("Set-Cookie",
                                  std::string(SESSION_COOKIE) + "=; Path=/; HttpOnly; Max-Age=0");
    return response;
}

Response make_folder(const ApiServices& services, const std::string& user, BodyReader& body) {
    const nlohmann::json input = read_json_body(body, MAX_JSON_BODY_BYTES);
    check_scope(input);
    const Segments parent = split_remote_path(string_member(input, "path", false));
    const std::string name = string_member(input, "name", true);
    if (const std::string problem = segment_problem(name); !problem.empty()) {
        throw ApiError(400, "Invalid folder name: " + problem + ".");
    }
    const UniqueFd root = services.storage.user_root(user);
    // The parent must exist already, since create is false: this call makes one level, and a
    // missing parent becomes a 404 from open_folder.
    const UniqueFd folder = open_folder(root.get(), parent, false);
    if (::mkdirat(folder.get(), name.c_str(), 0755) != 0) {
        // errno is saved first because building the answer's text may overwrite it. Existence is
        // learned from mkdirat itself rather than checked beforehand, so of two simultaneous
        // requests for one name just one gets 201 and the other 409.
        const int error = errno;
        if (error == EEXIST)
            return error_response(409, "\"" + name + "\" already exists.");
        if (error == ENOSPC || error == EDQUOT)
            throw ApiError(507, "The storage is full.");
        throw std::system_error(error, std::generic_category(), "mkdir");
    }
    return json_response(201, {{"ok", true}});
}

// What the check says about one file: skipped, refused (with a reason) or wanted.
nlohmann::json check_one(int root_fd, const Segments& folder, const nlohmann::json& item,
                         bool& skipped) {
    // A null result means no objection, and then skipped tells whether the file can be left out. A
    // refusal is an object with rel_path and error, so one bad item doesn't stop the check of the
    // others.
    skipped = false;
    std::string rel_path;
    if (item.is_object() && item.contains("rel_path") && item["rel_path"].is_string()) {
        rel_path = item["rel_path"].get<std::string>();
    } else {
        return {{"rel_path", nullptr}, {"error", "Missing \"rel_path\"."}};
    }
    const auto refuse = [&](const std::string& reason) {
        return nlohmann::json{{"rel_path", rel_path}, {"error", reason}};
    };
    // The parser stores non-negative integers as unsigned, so -1, 5.0 and "5" are refused here and
    // the conversion below can't wrap.
    if (!item.contains("size") || !item["size"].is_number_unsigned()) {
        return refuse("\"size\" must be a whole number of bytes.");
    }
    const auto size = item["size"].get<std::uint64_t>();

    Segments file;
    try {
        file = split_remote_path(rel_path);
    } catch (const ApiError& error) {
        return refuse(error.what());
    }
    if (file.empty())
        return refuse("Invalid path: empty name.");
    // Splits off the file name and puts the item's folders below the upload folder: with folder
    // "docs" and rel_path "a/b/c.txt", name is "c.txt" and target is docs, a, b.
    const std::string name = file.back();
    file.pop_back();
    Segments target = folder;
    target.insert(target.end(), file.begin(), file.end());
    // This has to come before open_folder, whose ApiError is taken below to mean that the file is
    // wanted. Without it, a file standing where a folder is needed would pass the check.
    if (const std::string obstacle = folder_obstacle(root_fd, target); !obstacle.empty()) {
        return refuse("\"" + obstacle + "\" is a file, not a folder.");
    }
    UniqueFd parent;
    try {
        parent = open_folder(root_fd, target, false);
    } catch (const ApiError&) {
        return nullptr;  // folders still to be made: the file is wanted
    }
    const Entry entry = stat_entry(parent.get(), name);
    if (entry.kind == EntryKind::folder) {
        return refuse("A folder named \"" + name + "\" is in the way.");
    }
    // Equal size is the whole test; contents and times aren't compared. A stored file of 500 bytes
    // is skipped for a size of 500 and wanted for 501. The kind is tested too because a missing
    // entry has size 0 and would otherwise match an empty upload.
    skipped = entry.kind == EntryKind::file && entry.size == size;
    return nullptr;
}

Response check_upload(const ApiServices& services, const std::string& user, BodyReader& body) {
    const nlohmann::json input = read_json_body(body, MAX_JSON_BODY_BYTES);
    check_scope(input);
    const Segments folder = split_remote_path(string_member(input, "path", false));
    const auto files = input.find("files");
    if (files == input.end() || !files->is_array() || files->empty()) {
        throw ApiError(400, "\"files\" must be a non-empty list.");
    }
    const UniqueFd root = services.storage.user_root(user);
    nlohmann::json errors = nlohmann::json::array();
    // Stays true only if each item can be skipped, so one wanted file among ten makes the answer
    // "skipped": false. The list was checked to be non-empty, so true can't come from having
    // looked at nothing.
    bool all_skipped = true;
    for (const auto& item : *files) {
        bool skipped = false;
        nlohmann::json refusal = check_one(root.get(), folder, item, skipped);
        if (!refusal.is_null())
            errors.push_back(std::move(refusal));
        all_skipped = all_skipped && skipped;
    }
    if (!errors.empty()) {
        // Refused items are a result of the check, not a failed call, so the status stays 200 and
        // the client must look at "ok".
        return json_response(200, {{"ok", false}, {"skipped", false}, {"errors", errors}});
    }
    return json_response(200, {{"ok", true}, {"skipped", all_skipped}});
}

Response dispatch(const ApiServices& services, const Request& request, BodyReader& body) {
    if (request.path == "/api/login") {
        if (request.method != "POST")
            throw ApiError(405, "Use POST.");
        return login(services, request, body);
    }
    // From here on a valid session is needed, even to learn that a path is unknown: without one,
    // any path other than the login call gets 401 rather than 404.
    const auto token = request.cookie(SESSION_COOKIE);
    const auto user = token ? services.sessions.user_of(*token) : std::nullopt;
    if (!user)
        return error_response(401, "Not signed in.");

    if (request.path == "/api/logout") {
        if (request.method != "POST")
            throw ApiError(405, "Use POST.");
        return logout(services, request);
    }
    const bool post = request.method == "POST";
    if (request.path == "/api/mkdir") {
        if (!post)
            throw ApiError(405, "Use POST.");
        return make_folder(services, *user, body);
    }
    if (request.path == "/api/upload/check") {
        if (!post)
            throw ApiError(405, "Use POST.");
        return check_upload(services, *user, body);
    }
    if (request.path == "/api/upload_chunk_raw") {
        if (!post)
            throw ApiError(405, "Use POST.");
        return json_response(200, receive_chunk(services.storage, services.upload_locks, *user,
                                                parse_query(request.query), body));
    }
    return error_response(404, "No such API call.");
}

}  // namespace

nlohmann::json read_json_body(BodyReader& body, std::size_t limit) {
    // A declared length over the limit is refused before anything is read. The loop below counts
    // again because a body may come without a length; exactly limit bytes are still accepted.
    if (const auto length = body.declared_length(); length && *length > limit) {
        throw ApiError(413, "Request body too large.");
    }
    std::string text;
    char buffer[16384];
    while (const std::size_t got = body.read(buffer, sizeof buffer)) {
        if (text.size() + got > limit)
            throw ApiError(413, "Request body too large.");
        text.append(buffer, got);
    }
    // With exceptions turned off, broken JSON gives a discarded value, so it gets the same 400 as
    // valid JSON that is a list or a number. Callers can rely on getting an object.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        throw ApiError(400, "The request body must be a JSON object.");
    }
    return value;
}

Response handle_api(const ApiServices& services, const Request& request, BodyReader& body) {
    try {
        return dispatch(services, request, body);
    } catch (const ApiError& error) {
        Response response = error_response(error.status(), error.what());
        // The calls that dispatch refuses with 405 accept POST alone, so the Allow header can be
        // fixed.
        if (error.status() == 405)
            response.headers.emplace_back("Allow", "POST");
        return response;
    }
}

}  // namespace vexmoor::storage_server
