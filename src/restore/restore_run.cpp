// The restore run: plan on the calling thread, then several files in flight, events throughout.
#include "restore/restore_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/stop_event.h"
#include "core/text_rules.h"
#include "platform/file_system.h"
#include "restore/dav_client.h"
#include "restore/manifest_index.h"
#include "restore/restore_file.h"
#include "restore/restore_plan.h"

namespace vexmoor {
namespace {

constexpr std::chrono::milliseconds PROGRESS_INTERVAL{200};
constexpr const char* RESTORE_STOPPED_MESSAGE = "Restore stopped.";

std::string processed_label(std::int64_t done, std::int64_t total) {
    return "Restored " + format_bytes(done) + " / " + format_bytes(total);
}

}  // namespace

struct RestoreRun::Impl {
    RestoreRequest request;
    RestoreEventChannel& events;
    const StopEvent& stop;

    std::mutex progress_mutex;
    std::chrono::steady_clock::time_point last_progress{};
    std::atomic<std::int64_t> done_bytes{0};
    std::int64_t total_bytes = 0;
    // A refused account ends the run after the files under way.
    std::mutex end_mutex;
    std::string end_message;

    Impl(RestoreRequest r, RestoreEventChannel& e, const StopEvent& s)
        : request(std::move(r)), events(e), stop(s) {}

    void write(std::string line) { events.post(LogEvent{{std::move(line)}}); }

    // The lines that report files come out in plan order, as for one file after the other,
    // however the files in flight finish.
    struct InOrder {
        std::mutex mutex;
        std::vector<std::optional<std::string>> lines;
        std::size_t next = 0;
    };

    // What a run that ended early still holds past a file that never reported.
    void flush_in_order(InOrder& order) {
        const std::lock_guard lock(order.mutex);
        for (; order.next < order.lines.size(); ++order.next) {
            if (order.lines[order.next]) {
                write(std::move(*order.lines[order.next]));
            }
        }
    }

    void report_in_order(InOrder& order, std::size_t index, std::string line) {
        const std::lock_guard lock(order.mutex);
        order.lines[index] = std::move(line);
        while (order.next < order.lines.size() && order.lines[order.next]) {
            write(std::move(*order.lines[order.next]));
            order.lines[order.next].reset();
            ++order.next;
        }
    }

    void post_progress(std::int64_t value, bool force) {
        const std::lock_guard lock(progress_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_progress < PROGRESS_INTERVAL && value < total_bytes) {
            return;
        }
        last_progress = now;
        value = std::clamp<std::int64_t>(value, 0, std::max<std::int64_t>(total_bytes, value));
        events.post(OverallEvent{value, total_bytes, processed_label(value, total_bytes)});
    }

    // Sets the run's byte total and says how much is to come: "[time] Found 3 file(s), ...".
    void announce_files(std::string_view what, std::size_t count, std::int64_t total) {
        total_bytes = total;
        write("[" + now_text() + "] " + std::string(what) + " " + std::to_string(count) +
              " file(s), " + format_bytes(total) + " total.");
        post_progress(0, true);
    }

    // Rules that log through the run and count one file's bytes into the run's progress as they
    // arrive; `shown` holds how many of them are counted so far.
    FileRestoreRules counted_file_rules(const std::string& remote_path, std::int64_t& shown) {
        FileRestoreRules rules;
        rules.log = [this](const std::string& line) { write(line); };
        rules.progress = [this, &remote_path, &shown](std::int64_t received, std::int64_t size) {
            done_bytes += received - shown;
            shown = received;
            events.post(FileEvent{remote_path, received, size});
            post_progress(done_bytes.load(), false);
        };
        return rules;
    }

    // After the last file: the lines still held back, the run's end, the full bar.
    void finish_files(InOrder& order) {
        flush_in_order(order);
        finish_or_raise();
        post_progress(total_bytes, true);
    }

    void note_end(std::string message) {
        const std::lock_guard lock(end_mutex);
        if (end_message.empty()) {
            end_message = std::move(message);
        }
    }

