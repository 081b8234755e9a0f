// vexmoor-restore's runs: the restore run's events drained here, and the listing walk.
#include "cli/restore_session.h"

#include <chrono>
#include <optional>
#include <thread>
#include <type_traits>

#include "cli/exit_status.h"
#include "cli/run_event_drain.h"
#include "cli/run_screen.h"
#include "core/ascii_text.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/stop_event.h"
#include "core/text_rules.h"
#include "platform/program_text.h"
#include "restore/file_versions.h"
#include "restore/remote_lister.h"
#include "restore/remote_path_parts.h"
#include "restore/restore_run.h"

namespace vexmoor::cli {
namespace {

// Carries out the two kinds of run and turns their outcome into an exit status. A restore or
// verification works on its own thread and sends events, which the calling thread drains and shows
// until a final one decides the status. A listing sends no events: its worker walks the folders
// and prints directly, while a second thread passes on a stop request. Both join their threads
// before returning, because the threads use locals of the call. Names reach the terminal through
// printable_line in either case.
void print_line(std::FILE* stream, const std::string& line) {
    write_text(stream, printable_line(line) + "\n");
    std::fflush(stream);
}

}  // namespace

std::string printable_line(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char c : line) {
        // Without the cast a signed char would make bytes from 0x80 up negative and so less than
        // 0x20, and the UTF-8 text of ordinary names would be escaped. As it is, those bytes pass
        // unchanged, while an escape byte 0x1B becomes the four characters \x1B.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x" + hex_encode(&byte, 1, HexCase::upper);
        } else {
            out += c;
        }
    }
    return out;
}

int run_restore_session(RestoreRequest request, const RestoreOutput& output,
                        const std::function<bool()>& stop_requested) {
    // The channel and the stop event are declared before the run that uses them, and so are
    // destroyed after it.
    RestoreEventChannel events;
    StopEvent stop;
    RestoreRun run(std::move(request), events, stop);
    std::thread worker([&run] { run.run(); });

    RunScreen screen(output, printable_line);
    const int exit_status = drain_run_events(
        events, stop, stop_requested, screen,
        "Stop requested. Leaving the files under way for a later run...",
        [&](const RestoreEventPayload& event) {
            // The answer steers the drain loop: no value keeps it going, a number ends it. The
            // generic lambda is compiled once for each payload type, and if constexpr keeps the
            // fields of one type from being looked up in another.
            return std::visit(
                [&](const auto& payload) -> std::optional<int> {
                    using Kind = std::decay_t<decltype(payload)>;
                    if (show_run_event(screen, payload)) {
                        return std::nullopt;
                    }
                    if constexpr (std::is_same_v<Kind, RestoreDoneEvent>) {
                        if (payload.verify_only) {
                            screen.final_line("Verify complete. Verified " +
                                              std::to_string(payload.verified) + "; mismatched " +
                                              std::to_string(payload.mismatched) + "; missing " +
                                              std::to_string(payload.missing) + ".");
                        } else {
                            screen.final_line("Restore complete. Restored " +
                                              std::to_string(payload.restored) + "; skipped " +
                                              std::to_string(payload.skipped) + "; failed " +
                                              std::to_string(payload.failed) + ".");
                        }
                        // The counts of both kinds of run are tested together. Skipped files do
                        // not count as bad: 10 restored and 2 skipped gives EXIT_FINISHED, while
                        // 10 restored and 1 failed gives EXIT_FILES_FAILED.
                        const bool bad =
                            payload.failed > 0 || payload.mismatched > 0 || payload.missing > 0;
                        return bad ? EXIT_FILES_FAILED : EXIT_FINISHED;
                    } else if constexpr (std::is_same_v<Kind, ErrorEvent>) {
                        screen.final_line("Restore error: " + payload.message);
                        return EXIT_RUN_ERROR;
                    }
                    return std::nullopt;
                },
                event);
        });
    // The final event can arrive while the worker is still returning from run(). Joining here
    // keeps the run, channel and stop event alive until it has left, and a thread object destroyed
    // unjoined would terminate the program.
    worker.join();
    return exit_status;
}

namespace {

// Depth-first, one Depth 1 listing per folder, folders after the files of their parent.
void list_tree(RemoteLister& lister, const std::string& device_root, const std::string& rel,
               const ManifestIndex& manifest, const RestoreOutput& output, const StopEvent& stop) {
    const std::string folder_path = joined_remote_path(device_root, rel);
    const RemoteListing listing = lister.list_children(
        folder_path, &stop, [&](const std::string& line) { print_line(output.log, line); });
    // Refused entries are reported and the walk goes on; they do not change the exit status.
    for (const std::string& why : listing.refused) {
        print_line(output.log, "ERROR " + folder_path + ": " + why);
    }
    const GroupedListing grouped =
        group_versions(listing.entries, manifest.own_file_rule(folder_path));
    for (const VersionedFile& file : grouped.files) {
        print_line(output.log, joined_remote_path(rel, file.name));
        for (const FileVersion& version : file.versions) {
            // Padded to 19 characters, the length of a time written as YYYY-MM-DD HH:MM:SS, to
            // keep the columns level. It stays in place for a version without a stamp.
            std::string when = "first version      ";
            if (version.stamp) {
                when = format_local_time(*version.stamp);
            }
            print_line(output.log, "    " + when + "  " + format_bytes(version.entry.size) + "  " +
                                       version.entry.name);
        }
    }
    for (const RemoteEntry& folder : grouped.folders) {
        // Checked before each subfolder, so a stop does not begin another listing. The exception
        // leaves all levels of the recursion at once and is turned into a message by the worker.
        if (stop.is_set()) {
            throw BackupStopped();
        }
        const std::string child = joined_remote_path(rel, folder.name);
        print_line(output.log, child + "/");
        list_tree(lister, device_root, child, manifest, output, stop);
    }
}

}  // namespace

// The calling thread only waits here, and the references captured by both threads stay valid until
// the joins. A stop the walk does not notice before its end leaves no failure, and the listing
// then counts as finished.
int run_list_session(const StorageAccess& access, const std::string& device_root,
                     const std::string& remote_rel, const ManifestIndex& manifest,
                     const RestoreOutput& output, const std::function<bool()>& stop_requested) {
    StopEvent stop;
    std::optional<std::string> failure;
    std::thread worker([&] {
        // Everything thrown has to be caught inside the thread, since an exception leaving it
        // would terminate the program. The text goes into failure, which the calling thread reads
        // only after the join and therefore without a lock.
        try {
            RemoteLister lister(access);
            list_tree(lister, device_root, remote_rel, manifest, output, stop);
        } catch (const BackupStopped&) {
            failure = "Restore stopped.";
        } catch (...) {
            failure = current_failure_text();
        }
    });
    // The walk prints as it goes; this thread only passes a stop on.
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        while (!finished.load()) {
            // The request is not remembered as forwarded, so set() is called again in each round
            // for as long as the answer stays true.
            if (stop_requested && stop_requested()) {
                stop.set();
            }
            std::this_thread::sleep_for(RUN_IDLE_WAIT);
        }
    });
    worker.join();
    // Set only after the worker has ended, so that stop requests are passed on during the whole
    // walk. Reversing these joins would wait for a watcher whose loop has not been told to end. It
    // notices the flag after its current sleep of RUN_IDLE_WAIT.
    finished = true;
    watcher.join();
    if (failure) {
        print_line(output.log, "Restore error: " + *failure);
        return EXIT_RUN_ERROR;
    }
    return EXIT_FINISHED;
}

}  // namespace vexmoor::cli
