// Several files in flight: worker threads that hash and upload files, each over its own client.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/backup_manifest.h"
#include "engine/scan_list.h"
#include "engine/storage_client.h"

namespace vexmoor {

class StopEvent;

// One file that needs more than the metadata check: hashed, then skipped or uploaded by a
// worker. The runner fills the first part before handing it over and reads the rest once
// `done` (under the workers' lock).
struct FileJob {
    enum class Outcome {
        pending,
        unreadable,             // the file could not be read for its hash: `error`
        unchanged_hash,         // same content under a new time
        uploaded,               // UPLOADED
        remote_exists,          // the service already had it
        failed,                 // ERROR with `error`
        stopped_while_hashing,  // a stop seen while hashing ends the run
    };

    // Set by the runner.
    ScanEntry entry;
    std::filesystem::path file;
    std::optional<ManifestRow> row;
    std::string plain_rel;      // upload name of a new file
    std::string versioned_rel;  // upload name of a changed file (only with a row)
    std::string rel_error;      // set when the file has no remote name of its own

    // Set by the worker.
    Outcome outcome = Outcome::pending;
    std::string sha256;
    std::string upload_rel;  // the name it went up under
    std::string error;
    std::vector<std::string> lines;  // lines written while on this file (RETRY, sign-in)
    bool done = false;
    bool stop_seen_at_end = false;  // the stop flag as the worker left the file
    std::atomic<bool> uploading{false};
    std::atomic<std::int64_t> sent{0};
};

// How a worker hashes a file and signs in again; the runner's own rules.
struct FileWorkRules {
    std::function<std::string(const std::filesystem::path&)> hash;
    // Writes the new sign-in's lines through `write` and signs `client` in again; raises
    // BackupStopped when the stop flag is set, or the sign-in's failure.
    std::function<void(StorageClient&, const std::function<void(std::string)>& write)>
        sign_in_again;
    std::function<std::unique_ptr<StorageClient>(LogCallback log)> make_client;
    std::string remote_root;
};

// A fixed number of workers started on demand, taking jobs in the order given. Jobs finish in
// any order; the runner reports them in its own.
class FileWorkers {
  public:
    FileWorkers(std::size_t count, const StopEvent& stop, FileWorkRules rules);
    // Waits for the jobs under way to end (a stop makes them end soon) and drops the others.
    ~FileWorkers();
    FileWorkers(const FileWorkers&) = delete;
    FileWorkers& operator=(const FileWorkers&) = delete;

    void submit(std::shared_ptr<FileJob> job);

    // Waits until the job is done or `timeout` passed, and hands the lines written for it since
    // `*lines_seen` to `forward`. True when the job is done (all its lines forwarded).
    bool wait(FileJob& job, std::size_t* lines_seen, std::chrono::milliseconds timeout,
              const std::function<void(const std::string&)>& forward);

  private:
    void work();
    void process(FileJob& job, StorageClient& client);
    UploadResult upload_with_sign_in(FileJob& job, StorageClient& client);
    void add_line(FileJob& job, std::string line);

    std::size_t count_;
    const StopEvent& stop_;
    FileWorkRules rules_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable job_changed_;
    std::deque<std::shared_ptr<FileJob>> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    // One new sign-in for every refusal of the current one: a worker refused on a sign-in that
    // another has already renewed just sends its file again.
    std::mutex sign_in_mutex_;
    std::uint64_t sign_in_generation_ = 0;
};

}  // namespace vexmoor
