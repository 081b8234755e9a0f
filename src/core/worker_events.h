// The worker event channel: background threads post (kind, payload) pairs, the UI thread takes
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/event_queue.h"
#include "core/live_snapshot.h"

namespace vexmoor {

// "log": activity-log lines, in order. A run sends the lines of several files in one event, so
// that a window taking a bounded number of events per pass keeps up with thousands of files a
// second.
struct LogEvent {
    std::vector<std::string> lines;
};

// "overall": bytes processed so far of all files of the run (total 0 while scanning).
struct OverallEvent {
    std::int64_t current = 0;
    std::int64_t total = 0;
    std::string label;
};

// "file": progress of the file being sent.
struct FileEvent {
    std::string name;
    std::int64_t current = 0;
    std::int64_t total = 0;
};

// "done": the run's three counters; the run is over.
struct DoneEvent {
    std::int64_t uploaded = 0;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
};

// "error": the message of the failure that ended the run.
struct ErrorEvent {
    std::string message;
};

// Why a scan passed over a whole source item.
enum class SourceSkipReason {
    missing,           // "Missing source skipped: {item}"
    on_storage_drive,  // the item lies on the mapped storage drive
    system_folder,     // "Windows system folder skipped: {item}"
    unreadable,        // "SCAN ERROR {item}: {error}" for the item itself
    excluded,          // "Excluded by your patterns: {item}"
};

// "source_skipped": posted beside the log line that reports it, so that what a run did not back
// up is known without reading its log. `item` is the path the scan looked at ("~" expanded).
struct SourceSkippedEvent {
    std::string item;
    SourceSkipReason reason = SourceSkipReason::missing;
};

// "live_scan_done": either a snapshot or a compacted failure text.
struct LiveScanDoneEvent {
    std::optional<LiveSnapshot> snapshot;
    std::string error;
    // The stored snapshot the scan compared with, and whether the new one differs from it, so
    // that two large maps are compared on the scan's thread rather than the window's.
    std::shared_ptr<const LiveSnapshot> compared_with = nullptr;
    bool differs = false;
    // Which scan this is, so that the result of a scan cancelled after it finished is dropped.
    std::uint64_t scan_id = 0;
};

using WorkerEventPayload = std::variant<LogEvent, OverallEvent, FileEvent, DoneEvent, ErrorEvent,
                                        LiveScanDoneEvent, SourceSkippedEvent>;

struct WorkerEvent {
    WorkerEventPayload payload;

    // "log", "overall", "file", "done", "error", "live_scan_done" or "source_skipped".
    [[nodiscard]] std::string_view kind() const noexcept;
};

// Unbounded first-in first-out queue; many producers, one consumer. Posting never waits for
// room: the lock is held only to link one event in or take a batch out.
class WorkerEventChannel {
  public:
    void post(WorkerEventPayload payload) { events_.post(WorkerEvent{std::move(payload)}); }

    // Takes the oldest event, or nothing when the channel is empty.
    std::optional<WorkerEvent> take() { return events_.take(); }

    // Takes up to `limit` of the oldest events, in order.
    std::vector<WorkerEvent> take_up_to(std::size_t limit) { return events_.take_up_to(limit); }

    [[nodiscard]] std::size_t size() const { return events_.size(); }

  private:
    EventQueue<WorkerEvent> events_;
};

}  // namespace vexmoor
