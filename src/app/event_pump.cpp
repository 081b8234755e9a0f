// The event pump: worker events onto the window, a bounded number per pass; the activity log.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <type_traits>

#include "app/activity_log.h"
#include "app/backup_app.h"
#include "app/pump_rules.h"

namespace vexmoor {

// One pass of the pump: takes a limited batch, handles it in order, writes the gathered log lines
// in one go and sets a timer for the next pass. That timer is set only at the end, so the pump
// lives on this last line; hence exceptions from the batch and the log are caught before it.
void BackupApp::drain_events() {
    const auto started = std::chrono::steady_clock::now();
    std::size_t taken = 0;
    try {
        std::vector<WorkerEvent> batch = events_->take_up_to(UI_EVENT_DRAIN_LIMIT);
        taken = batch.size();
        for (WorkerEvent& event : batch) {
            try {
                handle_event(event);
            } catch (...) {
                // One bad event must not stop the pump.
            }
        }
    } catch (...) {
    }
    try {
        flush_log_lines();
    } catch (...) {
        // Lines that could not be written are given up, so that they do not fail again in each
        // later pass.
        pending_log_lines_.clear();
    }
    const double pass_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    // The time covers the log write as well as the events.
    longest_drain_pass_ms_ = std::max(longest_drain_pass_ms_, pass_ms);
    timers_.single_shot(next_drain_delay_ms(taken), "drain_events", [this] { drain_events(); });
}

void BackupApp::handle_event(WorkerEvent& event) {
    std::visit(
        [this](auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, LogEvent>) {
                for (std::string& line : payload.lines) {
                    // Only gathered here; the flush after the batch writes the lines of all its
                    // events together.
                    pending_log_lines_.push_back(std::move(line));
                }
            } else if constexpr (std::is_same_v<T, SourceSkippedEvent>) {
                run_sources_.note_skipped(payload);
            } else if constexpr (std::is_same_v<T, OverallEvent>) {
                vars_.status->set(payload.label);
                // Without a total the overall bar stays where it was, whereas the file bar below
                // goes back to 0.
                if (payload.total > 0) {
                    vars_.overall_progress->set(percent_of(payload.current, payload.total));
                }
            } else if constexpr (std::is_same_v<T, FileEvent>) {
                vars_.file_label->set(
                    file_progress_text(payload.name, payload.current, payload.total));
                vars_.file_progress->set(
                    payload.total > 0 ? percent_of(payload.current, payload.total) : 0.0);
            } else if constexpr (std::is_same_v<T, DoneEvent>) {
                flush_log_lines();  // the run's lines before its summary
                end_run(payload, {});
            } else if constexpr (std::is_same_v<T, ErrorEvent>) {
                flush_log_lines();
                end_run(std::nullopt, payload.message);
            } else if constexpr (std::is_same_v<T, LiveScanDoneEvent>) {
                // Moved: a snapshot holds an entry per file of the kept sources.
                on_live_scan_done(std::move(payload));
            }
        },
        event.payload);
}

// Shares the list with the worker's lines, so those already waiting are written before this one
// and the order holds.
void BackupApp::log_line(const std::string& text) {
    pending_log_lines_.push_back(text);
    flush_log_lines();
}

void BackupApp::flush_log_lines() {
    append_log_lines(log_, pending_log_lines_);
}

}  // namespace vexmoor