    [[nodiscard]] bool ending() {
        const std::lock_guard lock(end_mutex);
        return !end_message.empty() || stop.is_set();
    }

    // Runs `one(index, client)` for every index below `count`, on up to files_in_flight
    // threads, each with its own connection (the first reuses `first`). Waits for all.
    template <typename One>
    void in_flight(std::size_t count, DavClient& first, One one) {
        const std::size_t threads =
            std::clamp<std::size_t>(request.files_in_flight, 1, MAX_RESTORE_FILES_IN_FLIGHT);
        std::atomic<std::size_t> next{0};
        auto work = [&](DavClient& client) {
            for (;;) {
                if (ending()) {
                    return;
                }
                const std::size_t index = next.fetch_add(1);
                if (index >= count) {
                    return;
                }
                try {
                    one(index, client);
                } catch (const BackupStopped&) {
                    return;
                } catch (const StorageAuthError& refused) {
                    note_end(refused.what());
                    return;
                } catch (...) {
                    note_end(current_failure_text());
                    return;
                }
            }
        };
        std::vector<std::thread> helpers;
        std::vector<std::unique_ptr<DavClient>> clients;
        const std::size_t extra = std::min(threads, count) > 0 ? std::min(threads, count) - 1 : 0;
        try {
            for (std::size_t i = 0; i < extra; ++i) {
                clients.push_back(std::make_unique<DavClient>(request.storage));
                helpers.emplace_back(work, std::ref(*clients.back()));
            }
        } catch (...) {
            note_end(current_failure_text());
        }
        work(first);
        for (std::thread& helper : helpers) {
            helper.join();
        }
    }

    RestoreDoneEvent restore(DavClient& client, const ManifestIndex& manifest) {
        RestoreDoneEvent counts;
        if (request.target == RestoreTargetKind::folder && request.target_folder.empty()) {
            throw BackupError("No folder was given to restore into.");
        }
        const RestorePlan plan = plan_restore(request, manifest, client, stop,
                                              [this](std::string line) { write(std::move(line)); });
        if (stop.is_set()) {
            throw BackupStopped();
        }
        std::int64_t total = 0;
        for (const PlannedFile& file : plan.files) {
            total += file.entry.size;
        }
        announce_files("Found", plan.files.size(), total);

        std::atomic<std::int64_t> restored{0}, skipped{0}, failed{plan.refused};
        std::vector<FileResult> results(plan.files.size());
        InOrder order;
        order.lines.resize(plan.files.size());
        // Part files nobody will continue go at the end, on every way out but a crash.
        struct Sweep {
            const std::vector<PlannedFile>& files;
            const std::vector<FileResult>& results;
            ~Sweep() {
                try {
                    sweep_part_files(files, results);
                } catch (...) {
                    // A folder that can't be listed keeps its part files for a later run.
                }
            }
        } sweep{plan.files, results};
        const LocalTimeStamp started = local_time_now();
        in_flight(plan.files.size(), client, [&](std::size_t index, DavClient& own) {
            const PlannedFile& file = plan.files[index];
            std::int64_t shown = 0;
            FileRestoreRules rules = counted_file_rules(file.remote_path, shown);
            rules.overwrite = request.overwrite;
            rules.run_started = started;
            FileResult result;
            try {
                result = restore_file(file, own, stop, rules);
            } catch (const StorageAuthError&) {
                // The account was refused in the middle: once more for this file, then the
                // run ends.
                write("Storage refused the account. Trying the current file once more...");
                result = restore_file(file, own, stop, rules);
            }
            done_bytes += file.entry.size - shown;
            report_in_order(order, index, result.line);
            results[index].outcome = result.outcome;
            switch (result.outcome) {
                case FileOutcome::restored:
                    ++restored;
                    break;
                case FileOutcome::skipped_identical:
                    ++skipped;
                    break;
                case FileOutcome::failed:
                    ++failed;
                    break;
            }
            post_progress(done_bytes.load(), false);
        });
        finish_files(order);
        counts.restored = restored;
        counts.skipped = skipped;
        counts.failed = failed;
        return counts;
    }

