// Fault descriptions, matching by method, path and position, and the request log of the
// control API.
#include "fault_injection.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "url_coding.h"

namespace vexmoor::storage_server {
namespace {

constexpr std::array<std::pair<FaultAction, const char*>, 14> ACTION_NAMES = {{
    {FaultAction::status, "status"},
    {FaultAction::expire_session, "expire_session"},
    {FaultAction::delay, "delay"},
    {FaultAction::drop, "drop"},
    {FaultAction::trickle, "trickle"},
    {FaultAction::short_body, "short_body"},
    {FaultAction::long_body, "long_body"},
    {FaultAction::slow_body, "slow_body"},
    {FaultAction::not_xml, "not_xml"},
    {FaultAction::xml_bomb, "xml_bomb"},
    {FaultAction::xml_external_entity, "xml_external_entity"},
    {FaultAction::huge_multistatus, "huge_multistatus"},
    {FaultAction::redirect_http, "redirect_http"},
    {FaultAction::unauthorized, "unauthorized"},
}};

constexpr std::uint64_t DEFAULT_HUGE_BYTES = 100ull * 1024 * 1024;

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

FaultAction parse_action(const std::string& name) {
    for (const auto& [action, text] : ACTION_NAMES) {
        if (name == text)
            return action;
    }
    std::string known;
    for (const auto& [action, text] : ACTION_NAMES)
        known += (known.empty() ? "" : ", ") + std::string(text);
    throw std::invalid_argument("action must be one of " + known);
}

// Whether `path` (as sent) or its percent-decoded form passes `test`.
template <class Test>
bool either_form(const std::string& path, Test test) {
    if (test(path))
        return true;
    const auto decoded = percent_decode(path, false);
    return decoded && *decoded != path && test(*decoded);
}

// An absent member and an explicit null both give the fallback, while a value of another type
// throws and is never converted.
std::string text_member(const nlohmann::json& object, const char* name, std::string fallback) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return fallback;
    if (!found->is_string())
        throw std::invalid_argument(std::string(name) + " must be a text");
    return found->get<std::string>();
}

// Reads an optional whole number between low and high, both included. The fallback is returned
// without a range check, so callers must pass a sensible one.
std::uint64_t count_member(const nlohmann::json& object, const char* name, std::uint64_t fallback,
                           std::uint64_t low, std::uint64_t high) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return fallback;
    // The sign is tested before the unsigned conversion, where -1 would wrap to a huge number. A
    // value such as 2.0 is refused too, because JSON holds it as a floating-point number.
    if (!found->is_number_integer() || found->get<std::int64_t>() < 0) {
        throw std::invalid_argument(std::string(name) + " must be a whole number");
    }
    const auto value = found->get<std::uint64_t>();
    if (value < low || value > high) {
        throw std::invalid_argument(std::string(name) + " is out of range");
    }
    return value;
}

}  // namespace

Fault parse_fault(const nlohmann::json& description) {
    if (!description.is_object())
        throw std::invalid_argument("a fault is a JSON object");
    Fault fault;
    fault.method = upper(text_member(description, "method", ""));
    fault.path = text_member(description, "path", "");
    fault.path_prefix = text_member(description, "path_prefix", "");
    fault.query = text_member(description, "query", "");
    fault.nth = count_member(description, "nth", 1, 1, UINT32_MAX);
    fault.times = count_member(description, "times", 1, 1, UINT32_MAX);
    fault.action = parse_action(text_member(description, "action", ""));
    if (fault.action == FaultAction::redirect_http) {
        fault.status = static_cast<unsigned>(count_member(description, "status", 302, 301, 308));
        if (fault.status == 304 || fault.status == 305 || fault.status == 306)
            throw std::invalid_argument("a redirect is 301, 302, 303, 307 or 308");
    } else {
        fault.status = static_cast<unsigned>(count_member(description, "status", 503, 200, 599));
    }
    fault.body = text_member(description, "body", "");
    if ((fault.status == 204 || fault.status == 304) && !fault.body.empty()) {
        throw std::invalid_argument("a 204 or 304 answer has no body");
    }
    fault.content_type = text_member(description, "content_type", "application/json");
    fault.reason = text_member(description, "reason", "");
    fault.location = text_member(description, "location", "");
    for (const char c : fault.reason + fault.content_type + fault.location) {
        if (c == '\r' || c == '\n')
            throw std::invalid_argument("line breaks in a header value");
    }
    fault.delay_ms = count_member(description, "delay_ms", 0, 0, 600000);
    const bool huge = fault.action == FaultAction::huge_multistatus;
    const std::uint64_t default_bytes = huge ? DEFAULT_HUGE_BYTES
                                        : fault.action == FaultAction::slow_body ? 16384
                                                                                 : 1;
    fault.bytes =
        count_member(description, "bytes", default_bytes, 1, huge ? 16ull << 30 : 1ull << 40);
    const std::string announce = text_member(description, "announce", "real");
    if (announce != "real" && announce != "sent")
        throw std::invalid_argument("announce must be real or sent");
    fault.announce_sent = announce == "sent";
    return fault;
}

