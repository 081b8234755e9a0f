// One run of vexmoor-backup: the runner on a worker thread, its events drained on this one.
#include "cli/backup_session.h"

#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "cli/progress_bar.h"
#include "core/stop_event.h"
#include "core/worker_events.h"
#include "platform/program_text.h"

namespace vexmoor::cli {

namespace {

constexpr std::size_t EVENT_BATCH = 200;
constexpr auto IDLE_WAIT = std::chrono::milliseconds(50);

void print_line(std::FILE* stream, const std::string& line) {
    write_text(stream, line + "\n");
    std::fflush(stream);
}

}  // namespace

int run_backup_session(BackupConfig config, std::string username, std::string password,
                       BackupRunnerOptions options, const SessionOutput& output,
                       const std::function<bool()>& stop_requested) {
    WorkerEventChannel events;
    StopEvent stop_event;
    BackupRunner runner(std::move(config), std::move(username), std::move(password), events,
                        stop_event, std::move(options));
    std::thread worker([&runner] { runner.run(); });

    ProgressBar progress(output.notices, output.show_progress);
    const auto log = [&](const std::string& line) {
        progress.clear();
        print_line(output.log, line);
        progress.redraw();
    };

    std::optional<int> exit_status;
    bool stop_forwarded = false;
    while (!exit_status) {
        if (!stop_forwarded && stop_requested && stop_requested()) {
            stop_event.set();
            stop_forwarded = true;
            progress.clear();
            print_line(output.notices,
                       "Stop requested. Waiting for current file request to finish...");
            progress.redraw();
        }
        std::vector<WorkerEvent> batch = events.take_up_to(EVENT_BATCH);
        if (batch.empty()) {
            std::this_thread::sleep_for(IDLE_WAIT);
            continue;
        }
        for (const WorkerEvent& event : batch) {
            std::visit(
                [&](const auto& payload) {
                    using Kind = std::decay_t<decltype(payload)>;
                    if constexpr (std::is_same_v<Kind, LogEvent>) {
                        for (const std::string& line : payload.lines) {
                            log(line);
                        }
                    } else if constexpr (std::is_same_v<Kind, OverallEvent>) {
                        progress.overall(payload);
                    } else if constexpr (std::is_same_v<Kind, FileEvent>) {
                        progress.file(payload);
                    } else if constexpr (std::is_same_v<Kind, DoneEvent>) {
                        progress.clear();
                        print_line(output.log, "Backup complete. Uploaded " +
                                                   std::to_string(payload.uploaded) + "; skipped " +
                                                   std::to_string(payload.skipped) + "; failed " +
                                                   std::to_string(payload.failed) + ".");
                        exit_status = payload.failed > 0 ? EXIT_FILES_FAILED : EXIT_FINISHED;
                    } else if constexpr (std::is_same_v<Kind, ErrorEvent>) {
                        progress.clear();
                        print_line(output.log, "Backup error: " + payload.message);
                        exit_status = EXIT_RUN_ERROR;
                    }
                },
                event.payload);
            if (exit_status) {
                break;  // the final event is always the run's last
            }
        }
    }
    worker.join();
    return *exit_status;
}

}  // namespace vexmoor::cli
