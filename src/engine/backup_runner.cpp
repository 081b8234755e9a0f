// One backup run: sign in, create the remote root, scan, then skip or upload every file.
#include "engine/backup_runner.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/constants.h"
#include "core/errors.h"
#include "core/remote_path.h"
#include "core/source_paths.h"
#include "core/stop_event.h"
#include "core/text_rules.h"
#include "core/worker_events.h"
#include "engine/backup_manifest.h"
#include "engine/failure_text.h"
#include "engine/file_decision.h"
#include "engine/file_hash.h"
#include "engine/remote_names.h"

namespace vexmoor {

namespace {

std::string processed_label(std::int64_t done, std::int64_t total) {
    return "Processed " + format_bytes(done) + " / " + format_bytes(total);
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
    events_.post(std::move(payload));
}

void BackupRunner::write(std::string line) {
    post(LogEvent{std::move(line)});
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

    StorageClient client(
        config_.storage_url, [this](const std::string& line) { write(line); },
        StorageClientOptions{options_.ca_file, options_.sleeper});
    if (options_.manifest_path.empty()) {
        throw BackupError("No manifest file was given for the backup.");
    }
    BackupManifest manifest(options_.manifest_path);

    login_client(client);

    const std::string remote_root = config_.remote_root(options_.default_device_name);
    try {
        client.ensure_folder_path(remote_root);
    } catch (const StorageAuthError&) {
        refresh_storage_login(client);
        client.ensure_folder_path(remote_root);
    }

    const std::vector<ScanEntry> entries = scan_files();
    std::int64_t total_bytes = 0;
    for (const auto& entry : entries) {
        total_bytes += entry.size;
    }
    loop_.total_bytes = total_bytes;
    std::int64_t processed = 0;

    write("[" + now_text() + "] Found " + std::to_string(entries.size()) + " file(s), " +
          format_bytes(total_bytes) + " total.");
    post(OverallEvent{0, total_bytes, "Processed 0 B / " + format_bytes(total_bytes)});

    for (const auto& entry : entries) {
        if (stop_event_.is_set()) {
            throw BackupStopped();
        }
        const std::string& path_text = entry.path;
        post_overall(processed, false);

        const std::optional<ManifestRow> existing = manifest.get(path_text);
        const ManifestRow* row = existing ? &*existing : nullptr;
        if (decide_file(row, entry.size, entry.mtime_ns, nullptr) ==
            FileDecision::skip_unchanged_metadata) {
            ++counts.skipped;
            note_unchanged_skip(UnchangedKind::metadata, path_text);
            processed += entry.size;
            post_overall(processed, false);
            continue;
        }

        const std::filesystem::path file = utf8_to_path(path_text);
        std::string sha256;
        try {
            sha256 = hash_file(file);
        } catch (const BackupStopped&) {
            throw;  // a stop while hashing ends the run
        } catch (const std::system_error& error) {
            ++counts.skipped;
            write("SKIP unreadable: " + path_text + ": " + failure_text(error));
            processed += entry.size;
            post_overall(processed, true);
            continue;
        } catch (...) {
            // Any other failure (the digest itself) concerns this file alone.
            ++counts.failed;
            write("ERROR " + path_text + ": " + current_failure_text());
            processed += entry.size;
            post_overall(processed, true);
            continue;
        }

        const FileDecision decision = decide_file(row, entry.size, entry.mtime_ns, &sha256);
        if (decision == FileDecision::skip_unchanged_hash) {
            manifest.upsert(path_text, entry.root, existing->remote_path, entry.size,
                            entry.mtime_ns, sha256);
            ++counts.skipped;
            note_unchanged_skip(UnchangedKind::hash, path_text);
            processed += entry.size;
            post_overall(processed, false);
            continue;
        }

        // The remote name is made only for a file that goes up: an unchanged file needs none.
        // A file whose resolved path leaves its source folder (a link leading elsewhere) has no
        // remote name of its own. It fails alone: ending the run here would stop every file
        // sorted after it, on every run, for as long as the link exists.
        std::string remote_rel;
        try {
            remote_rel = remote_rel_of(entry);
        } catch (...) {
            ++counts.failed;
            write("ERROR " + path_text + ": " + current_failure_text());
            processed += entry.size;
            post_overall(processed, true);
            continue;
        }
        std::string remote_path = remote_join(remote_root, remote_rel);
        std::string upload_rel = remote_rel;
        if (decision == FileDecision::upload_versioned) {
            // Changed content goes up under a new name so the earlier copy stays on the storage.
            upload_rel = versioned_remote_rel(remote_rel, entry.mtime_ns);
            remote_path = remote_join(remote_root, upload_rel);
        }

        post(FileEvent{path_text, 0, entry.size});
        const std::int64_t base = processed;
        try {
            const auto progress = [&](std::int64_t sent, std::int64_t total) {
                post(FileEvent{path_text, sent, total});
                post_overall(base + sent, false);
            };
            const UploadResult result = upload_file_with_auth_retry(client, remote_root, upload_rel,
                                                                    file, &stop_event_, progress);
            if (result.status == "skipped") {
                ++counts.skipped;
                write("SKIP remote exists: " + remote_path);
            } else {
                ++counts.uploaded;
                write("UPLOADED: " + path_text + " -> " + remote_path);
            }
            manifest.upsert(path_text, entry.root, remote_path, entry.size, entry.mtime_ns, sha256);
        } catch (...) {
            ++counts.failed;
            write("ERROR " + path_text + ": " + current_failure_text());
        }
        processed = base + entry.size;
        post_overall(processed, true);
    }

    if (loop_.unchanged_metadata > 0) {
        write("SKIP unchanged summary: " + std::to_string(loop_.unchanged_metadata) + " file(s).");
    }
    if (loop_.unchanged_hash > 0) {
        write("SKIP unchanged hash summary: " + std::to_string(loop_.unchanged_hash) + " file(s).");
    }
    return counts;
}

std::vector<ScanEntry> BackupRunner::scan_files() {
    return scan_sources(
        config_.folders, options_.path_syntax, stop_event_,
        [this](std::string line) { write(std::move(line)); },
        [this](WorkerEventPayload payload) { post(std::move(payload)); });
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

void BackupRunner::note_unchanged_skip(UnchangedKind kind, const std::string& path) {
    std::int64_t& counter =
        kind == UnchangedKind::metadata ? loop_.unchanged_metadata : loop_.unchanged_hash;
    ++counter;
    if (counter == 1 || counter % BACKUP_UNCHANGED_LOG_INTERVAL == 0) {
        const char* label =
            kind == UnchangedKind::metadata ? "SKIP unchanged" : "SKIP unchanged hash";
        write(std::string(label) + ": " + std::to_string(counter) +
              " file(s) so far. Latest: " + path);
    }
}

void BackupRunner::login_client(StorageClient& client, std::string_view reason) {
    write("[" + now_text() + "] " + std::string(reason) + " " + std::string(STORAGE_NAME) + " as " +
          username_ + "...");
    client.login(username_, password_);
}

void BackupRunner::refresh_storage_login(StorageClient& client) {
    if (stop_event_.is_set()) {
        throw BackupStopped();
    }
    write("Storage session expired. Signing in again and retrying current file...");
    login_client(client, "Refreshing login to");
}

UploadResult BackupRunner::upload_file_with_auth_retry(StorageClient& client,
                                                       const std::string& target_path,
                                                       const std::string& upload_rel,
                                                       const std::filesystem::path& file_path,
                                                       const StopEvent* stop_event,
                                                       const ProgressCallback& progress) {
    try {
        return client.upload_file(target_path, upload_rel, file_path, stop_event, progress);
    } catch (const StorageAuthError&) {
        // One new sign-in per file; the second attempt starts the file from its first chunk.
        refresh_storage_login(client);
        return client.upload_file(target_path, upload_rel, file_path, stop_event, progress);
    }
}

}  // namespace vexmoor