    RestoreDoneEvent verify(DavClient& client, const ManifestIndex& manifest) {
        RestoreDoneEvent counts;
        counts.verify_only = true;
        if (manifest.empty()) {
            throw BackupError("Verifying needs the backup's manifest, and none was found" +
                              (request.manifest_path.empty()
                                   ? std::string(".")
                                   : " at " + path_to_utf8(request.manifest_path) + "."));
        }
        // The manifest's rows below the chosen paths (a row names the last upload of a file).
        std::vector<const KnownRemoteFile*> rows;
        std::vector<std::string> scopes;
        for (const RestoreSelection& selection : request.selections) {
            scopes.push_back(selection.remote_rel.empty()
                                 ? request.device_root
                                 : request.device_root + "/" + selection.remote_rel);
        }
        if (scopes.empty()) {
            scopes.push_back(request.device_root);
        }
        for (const KnownRemoteFile& row : manifest.rows()) {
            for (const std::string& scope : scopes) {
                if (row.remote_path == scope || row.remote_path.starts_with(scope + "/")) {
                    rows.push_back(&row);
                    break;
                }
            }
        }
        std::sort(rows.begin(), rows.end(), [](const KnownRemoteFile* a, const KnownRemoteFile* b) {
            return a->remote_path < b->remote_path;
        });
        std::int64_t total = 0;
        for (const KnownRemoteFile* row : rows) {
            total += row->size;
        }
        announce_files("Verifying", rows.size(), total);
        std::atomic<std::int64_t> verified{0}, mismatched{0}, missing{0}, failed{0};
        InOrder order;
        order.lines.resize(rows.size());
        in_flight(rows.size(), client, [&](std::size_t index, DavClient& own) {
            const KnownRemoteFile& row = *rows[index];
            std::int64_t shown = 0;
            const FileRestoreRules rules = counted_file_rules(row.remote_path, shown);
            const VerifyResult result = verify_file(row, own, stop, rules);
            done_bytes += row.size - shown;
            report_in_order(order, index, result.line);
            switch (result.outcome) {
                case VerifyOutcome::verified:
                    ++verified;
                    break;
                case VerifyOutcome::mismatched:
                    ++mismatched;
                    break;
                case VerifyOutcome::missing:
                    ++missing;
                    break;
                case VerifyOutcome::failed:
                    ++failed;
                    break;
            }
            post_progress(done_bytes.load(), false);
        });
        finish_files(order);
        counts.verified = verified;
        counts.mismatched = mismatched;
        counts.missing = missing;
        counts.failed = failed;
        return counts;
    }

    void finish_or_raise() {
        if (stop.is_set()) {
            throw BackupStopped();
        }
        const std::lock_guard lock(end_mutex);
        if (!end_message.empty()) {
            throw BackupError(end_message);
        }
    }

    RestoreEventPayload run_steps() {
        const ManifestIndex manifest = ManifestIndex::load(request.manifest_path);
        DavClient client(request.storage);
        if (request.verify_only) {
            return verify(client, manifest);
        }
        return restore(client, manifest);
    }
};

RestoreRun::RestoreRun(RestoreRequest request, RestoreEventChannel& events, const StopEvent& stop)
    : impl_(std::make_unique<Impl>(std::move(request), events, stop)) {}

RestoreRun::~RestoreRun() = default;

void RestoreRun::run() {
    RestoreEventPayload final_event;
    try {
        final_event = impl_->run_steps();
    } catch (const BackupStopped&) {
        final_event = ErrorEvent{RESTORE_STOPPED_MESSAGE};
    } catch (...) {
        final_event = ErrorEvent{current_failure_text()};
    }
    try {
        impl_->events.post(std::move(final_event));
    } catch (...) {
        // Out of memory for the last event: nothing more can be said.
    }
}

}  // namespace vexmoor
