// One backup run: sign in, create the remote root, scan, then skip or upload every file.
#include "engine/backup_runner.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/constants.h"
#include "core/errors.h"
#include "core/exclusion_patterns.h"
#include "core/failure_text.h"
#include "core/remote_path.h"
#include "core/source_paths.h"
#include "core/stop_event.h"
#include "core/text_rules.h"
#include "core/worker_events.h"
#include "engine/backup_manifest.h"
#include "engine/backup_scan.h"
#include "engine/file_decision.h"
#include "engine/file_hash.h"
#include "engine/file_workers.h"
#include "engine/remote_names.h"
#include "http/http_shared_state.h"

namespace vexmoor {

namespace {

// Entries looked up ahead of the oldest file in flight (unchanged ones wait there to be reported).
constexpr std::size_t FILE_WINDOW_ENTRIES = 4096;
// Chunk buffers of the files in flight together; one large file alone may exceed it.
constexpr std::int64_t FILE_BUFFER_BUDGET_BYTES = 2 * CHUNK_BYTES;
// Reading the times of every row first pays from this many files on, and while the manifest
// holds at most this many rows per scanned file.
constexpr std::size_t KNOWN_TIMES_LEAST_FILES = 256;
constexpr std::int64_t KNOWN_TIMES_ROWS_PER_FILE = 4;
// The scan running beside the sign-in: what it writes is held until the run's own lines are
// out, then posted as it comes.
struct HeldScan {
    std::mutex mutex;
    bool forward = false;
    std::vector<WorkerEventPayload> events;
    std::optional<ScanList> files;  // set by the scan's thread before it ends
    std::exception_ptr failure;
};

// Lines of the run's thread posted as one event at most (a few hundred files' worth).
constexpr std::size_t LINES_PER_EVENT = 128;
constexpr std::chrono::duration<double> FILE_EVENT_INTERVAL{BACKUP_PROGRESS_EVENT_INTERVAL_SECONDS};
// How often the oldest file in flight shows its progress.
constexpr std::chrono::milliseconds FILE_PROGRESS_POLL{100};

std::string processed_label(std::int64_t done, std::int64_t total) {
    return "Processed " + format_bytes(done) + " / " + format_bytes(total);
}

// Which scanned files the manifest holds with the same size and time, by their place in the
// scan, from one pass over the table; empty when looking each file up alone is cheaper (a
// manifest with many more files than this run: other sources, older trees).
std::vector<bool> read_known_unchanged(BackupManifest& manifest, const ScanList& files) {
    std::vector<bool> unchanged;
    if (files.size() < KNOWN_TIMES_LEAST_FILES ||
        manifest.row_count_estimate() >
            KNOWN_TIMES_ROWS_PER_FILE * static_cast<std::int64_t>(files.size())) {
        return unchanged;
    }
    unchanged.resize(files.size());
    manifest.read_file_times([&](std::string_view path, std::int64_t size, std::int64_t mtime_ns) {
        if (const auto position = files.find(path)) {
            ManifestRow row;
            row.size = size;
            row.mtime_ns = mtime_ns;
            unchanged[*position] =
                decide_file(&row, files.file_size(*position), files.file_mtime_ns(*position),
                            nullptr) == FileDecision::skip_unchanged_metadata;
        }
    });
    return unchanged;
}

}  // namespace

BackupRunner::BackupRunner(BackupConfig config, std::string username, std::string password,
                           WorkerEventChannel& events, StopEvent& stop_event,
                           BackupRunnerOptions options)
    : config_(std::move(config)),
      username_(std::move(username)),
      password_(std::move(password)),
      events_(events),
      stop_event_(stop_event),
      options_(std::move(options)) {}

void BackupRunner::post(WorkerEventPayload payload) {
    flush_lines();
    events_.post(std::move(payload));
}

void BackupRunner::write(std::string line) {
    pending_lines_.push_back(std::move(line));
    if (pending_lines_.size() >= LINES_PER_EVENT) {
        flush_lines();
    }
}

void BackupRunner::flush_lines() {
    if (!pending_lines_.empty()) {
        events_.post(LogEvent{std::exchange(pending_lines_, {})});
    }
}

void BackupRunner::run() {
    WorkerEventPayload final_event;
    try {
        final_event = run_steps();
    } catch (...) {
        final_event = ErrorEvent{current_failure_text()};
    }
    // run_steps has closed the manifest on every way out (it lives in that frame), so a consumer
    // that sees the final event may use the database at once.
    post(std::move(final_event));
}

DoneEvent BackupRunner::run_steps() {
    DoneEvent counts;
    loop_ = LoopState{};
    root_labels_.clear();
    pending_lines_.clear();
    excluded_by_patterns_ = 0;

    // The workers' clients share this client's sign-in (its cookies), each over its own
    // connection.
    shared_http_ = std::make_shared<HttpSharedState>();
    StorageClient client(
        config_.storage_url, [this](const std::string& line) { write(line); },
        StorageClientOptions{options_.ca_file, options_.sleeper, shared_http_, &stop_event_,
                             nullptr});
    if (options_.manifest_path.empty()) {
        throw BackupError("No manifest file was given for the backup.");
    }
    BackupManifest manifest(options_.manifest_path);

    // The scan needs no answer from the service, so it walks the sources while the run signs
    // in and makes its remote root; what it writes is held until those steps' lines are out,
    // so the order is that of a run that scanned afterwards. A failed sign-in abandons it.
    HeldScan held;
    StopEvent abandon_scan;
    std::thread scanner([this, &held, &abandon_scan] {
        const auto emit = [this, &held](WorkerEventPayload payload) {
            const std::lock_guard lock(held.mutex);
            if (held.forward) {
                events_.post(std::move(payload));
            } else {
                held.events.push_back(std::move(payload));
            }
        };
        try {
            held.files = scan_sources(
                config_.folders, options_.path_syntax, stop_event_,
                [&emit](std::string line) { emit(LogEvent{{std::move(line)}}); }, emit,
                ExclusionRules(config_.exclusion_patterns, options_.path_syntax),
                &excluded_by_patterns_, &abandon_scan);
        } catch (...) {
            held.failure = std::current_exception();
        }
    });
    struct EndScanner {
        std::thread& thread;
        StopEvent& abandon;
        ~EndScanner() {
            if (thread.joinable()) {
                abandon.set();
                thread.join();
            }
        }
    } end_scanner{scanner, abandon_scan};

    login_client(client);

    const std::string remote_root = config_.remote_root(options_.default_device_name);
    remote_root_ = remote_root;
    try {
        client.ensure_folder_path(remote_root);
    } catch (const StorageAuthError&) {
        sign_in_again(client, [this](std::string line) { write(std::move(line)); });
        client.ensure_folder_path(remote_root);
    }

    flush_lines();
    {
        const std::lock_guard lock(held.mutex);
        for (WorkerEventPayload& event : held.events) {
            events_.post(std::move(event));
        }
        held.events.clear();
        held.forward = true;
    }
    scanner.join();
    if (held.failure) {
        std::rethrow_exception(held.failure);
    }
    const ScanList files = std::move(*held.files);
    loop_.total_bytes = files.total_bytes();
    last_file_event_.reset();
    std::int64_t processed = 0;

    write("[" + now_text() + "] Found " + std::to_string(files.size()) + " file(s), " +
          format_bytes(loop_.total_bytes) + " total.");
    post(OverallEvent{0, loop_.total_bytes, "Processed 0 B / " + format_bytes(loop_.total_bytes)});

    // A pipeline in scan order: each file is classified by the manifest (unchanged, or a job
    // for a worker), waits in the window until there is room for it, and is reported in turn.
    // Files whose content must be read go to the workers, several at a time, each over its own
    // connection; lines, counters and progress come out as for one file after the other.
    const std::vector<bool> known_unchanged = read_known_unchanged(manifest, files);
    const auto classify = [&](std::size_t position) {
        Classified classified{position, false, std::nullopt, std::nullopt};
        if (!known_unchanged.empty() && known_unchanged[position]) {
            classified.unchanged = true;  // by the times read up front: no lookup of its own
            return classified;
        }
        const ScanEntry& entry = classified.entry.emplace(files.entry(position));
        classified.row = manifest.get_for_check(entry.path);
        classified.unchanged =
            decide_file(classified.row ? &*classified.row : nullptr, entry.size, entry.mtime_ns,
                        nullptr) == FileDecision::skip_unchanged_metadata;
        return classified;
    };

    const std::size_t files_in_flight = std::max<std::size_t>(1, options_.files_in_flight);
    std::deque<Slot> window;
    std::size_t next = 0;               // the first file not yet classified
    std::optional<Classified> waiting;  // classified, waiting for room
    std::int64_t in_flight_bytes = 0;
    std::size_t in_flight = 0;
    std::unique_ptr<FileWorkers> workers;
    // A file's cost is the chunk buffer it will hold; large files wait for room so that several
    // in flight stay within the memory of a few chunks.
    const auto room_for = [&](std::int64_t cost) {
        return in_flight < files_in_flight &&
               (in_flight == 0 || in_flight_bytes + cost <= FILE_BUFFER_BUDGET_BYTES);
    };
    bool stop_after_previous = false;
    std::size_t reported = 0;

    for (;;) {
        // Classify and hand out files while there is room.
        while (window.size() < FILE_WINDOW_ENTRIES && !stop_event_.is_set()) {
            if (!waiting) {
                if (next == files.size()) {
                    break;
                }
                waiting = classify(next++);
            }
            if (waiting->unchanged) {
                window.push_back(Slot{waiting->position, nullptr, 0});
                waiting.reset();
                continue;
            }
            const std::int64_t cost = std::min(files.file_size(waiting->position), CHUNK_BYTES);
            if (!room_for(cost)) {
                break;
            }
            if (!workers) {
                workers = make_workers(remote_root, files_in_flight);
            }
            const std::size_t position = waiting->position;
            auto job = prepare_job(std::move(*waiting), files);
            waiting.reset();
            workers->submit(job);
            window.push_back(Slot{position, std::move(job), cost});
            in_flight_bytes += cost;
            ++in_flight;
        }
        if (window.empty()) {
            if (!waiting && next == files.size()) {
                break;
            }
            throw BackupStopped();  // nothing handed out: the stop came before the next file
        }

        // Report the oldest file.
        Slot slot = std::move(window.front());
        window.pop_front();
        if (slot.job) {
            --in_flight;
            in_flight_bytes -= slot.cost;
        }
        // The stop flag as a run one file after the other would have read it before this file:
        // when the previous file ended (the flag is only ever set during a run).
        if (stop_after_previous) {
            throw BackupStopped();
        }
        // One file after the other reports its progress after every file, forced, so that
        // the bar moves with each. With several in flight files end in bursts, and that report
        // waits for the throttle like any other (at least every 0.2 s): a window that takes its
        // events in measured passes then keeps up with thousands of small files a second.
        const bool force_each_file = files_in_flight == 1;
        ++reported;
        stop_after_previous = finish_file(slot, files, workers.get(), manifest, counts, processed,
                                          force_each_file, reported == files.size());
    }

    if (loop_.unchanged_metadata > 0) {
        write("SKIP unchanged summary: " + std::to_string(loop_.unchanged_metadata) + " file(s).");
    }
    if (loop_.unchanged_hash > 0) {
        write("SKIP unchanged hash summary: " + std::to_string(loop_.unchanged_hash) + " file(s).");
    }
    if (excluded_by_patterns_ > 0) {
        write("SKIP excluded summary: " + std::to_string(excluded_by_patterns_) + " file(s).");
    }
    return counts;
}

std::unique_ptr<FileWorkers> BackupRunner::make_workers(const std::string& remote_root,
                                                        std::size_t count) {
    FileWorkRules rules;
    rules.remote_root = remote_root;
    rules.hash = [this](const std::filesystem::path& file) { return hash_file(file); };
    rules.sign_in_again = [this](StorageClient& client,
                                 const std::function<void(std::string)>& write_line) {
        sign_in_again(client, write_line);
    };
    rules.make_client = [this](LogCallback log) {
        return std::make_unique<StorageClient>(
            config_.storage_url, std::move(log),
            StorageClientOptions{options_.ca_file, options_.sleeper, shared_http_, &stop_event_,
                                 options_.upload_budget});
    };
    return std::make_unique<FileWorkers>(count, stop_event_, std::move(rules));
}

std::shared_ptr<FileJob> BackupRunner::prepare_job(Classified classified, const ScanList& files) {
    auto job = std::make_shared<FileJob>();
    job->entry = classified.entry ? std::move(*classified.entry) : files.entry(classified.position);
    const ScanEntry& entry = job->entry;
    job->file = utf8_to_path(entry.path);
    // The remote name is made here, where the root labels live; it is used only if the file
    // goes up. A file whose resolved path leaves its source folder (a link leading elsewhere)
    // has no remote name of its own. It fails alone: ending the run would stop every file
    // sorted after it, on every run, for as long as the link exists.
    try {
        job->plain_rel = remote_rel_of(entry);
        if (classified.row) {
            // Changed content goes up under a new name so the earlier copy stays.
            job->versioned_rel = versioned_remote_rel(job->plain_rel, entry.mtime_ns);
        }
    } catch (...) {
        job->rel_error = current_failure_text();
        if (job->rel_error.empty()) {
            job->rel_error = "no remote name";
        }
    }
    job->row = std::move(classified.row);
    return job;
}

bool BackupRunner::finish_file(const Slot& slot, const ScanList& files, FileWorkers* workers,
                               BackupManifest& manifest, DoneEvent& counts, std::int64_t& processed,
                               bool force_each_file, bool last_file) {
    post_overall(processed, false);
    if (!slot.job) {
        ++counts.skipped;
        if (count_unchanged(UnchangedKind::metadata)) {
            write_unchanged_line(UnchangedKind::metadata, files.entry(slot.position).path);
        }
        processed += files.file_size(slot.position);
        post_overall(processed, false);
        return stop_event_.is_set();
    }

    FileJob& job = *slot.job;
    const ScanEntry& entry = job.entry;
    const std::string& path_text = entry.path;
    const std::int64_t base = processed;
    std::size_t lines_seen = 0;
    std::int64_t shown = -1;
    // The per-file line shows the oldest file in flight. Its events are throttled like the
    // overall ones: with several files in flight small files end faster than anyone can read
    // their names, and a window that takes its events in measured passes must keep up. The
    // last file's final state always goes out.
    const auto show_progress = [&](bool final) {
        if (!job.uploading.load()) {
            return;
        }
        const std::int64_t sent = job.sent.load();
        const auto now = std::chrono::steady_clock::now();
        const bool due = !last_file_event_ || now - *last_file_event_ >= FILE_EVENT_INTERVAL ||
                         (final && last_file);
        if (sent == shown || !due) {
            return;
        }
        shown = sent;
        last_file_event_ = now;
        post(FileEvent{path_text, sent, entry.size});
        post_overall(base + sent, false);
    };
    // The oldest file in flight shows its progress and its lines as they come: a wait that
    // takes a poll's time sends the lines held so far.
    while (!workers->wait(job, &lines_seen, FILE_PROGRESS_POLL,
                          [this](const std::string& line) { write(line); })) {
        flush_lines();
        show_progress(false);
    }
    show_progress(true);

    using Outcome = FileJob::Outcome;
    switch (job.outcome) {
        case Outcome::stopped_while_hashing:
            throw BackupStopped();
        case Outcome::unreadable:
            ++counts.skipped;
            write("SKIP unreadable: " + path_text + ": " + job.error);
            processed += entry.size;
            post_overall(processed, force_each_file);
            return job.stop_seen_at_end;
        case Outcome::unchanged_hash:
            manifest.upsert(path_text, entry.root, job.row->remote_path, entry.size, entry.mtime_ns,
                            job.sha256);
            ++counts.skipped;
            if (count_unchanged(UnchangedKind::hash)) {
                write_unchanged_line(UnchangedKind::hash, path_text);
            }
            processed += entry.size;
            post_overall(processed, false);
            return job.stop_seen_at_end;
        case Outcome::failed:
            ++counts.failed;
            write("ERROR " + path_text + ": " + job.error);
            break;
        case Outcome::uploaded:
        case Outcome::remote_exists: {
            const std::string remote_path = remote_join(remote_root_, job.upload_rel);
            if (job.outcome == Outcome::remote_exists) {
                ++counts.skipped;
                write("SKIP remote exists: " + remote_path);
            } else {
                ++counts.uploaded;
                write("UPLOADED: " + path_text + " -> " + remote_path);
            }
            try {
                manifest.upsert(path_text, entry.root, remote_path, entry.size, entry.mtime_ns,
                                job.sha256);
            } catch (...) {
                ++counts.failed;
                write("ERROR " + path_text + ": " + current_failure_text());
            }
            break;
        }
        case Outcome::pending:
            throw BackupError("A file was reported before it was done.");
    }
    processed = base + entry.size;
    post_overall(processed, force_each_file);
    return job.stop_seen_at_end;
}

ScanList BackupRunner::scan_files() {
    // The scan's lines go out when it ends, however it ends.
    struct Flush {
        BackupRunner& runner;
        ~Flush() { runner.flush_lines(); }
    } const flush{*this};
    excluded_by_patterns_ = 0;
    return scan_sources(
        config_.folders, options_.path_syntax, stop_event_,
        [this](std::string line) { write(std::move(line)); },
        [this](WorkerEventPayload payload) { post(std::move(payload)); },
        ExclusionRules(config_.exclusion_patterns, options_.path_syntax), &excluded_by_patterns_);
}

std::string BackupRunner::remote_rel_of(const ScanEntry& entry) {
    auto label = root_labels_.find(entry.root);
    if (label == root_labels_.end()) {
        label = root_labels_.emplace(entry.root, source_label(utf8_to_path(entry.root))).first;
    }
    return remote_rel_for_file(utf8_to_path(entry.root), utf8_to_path(entry.path), label->second,
                               options_.path_syntax);
}

std::string BackupRunner::hash_file(const std::filesystem::path& file) {
    return options_.hasher ? options_.hasher(file, &stop_event_) : file_sha256(file, &stop_event_);
}

void BackupRunner::post_overall(std::int64_t value, bool force) {
    const std::int64_t total = loop_.total_bytes;
    value =
        total > 0 ? std::clamp<std::int64_t>(value, 0, total) : std::max<std::int64_t>(value, 0);
    const auto now = std::chrono::steady_clock::now();
    const bool due = force || !loop_.last_overall || value >= total ||
                     std::chrono::duration<double>(now - *loop_.last_overall).count() >=
                         BACKUP_PROGRESS_EVENT_INTERVAL_SECONDS;
    if (!due) {
        return;
    }
    loop_.last_overall = now;
    post(OverallEvent{value, total, processed_label(value, total)});
}

bool BackupRunner::count_unchanged(UnchangedKind kind) {
    std::int64_t& counter =
        kind == UnchangedKind::metadata ? loop_.unchanged_metadata : loop_.unchanged_hash;
    ++counter;
    return counter == 1 || counter % BACKUP_UNCHANGED_LOG_INTERVAL == 0;
}

void BackupRunner::write_unchanged_line(UnchangedKind kind, const std::string& path) {
    const bool metadata = kind == UnchangedKind::metadata;
    const std::int64_t counter = metadata ? loop_.unchanged_metadata : loop_.unchanged_hash;
    write(std::string(metadata ? "SKIP unchanged" : "SKIP unchanged hash") + ": " +
          std::to_string(counter) + " file(s) so far. Latest: " + path);
}

std::string BackupRunner::sign_in_line(std::string_view reason) const {
    return "[" + now_text() + "] " + std::string(reason) + " " + std::string(STORAGE_NAME) +
           " as " + username_ + "...";
}

void BackupRunner::login_client(StorageClient& client) {
    write(sign_in_line("Signing into"));
    client.login(username_, password_);
}

void BackupRunner::sign_in_again(StorageClient& client,
                                 const std::function<void(std::string)>& write_line) {
    if (stop_event_.is_set()) {
        throw BackupStopped();
    }
    write_line("Storage session expired. Signing in again and retrying current file...");
    write_line(sign_in_line("Refreshing login to"));
    client.login(username_, password_);
}

}  // namespace vexmoor
