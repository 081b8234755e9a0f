// One backup run on a worker thread: sign in, remote root, scan, upload or skip each file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup_config.h"
#include "core/worker_events.h"
#include "engine/backup_manifest.h"
#include "engine/scan_list.h"
#include "engine/storage_client.h"
#include "platform/file_system.h"
#include "platform/path_syntax.h"

namespace vexmoor {

class StopEvent;
class FileWorkers;
class HttpSharedState;
class UploadBudget;
struct FileJob;

inline constexpr std::int64_t BACKUP_UNCHANGED_LOG_INTERVAL = 250;
inline constexpr double BACKUP_PROGRESS_EVENT_INTERVAL_SECONDS = 0.2;
inline constexpr std::size_t DEFAULT_FILES_IN_FLIGHT = 8;

// The SHA-256 of a file as file_sha256 gives it (a test may put a failing one in its place).
using FileHasher =
    std::function<std::string(const std::filesystem::path& file, const StopEvent* stop_event)>;

// What the caller hands the run beyond the record. The engine reads nothing of the application's
// own (its data folder, build settings, host name): the caller decides and passes it here.
struct BackupRunnerOptions {
    std::filesystem::path manifest_path;  // required: a run without one fails at once
    std::string ca_file;                  // empty: the system trust store
    // How source items are read ("~\\" and drive letters on Windows).
    PathSyntax path_syntax = file_system_path_syntax();
    // The device folder when the record names none (default_device_name() in the application).
    std::string default_device_name;
    RetrySleeper sleeper;
    FileHasher hasher;  // empty: file_sha256 (called on several threads at once)
    // Files hashed and uploaded at the same time, each over its own connection; 1: one file
    // after the other. What the run reports is the same either way.
    std::size_t files_in_flight = DEFAULT_FILES_IN_FLIGHT;
    // The upload speed limit shared by all files in flight (its rate may change during the
    // run); empty: none.
    std::shared_ptr<UploadBudget> upload_budget;
};

class BackupRunner {
  public:
    BackupRunner(BackupConfig config, std::string username, std::string password,
                 WorkerEventChannel& events, StopEvent& stop_event,
                 BackupRunnerOptions options = {});

    // Never raises: every outcome becomes an event, the last one "done" or "error".
    void run();

    // The scan of the run's sources alone (its lines and progress go out as events).
    ScanList scan_files();

  private:
    // The file loop's progress and unchanged-file counters, reset by every run.
    struct LoopState {
        std::int64_t total_bytes = 0;
        std::int64_t unchanged_metadata = 0;
        std::int64_t unchanged_hash = 0;
        std::optional<std::chrono::steady_clock::time_point> last_overall;
    };
    enum class UnchangedKind { metadata, hash };
    // A scanned file as the manifest judges it by size and time: unchanged, or with the row
    // its content is checked against (none for a file never backed up).
    struct Classified {
        std::size_t position = 0;  // in the scan list
        bool unchanged = false;
        std::optional<ScanEntry> entry;  // once made (an unchanged file may need none)
        std::optional<ManifestRow> row;
    };
    // One file between being classified and being reported: no job for an unchanged file,
    // else the job a worker carries out (which holds the entry).
    struct Slot {
        std::size_t position = 0;
        std::shared_ptr<FileJob> job;
        std::int64_t cost = 0;
    };

    void write(std::string line);
    void post(WorkerEventPayload payload);
    void flush_lines();
    DoneEvent run_steps();
    void post_overall(std::int64_t value, bool force);
    // Counts an unchanged file; true when its line is due (the first, then every so many).
    bool count_unchanged(UnchangedKind kind);
    void write_unchanged_line(UnchangedKind kind, const std::string& path);
    std::string remote_rel_of(const ScanEntry& entry);
    std::string hash_file(const std::filesystem::path& file);
    [[nodiscard]] std::string sign_in_line(std::string_view reason) const;
    void login_client(StorageClient& client);
    // The one way a refused session is renewed, for the run's client and every worker's:
    // raises BackupStopped when the stop flag is set, else writes why and signs in again.
    void sign_in_again(StorageClient& client, const std::function<void(std::string)>& write_line);
    std::unique_ptr<FileWorkers> make_workers(const std::string& remote_root, std::size_t count);
    std::shared_ptr<FileJob> prepare_job(Classified classified, const ScanList& files);
    // Reports one file in scan order; true when the stop flag was set as it ended.
    bool finish_file(const Slot& slot, const ScanList& files, FileWorkers* workers,
                     BackupManifest& manifest, DoneEvent& counts, std::int64_t& processed,
                     bool force_each_file, bool last_file);

    BackupConfig config_;
    std::string username_;
    std::string password_;
    WorkerEventChannel& events_;
    StopEvent& stop_event_;
    BackupRunnerOptions options_;
    LoopState loop_;
    // source_label of each root met in this run; a run has a handful of roots and many files.
    std::map<std::string, std::string> root_labels_;
    std::string remote_root_;
    std::shared_ptr<HttpSharedState> shared_http_;
    std::int64_t excluded_by_patterns_ = 0;  // files the user's patterns left out of the scan
    std::optional<std::chrono::steady_clock::time_point> last_file_event_;
    // Lines written on the run's thread and not yet posted: they go out together, before any
    // other event, and at least as often as the oldest file in flight is looked at.
    std::vector<std::string> pending_lines_;
};

}  // namespace vexmoor
