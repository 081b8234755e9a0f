// The libcurl test client: option handling between requests and header look-up.
#include "support/test_http.h"

#include <algorithm>
#include <cstring>

namespace vexmoor::testing {
namespace {

// Sends requests to the test server through one curl handle that lives as long as the object, so
// cookies and open connections carry over. Each request runs prepare(), which undoes the previous
// request's options, then sets its body, then calls perform(), which collects the answer in a
// Reply. The header list and upload state are members because curl keeps only pointers to them.
std::size_t append_text(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    // Any other count would make libcurl end the transfer with a write error.
    return size * count;
}

// Changes ASCII letters only and keeps the length, so Reply::header can use positions found in the
// lowered copy on the original text.
std::string ascii_lower(std::string text) {
    for (auto& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

nlohmann::json Reply::object() const {
    // With exceptions turned off, a body that is not JSON gives a discarded value instead of a
    // throw.
    return nlohmann::json::parse(body, nullptr, false);
}

// Returns the last match, since the text may hold several header blocks, such as an interim answer
// before the final one. A missing header and an empty one both give "".
std::string Reply::header(std::string name) const {
    std::string value;
    const std::string lower_headers = ascii_lower(headers);
    name = ascii_lower(name);
    std::size_t at = 0;
    while ((at = lower_headers.find("\n" + name + ":", at)) != std::string::npos) {
        // The 2 covers the newline and the colon: "\netag:" found at 10 puts the value at 10 + 4 +
        // 2 = 16.
        const std::size_t start = at + name.size() + 2;
        const std::size_t end = headers.find('\r', start);
        value = headers.substr(start, end - start);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        at = start;
    }
    return value;
}

Http::Http(const StorageServer& server)
    : base_(server.base_url()), ca_(server.ca_file().string()), curl_(curl_easy_init()) {
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // keep cookies, like a client
    if (!ca_.empty())
        curl_easy_setopt(curl_, CURLOPT_CAINFO, ca_.c_str());
    // Stops curl from resolving "/../" and "/./" itself, so the server receives the path as the
    // test wrote it.
    curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
}

Http::~Http() {
    // The handle goes first because it still points to the header list.
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headers_);
}

Reply Http::request(const std::string& method, const std::string& target, const std::string& body,
                    const std::string& content_type,
                    const std::vector<std::string>& extra_headers) {
    prepare(method, target, content_type, extra_headers);
    // An empty POST needs this too: it sets the size to 0, where the -1 left by prepare() would
    // make curl ask a read callback for the body. For other methods with a body, the custom verb
    // set in prepare() stays in force.
    if (method == "POST" || !body.empty()) {
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    return perform();
}

Reply Http::post_json(const std::string& path, const nlohmann::json& body) {
    return request("POST", path, body.dump(), "application/json");
}

Reply Http::login(const std::string& user, const std::string& password) {
    return post_json("/api/login", {{"username", user}, {"password", password}});
}

Reply Http::upload_chunk(const std::string& query, const std::string& bytes) {
    return request("POST", "/api/upload_chunk_raw?" + query, bytes, "application/octet-stream");
}

Reply Http::post_streamed(const std::string& target, const std::string& bytes, bool chunked,
                          std::size_t abort_after) {
    prepare("POST", target, "application/octet-stream",
            chunked ? std::vector<std::string>{"Transfer-Encoding: chunked"}
                    : std::vector<std::string>{});
    stream_ = {&bytes, 0, abort_after};
    curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    // A chunked upload keeps the unknown size of -1 from prepare(), so no length is announced.
    if (!chunked) {
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    }
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &Http::read_stream);
    curl_easy_setopt(curl_, CURLOPT_READDATA, &stream_);
    return perform();
}

void Http::set_basic_auth(const std::string& user, const std::string& password) {
    credentials_ = user.empty() ? std::string() : user + ":" + password;
    curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // An empty user clears the credentials, so later requests go out without them.
    curl_easy_setopt(curl_, CURLOPT_USERPWD, credentials_.empty() ? nullptr : credentials_.c_str());
}

// Counts for the latest transfer only; 0 means that it reused an open connection.
long Http::new_connections() const {
    long count = 0;
    curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &count);
    return count;
}

std::size_t Http::read_stream(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* stream = static_cast<Stream*>(data);
    // With 100000 bytes, abort_after 70000 and a large enough buffer, the calls give 65536 bytes,
    // then 4464, then the abort. If abort_after exceeds the body size, n reaches 0 instead and the
    // upload ends normally.
    if (stream->sent >= stream->abort_after)
        return CURL_READFUNC_ABORT;
    std::size_t n = std::min({size * count, stream->bytes->size() - stream->sent,
                              stream->abort_after - stream->sent, std::size_t{65536}});
    std::memcpy(buffer, stream->bytes->data() + stream->sent, n);
    stream->sent += n;
    return n;
}

// Sets every option that differs between requests; the handle itself (and with it the cookies
// and the connection) is kept. curl_easy_reset is avoided: it turns the cookie engine off.
void Http::prepare(const std::string& method, const std::string& target,
                   const std::string& content_type, const std::vector<std::string>& extra_headers) {
    url_ = base_ + target;
    curl_easy_setopt(curl_, CURLOPT_URL, url_.c_str());
    // Drops the previous body pointer, which curl did not copy and which may no longer be valid.
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(curl_, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);  // after POSTFIELDS, which means POST
    curl_easy_setopt(curl_, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
    if (method == "POST")
        curl_easy_setopt(curl_, CURLOPT_POST, 1L);
    // GET, POST and HEAD use curl's own modes. HEAD sent only as a custom verb would leave curl
    // waiting for a body that never comes.
    const bool custom = method != "GET" && method != "POST" && method != "HEAD";
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, custom ? method.c_str() : nullptr);
    // The handle points to the freed list until CURLOPT_HTTPHEADER is set below, so no transfer
    // may start in between.
    if (headers_ != nullptr)
        curl_slist_free_all(headers_);
    headers_ = nullptr;
    if (!content_type.empty()) {
        headers_ = curl_slist_append(headers_, ("Content-Type: " + content_type).c_str());
    }
    for (const auto& header : extra_headers)
        headers_ = curl_slist_append(headers_, header.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
}

Reply Http::perform() {
    Reply reply;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, append_text);
    // Set for every transfer because the reply is a new local object each time.
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, append_text);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &reply.headers);
    reply.code = curl_easy_perform(curl_);
    // The status stays 0 when no answer arrived; reply.code then tells why.
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

}  // namespace vexmoor::testing
