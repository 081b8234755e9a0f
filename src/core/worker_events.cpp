// The worker event channel between background threads and the UI thread.
#include "core/worker_events.h"

#include <algorithm>

namespace vexmoor {
namespace {

struct KindName {
    std::string_view operator()(const LogEvent&) const noexcept { return "log"; }
    std::string_view operator()(const OverallEvent&) const noexcept { return "overall"; }
    std::string_view operator()(const FileEvent&) const noexcept { return "file"; }
    std::string_view operator()(const DoneEvent&) const noexcept { return "done"; }
    std::string_view operator()(const ErrorEvent&) const noexcept { return "error"; }
    std::string_view operator()(const LiveScanDoneEvent&) const noexcept {
        return "live_scan_done";
    }
    std::string_view operator()(const SourceSkippedEvent&) const noexcept {
        return "source_skipped";
    }
};

}  // namespace

std::string_view WorkerEvent::kind() const noexcept {
    // A variant left valueless by a failed assignment has no kind.
    if (payload.valueless_by_exception())
        return {};
    return std::visit(KindName{}, payload);
}

void WorkerEventChannel::post(WorkerEventPayload payload) {
    // The event is built outside the lock; the lock only links it in.
    WorkerEvent event{std::move(payload)};
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::optional<WorkerEvent> WorkerEventChannel::take() {
    std::optional<WorkerEvent> event;
    {
        const std::lock_guard lock(mutex_);
        if (events_.empty())
            return std::nullopt;
        event.emplace(std::move(events_.front()));
        events_.pop_front();
    }
    return event;
}

std::vector<WorkerEvent> WorkerEventChannel::take_up_to(std::size_t limit) {
    std::vector<WorkerEvent> batch;
    if (limit == 0)
        return batch;
    {
        const std::lock_guard lock(mutex_);
        const std::size_t count = std::min(limit, events_.size());
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(events_.front()));
            events_.pop_front();
        }
    }
    return batch;
}

std::size_t WorkerEventChannel::size() const {
    const std::lock_guard lock(mutex_);
    return events_.size();
}

}  // namespace vexmoor
