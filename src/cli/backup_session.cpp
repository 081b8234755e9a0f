// One run of vexmoor-backup: the runner on a worker thread, its events drained on this one.
#include "cli/backup_session.h"

#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "cli/run_event_drain.h"
#include "cli/run_screen.h"
#include "core/run_texts.h"
#include "core/stop_event.h"
#include "core/worker_events.h"

namespace vexmoor::cli {

// Runs one backup on its own thread while the calling thread turns the run's events into screen
// output and an exit status. The runner is given the channel that drain_run_events reads, and the
// stop event that the drain also receives. The visitor answers an exit status for a done or error
// event and no value for the others.
int run_backup_session(BackupConfig config, std::string username, std::string password,
                       BackupRunnerOptions options, const SessionOutput& output,
                       const std::function<bool()>& stop_requested) {
    WorkerEventChannel events;
    StopEvent stop_event;
    BackupRunner runner(std::move(config), std::move(username), std::move(password), events,
                        stop_event, std::move(options));
    // The thread reaches the runner by reference, so the runner, the channel and the stop event
    // are declared before it and must outlive it.
    std::thread worker([&runner] { runner.run(); });

    RunScreen screen(output);
    const int exit_status = drain_run_events(
        events, stop_event, stop_requested, screen, STOP_REQUESTED_TEXT,
        [&](const WorkerEvent& event) {
            return std::visit(
                [&](const auto& payload) -> std::optional<int> {
                    using Kind = std::decay_t<decltype(payload)>;
                    if (show_run_event(screen, payload)) {
                        return std::nullopt;
                    }
                    if constexpr (std::is_same_v<Kind, DoneEvent>) {
                        screen.final_line(backup_complete_text(payload));
                        // With failed at 3 the status is 1; with failed at 0 it is 0.
                        return payload.failed > 0 ? EXIT_FILES_FAILED : EXIT_FINISHED;
                    } else if constexpr (std::is_same_v<Kind, ErrorEvent>) {
                        screen.final_line(backup_error_text(payload.message));
                        return EXIT_RUN_ERROR;
                    }
                    return std::nullopt;
                },
                event.payload);
        });
    // Must come before the return: destroying a joinable std::thread ends the process.
    worker.join();
    return exit_status;
}

}  // namespace vexmoor::cli
