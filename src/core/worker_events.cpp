// The worker event channel between background threads and the UI thread.
#include "core/worker_events.h"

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

}  // namespace vexmoor
