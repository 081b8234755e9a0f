// The live scanner's thread: scan, compare with the baseline, post one event unless cancelled.
#include "engine/live_scanner.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "core/failure_text.h"
#include "core/text_rules.h"
#include "platform/background_thread.h"

namespace vexmoor {

// State shared by the scanner and one scan's thread, each holding it through a shared_ptr, so it
// lasts until both have let go. `mutex` guards `ended`.
struct LiveScanner::Job {
    std::uint64_t id = 0;
    StopEvent cancel;
    mutable std::mutex mutex;
    mutable std::condition_variable ended_signal;
    bool ended = false;

    void end() {
        {
            // Changing the flag under the lock means a waiter can't test it, miss the signal and
            // then sleep through it.
            std::lock_guard lock(mutex);
            ended = true;
        }
        ended_signal.notify_all();
    }
};

LiveScanner::LiveScanner(std::shared_ptr<WorkerEventChannel> channel, ScanFunction scan)
    : channel_(std::move(channel)), scan_(std::move(scan)) {}

LiveScanner::~LiveScanner() {
    // Only sets the flag and does not wait, so destruction never blocks on a slow folder.
    cancel();
}

bool LiveScanner::start(BackupConfig cfg, std::shared_ptr<const LiveSnapshot> baseline) {
    if (running())
        return false;
    auto job = std::make_shared<Job>();
    job->id = next_id_++;
    // The thread owns copies of everything it touches, so it may outlive this object.
    start_background_thread([job, channel = channel_, scan = scan_, cfg = std::move(cfg),
                             baseline = std::move(baseline)]() mutable {
        const auto post = [&](LiveScanDoneEvent event) {
            if (job->cancel.is_set())
                return;
            if (!event.snapshot && event.error.empty())
                event.error = "unknown error";
            event.scan_id = job->id;
            channel->post(std::move(event));
        };
        try {
            std::optional<LiveSnapshot> snapshot = scan(cfg, job->cancel);
            if (snapshot && !job->cancel.is_set()) {
                // Comparing here keeps a walk-sized comparison off the window's thread.
                const bool differs = baseline && !baseline->empty() && *baseline != *snapshot;
                post(LiveScanDoneEvent{std::move(snapshot), "", std::move(baseline), differs});
            }
        } catch (const std::exception& error) {
            post(LiveScanDoneEvent{std::nullopt, compact_error_text(failure_text(error))});
        } catch (...) {
            post(LiveScanDoneEvent{std::nullopt, compact_error_text(current_failure_text())});
        }
        job->end();
    });
    job_ = std::move(job);
    return true;
}

bool LiveScanner::running() const {
    if (!job_)
        return false;
    std::lock_guard lock(job_->mutex);
    return !job_->ended;
}

void LiveScanner::cancel() {
    if (job_)
        job_->cancel.set();
}

bool LiveScanner::is_current(const LiveScanDoneEvent& event) const {
    // Example: scan 3 is cancelled and scan 4 started; a late event with id 3 fails the id test
    // although job 4 is not cancelled.
    return job_ && event.scan_id == job_->id && !job_->cancel.is_set();
}

bool LiveScanner::wait_until_idle(std::chrono::milliseconds timeout) const {
    if (!job_)
        return true;
    std::unique_lock lock(job_->mutex);
    // The predicate is tested before sleeping, so a scan that has already ended returns true at
    // once.
    return job_->ended_signal.wait_for(lock, timeout, [this] { return job_->ended; });
}

}  // namespace vexmoor
