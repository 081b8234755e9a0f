// Fault matching by method, path and position, and the request log of the control API.
#include "fault_injection.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vexmoor::storage_server {
namespace {

// The unsigned char parameter keeps bytes above 127 from reaching toupper as negative values, for
// which its behaviour is undefined.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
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
    fault.nth = count_member(description, "nth", 1, 1, UINT32_MAX);
    fault.times = count_member(description, "times", 1, 1, UINT32_MAX);
    const std::string action = text_member(description, "action", "");
    if (action == "status") {
        fault.action = FaultAction::status;
    } else if (action == "expire_session") {
        fault.action = FaultAction::expire_session;
    } else if (action == "delay") {
        fault.action = FaultAction::delay;
    } else if (action == "drop") {
        fault.action = FaultAction::drop;
    } else if (action == "trickle") {
        fault.action = FaultAction::trickle;
    } else {
        throw std::invalid_argument(
            "action must be status, expire_session, delay, drop or trickle");
    }
    // The remaining members are checked whatever the action is, so a drop fault with status 700 is
    // refused as well.
    fault.status = static_cast<unsigned>(count_member(description, "status", 503, 200, 599));
    fault.body = text_member(description, "body", "");
    // HTTP gives these two statuses no body, so a client would take body bytes for the start of
    // the next answer.
    if ((fault.status == 204 || fault.status == 304) && !fault.body.empty()) {
        throw std::invalid_argument("a 204 or 304 answer has no body");
    }
    fault.content_type = text_member(description, "content_type", "application/json");
    fault.reason = text_member(description, "reason", "");
    fault.location = text_member(description, "location", "");
    // These three texts go into the head of the answer, where a line break would end the line and
    // start a header of its own.
    for (const char c : fault.reason + fault.content_type + fault.location) {
        if (c == '\r' || c == '\n')
            throw std::invalid_argument("line breaks in a header value");
    }
    fault.delay_ms = count_member(description, "delay_ms", 0, 0, 600000);
    return fault;
}

std::string action_name(FaultAction action) {
    switch (action) {
        case FaultAction::status:
            return "status";
        case FaultAction::expire_session:
            return "expire_session";
        case FaultAction::delay:
            return "delay";
        case FaultAction::drop:
            return "drop";
        case FaultAction::trickle:
            return "trickle";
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

// The loop goes on after a fault is chosen, because later faults must count this request too. The
// result is a copy, so it stays valid when clear() runs in another thread.
std::optional<Fault> FaultList::match(const std::string& method, const std::string& path) {
    std::lock_guard lock(mutex_);
    std::optional<Fault> chosen;
    const std::string request_method = upper(method);
    for (auto& fault : faults_) {
        if (!fault.method.empty() && fault.method != request_method)
            continue;
        if (!fault.path.empty() && fault.path != path)
            continue;
        ++fault.matched;
        // With nth 2 and times 3 the fault applies to its 2nd, 3rd and 4th matching requests. The
        // first test keeps the unsigned subtraction from wrapping below zero.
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

// An entry's id is first_id_ plus its place in the queue, so the id stays right while older
// entries leave at the front. The caller hands it back to finish().
std::uint64_t RequestLog::begin(const LoggedRequest& request) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= MAX_ENTRIES) {
        entries_.pop_front();
        // Moves with the removed entry; otherwise the ids already given out would point one entry
        // too far.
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
