// Bodies a client must survive (not XML, entity bombs, endless listings), redirects off HTTPS,
// refusals mid-run, and cut, padded or slowed bodies.
#include "fault_answers.h"

#include <cstdio>
#include <cstring>

#include "multistatus.h"
#include "webdav_folder.h"

namespace vexmoor::storage_server {
namespace {

constexpr const char* XML_HEAD = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The request's path as the folder a listing answers for, ending in "/".
std::string listed_folder(const Request& request) {
    std::string path = request.path.empty() ? "/" : request.path;
    if (path.back() != '/')
        path.push_back('/');
    return path;
}

std::string one_response(const std::string& href, const std::string& display_name) {
    return "<D:response><D:href>" + xml_text(href) +
           "</D:href><D:propstat><D:prop><D:displayname>" + display_name +
           "</D:displayname><D:resourcetype/><D:getcontentlength>1</D:getcontentlength>"
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
}

Response multistatus_answer(std::string body) {
    Response response;
    response.status = 207;
    response.content_type = MULTISTATUS_CONTENT_TYPE;
    response.body = std::move(body);
    return response;
}

// Ten levels of ten references each: 10^9 copies of "lol" once expanded.
std::string entity_bomb(const Request& request) {
    std::string xml = std::string(XML_HEAD) + "<!DOCTYPE D:multistatus [\n<!ENTITY lol0 \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        xml += "<!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            xml += "&lol" + std::to_string(level - 1) + ";";
        xml += "\">\n";
    }
    xml += "]>\n<D:multistatus xmlns:D=\"DAV:\">\n" +
           one_response(listed_folder(request) + "bomb.txt", "&lol9;") + "</D:multistatus>\n";
    return xml;
}

std::string external_entity(const Request& request) {
    return std::string(XML_HEAD) +
           "<!DOCTYPE D:multistatus [\n<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n"
           "<D:multistatus xmlns:D=\"DAV:\">\n" +
           one_response(listed_folder(request) + "secret.txt", "&secret;") + "</D:multistatus>\n";
}

// A well-formed multistatus of one folder with as many one-byte files as it takes to reach the
// size asked for, written entry by entry as the connection takes it.
class HugeMultistatus : public BodySource {
  public:
    HugeMultistatus(const Request& request, std::uint64_t at_least)
        : folder_(listed_folder(request)),
          head_(std::string(XML_HEAD) + "<D:multistatus xmlns:D=\"DAV:\">\n"),
          tail_("</D:multistatus>\n"),
          entry_size_(entry(0).size()) {
        const std::uint64_t frame = head_.size() + tail_.size();
        entries_ = at_least > frame ? (at_least - frame + entry_size_ - 1) / entry_size_ : 0;
    }

    [[nodiscard]] std::uint64_t size() const override {
        return head_.size() + entries_ * entry_size_ + tail_.size();
    }

    std::size_t read(char* data, std::size_t capacity) override {
        std::size_t filled = 0;
        while (filled < capacity && position_ < size()) {
            std::string_view piece;
            std::uint64_t offset = 0;
            const std::uint64_t entries_end = head_.size() + entries_ * entry_size_;
            if (position_ < head_.size()) {
                piece = head_;
                offset = position_;
            } else if (position_ < entries_end) {
                const std::uint64_t index = (position_ - head_.size()) / entry_size_;
                if (index != current_index_ || current_.empty()) {
                    current_ = entry(index);
                    current_index_ = index;
                }
                piece = current_;
                offset = (position_ - head_.size()) % entry_size_;
            } else {
                piece = tail_;
                offset = position_ - entries_end;
            }
            const std::size_t count = std::min<std::size_t>(
                capacity - filled, piece.size() - static_cast<std::size_t>(offset));
            std::memcpy(data + filled, piece.data() + offset, count);
            filled += count;
            position_ += count;
        }
        return filled;
    }

  private:
    // Every entry has the same length: the number has a fixed width.
    [[nodiscard]] std::string entry(std::uint64_t index) const {
        char name[32];
        std::snprintf(name, sizeof name, "f%012llu.bin", static_cast<unsigned long long>(index));
        return one_response(folder_ + name, name);
    }

    std::string folder_;
    std::string head_;
    std::string tail_;
    std::uint64_t entry_size_;
    std::uint64_t entries_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t current_index_ = 0;
    std::string current_;
};

// The Host header if it is a plain host[:port], else the loopback address: it goes into a
// Location header.
std::string redirect_host(const Request& request) {
    const std::string host = request.header("host");
    if (host.empty())
        return "127.0.0.1";
    for (const char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                             c == '[' || c == ']';
        if (!allowed)
            return "127.0.0.1";
    }
    return host;
}

}  // namespace

bool replaces_answer(FaultAction action) {
    switch (action) {
        case FaultAction::status:
        case FaultAction::trickle:
        case FaultAction::not_xml:
        case FaultAction::xml_bomb:
        case FaultAction::xml_external_entity:
        case FaultAction::huge_multistatus:
        case FaultAction::redirect_http:
        case FaultAction::unauthorized:
            return true;
        default:
            return false;
    }
}

Response fault_answer(const Fault& fault, const Request& request) {
    Response response;
    switch (fault.action) {
        case FaultAction::not_xml:
            response = multistatus_answer(
                "Upstream error: the backend closed the connection <br> please retry\n");
            break;
        case FaultAction::xml_bomb:
            response = multistatus_answer(entity_bomb(request));
            break;
        case FaultAction::xml_external_entity:
            response = multistatus_answer(external_entity(request));
            break;
        case FaultAction::huge_multistatus:
            response = multistatus_answer("");
            response.source = std::make_unique<HugeMultistatus>(request, fault.bytes);
            break;
        case FaultAction::redirect_http:
            response.status = fault.status;
            response.content_type = "text/plain; charset=utf-8";
            response.body = "Moved.\n";
            response.headers.emplace_back("Location",
                                          "http://" + redirect_host(request) + request.target);
            break;
        case FaultAction::unauthorized:
            response = dav_unauthorized();
            break;
        default:  // status and trickle
            response.status = fault.status;
            response.reason = fault.reason;
            response.content_type = fault.content_type;
            response.body = fault.body;
            if (!fault.location.empty())
                response.headers.emplace_back("Location", fault.location);
            if (fault.action == FaultAction::trickle) {
                response.trickle_ms = std::max<std::uint64_t>(1, fault.delay_ms);
                response.close_connection = true;
            }
            break;
    }
    return response;
}

void change_body(const Fault& fault, Response& response) {
    switch (fault.action) {
        case FaultAction::short_body:
        case FaultAction::long_body: {
            const auto bytes = static_cast<std::int64_t>(fault.bytes);
            response.mismatch.delta = fault.action == FaultAction::short_body ? -bytes : bytes;
            response.mismatch.announce_sent = fault.announce_sent;
            // A length that does not match the body leaves the connection unusable.
            if (!fault.announce_sent)
                response.close_connection = true;
            break;
        }
        case FaultAction::slow_body:
            response.pacing = {fault.bytes, std::max<std::uint64_t>(1, fault.delay_ms)};
            break;
        default:
            break;
    }
}

}  // namespace vexmoor::storage_server