std::string action_name(FaultAction action) {
    for (const auto& [known, text] : ACTION_NAMES) {
        if (known == action)
            return text;
    }
    return "";
}

// Counting starts at zero here whatever the caller's copy holds, so nth refers to requests that
// arrive after the fault was added.
void FaultList::add(Fault fault) {
    std::lock_guard lock(mutex_);
    fault.matched = 0;
    faults_.push_back(std::move(fault));
}

std::optional<Fault> FaultList::match(const std::string& method, const std::string& path,
                                      const std::string& query) {
    std::lock_guard lock(mutex_);
    std::optional<Fault> chosen;
    const std::string request_method = upper(method);
    for (auto& fault : faults_) {
        if (!fault.method.empty() && fault.method != request_method)
            continue;
        if (!fault.path.empty() &&
            !either_form(path, [&](const std::string& form) { return form == fault.path; })) {
            continue;
        }
        if (!fault.path_prefix.empty() && !either_form(path, [&](const std::string& form) {
                return form.compare(0, fault.path_prefix.size(), fault.path_prefix) == 0;
            })) {
            continue;
        }
        if (!fault.query.empty() && query.find(fault.query) == std::string::npos)
            continue;
        ++fault.matched;
        if (!chosen && fault.matched >= fault.nth && fault.matched - fault.nth < fault.times) {
            chosen = fault;
        }
    }
    return chosen;
}

void FaultList::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::uint64_t RequestLog::begin(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= MAX_ENTRIES) {
        entries_.pop_front();
        ++first_id_;
    }
    entries_.push_back({{"method", request.method},
                        {"path", request.path},
                        {"query", request.query},
                        {"content_type", request.content_type},
                        {"body_bytes", 0},
                        {"has_session_cookie", request.has_session_cookie}});
    if (!request.user_agent.empty())
        entries_.back()["user_agent"] = request.user_agent;
    if (!request.range.empty())
        entries_.back()["range"] = request.range;
    if (!request.depth.empty())
        entries_.back()["depth"] = request.depth;
    return first_id_ + entries_.size() - 1;
}

void RequestLog::finish(std::uint64_t id, std::uint64_t body_bytes, const std::string& fault) {
    std::lock_guard lock(mutex_);
    // The first test must come first, since the subtraction is unsigned and would wrap for an id
    // below first_id_. Entries pushed out by the size bound end here as well.
    if (id < first_id_ || id - first_id_ >= entries_.size())
        return;  // cleared meanwhile
    auto& entry = entries_[id - first_id_];
    entry["body_bytes"] = body_bytes;
    if (!fault.empty())
        entry["fault"] = fault;
}

nlohmann::json RequestLog::entries() {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries_)
        list.push_back(entry);
    return list;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    // Ids are not reused after a clear. With ids 0 to 2 in the log, first_id_ becomes 3, so a late
    // finish(1) is ignored and cannot alter a newer request's entry.
    first_id_ += entries_.size();
    entries_.clear();
}

}  // namespace vexmoor::storage_server
