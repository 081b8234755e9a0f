// The terminal side of a command-line run: log lines and notices around the progress line.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "cli/progress_bar.h"
#include "core/worker_events.h"

namespace vexmoor::cli {

struct SessionOutput {
    std::FILE* log = stdout;      // activity lines and the final line
    std::FILE* notices = stderr;  // the stop notice
    bool show_progress = false;   // a progress line on `notices`
};

// Every line printed goes through `shown` first (empty: printed as it is). Each line is
// flushed at once, so that a reader of the log sees it while the run goes on.
class RunScreen {
  public:
    using LineFilter = std::function<std::string(std::string_view)>;

    RunScreen(const SessionOutput& output, LineFilter shown = {});

    // A line on the log, with the progress line cleared for it and drawn again after.
    void log(const std::string& line);
    // The same on the notices stream.
    void notice(const std::string& line);
    // The run's last line on the log; the progress line stays cleared.
    void final_line(const std::string& line);

    // The progress line's figures; a file's name goes through `shown` as lines do.
    void overall(const OverallEvent& event);
    void file(FileEvent event);

  private:
    void print(std::FILE* stream, const std::string& line);

    SessionOutput output_;
    LineFilter shown_;
    ProgressBar progress_;
};

// Shows a log line or a progress event, the kinds every run sends alike; false for any other
// kind, which the caller handles.
template <typename Payload>
bool show_run_event(RunScreen& screen, const Payload& payload) {
    if constexpr (std::is_same_v<Payload, LogEvent>) {
        for (const std::string& line : payload.lines) {
            screen.log(line);
        }
        return true;
    } else if constexpr (std::is_same_v<Payload, OverallEvent>) {
        screen.overall(payload);
        return true;
    } else if constexpr (std::is_same_v<Payload, FileEvent>) {
        screen.file(payload);
        return true;
    }
    return false;
}

}  // namespace vexmoor::cli
