// The live scanner: one scan of the kept sources at a time on its own thread, with its own
// cancellation, posting its result as a "live_scan_done" event.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/backup_config.h"
#include "core/network_drives.h"
#include "core/stop_event.h"
#include "core/worker_events.h"

namespace vexmoor {

// The snapshot of every file under the record's sources (path as reached -> modification time
// in ns, size), walked as the backup walks them. No value when `cancel` cut it short. Sources
// that are missing, on the mapped storage drive or in an excluded folder are left out, and so is
// whatever the record's exclusion patterns leave out of a backup; files and
// folders that can't be read are skipped without a word.
std::optional<LiveSnapshot> scan_live_snapshot(const BackupConfig& cfg,
                                               const NetworkDriveInventory& inventory,
                                               const StopEvent& cancel);

class LiveScanner {
  public:
    // One scan: the record's snapshot, or no value when cancelled. May raise.
    using ScanFunction =
        std::function<std::optional<LiveSnapshot>(const BackupConfig&, const StopEvent& cancel)>;

    // Scans with scan_live_snapshot and the inventory that `inventory` gives (asked once per
    // scan, on the scan's thread).
    LiveScanner(std::shared_ptr<WorkerEventChannel> channel,
                std::function<NetworkDriveInventory()> inventory);
    LiveScanner(std::shared_ptr<WorkerEventChannel> channel, ScanFunction scan);
    // Cancels a scan under way; its thread winds down on its own.
    ~LiveScanner();
    LiveScanner(const LiveScanner&) = delete;
    LiveScanner& operator=(const LiveScanner&) = delete;

    // Starts a scan of the record (a copy: the thread owns it) unless one is still running.
    // The new snapshot is compared with `baseline` on the scan's thread. The thread posts
    // exactly one event, a snapshot or a short error text, unless the scan is cancelled.
    bool start(BackupConfig cfg, std::shared_ptr<const LiveSnapshot> baseline);

    // True until the last scan's thread has ended (a cancelled scan included).
    [[nodiscard]] bool running() const;

    // Cuts the current scan short: it posts nothing, and a result it already posted is no
    // longer current. The run's stop flag plays no part here.
    void cancel();

    // Whether an event is the result of the latest scan, not cancelled.
    [[nodiscard]] bool is_current(const LiveScanDoneEvent& event) const;

    // Waits for the current scan's thread to end; false on time-out.
    bool wait_until_idle(std::chrono::milliseconds timeout) const;

  private:
    struct Job;
    std::shared_ptr<WorkerEventChannel> channel_;
    ScanFunction scan_;
    std::shared_ptr<Job> job_;
    std::uint64_t next_id_ = 1;
};

}  // namespace vexmoor
