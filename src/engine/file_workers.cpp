// Worker threads of a run: hash a file, decide with its digest, upload it over their own client.
#include "engine/file_workers.h"

#include <system_error>
#include <utility>

#include "core/errors.h"
#include "core/failure_text.h"
#include "core/stop_event.h"
#include "engine/file_decision.h"

namespace vexmoor {

// No thread starts here, and a count of 0 becomes 1 so that a submitted job can always get a
// worker. `stop` is kept by reference and must outlive this object.
FileWorkers::FileWorkers(std::size_t count, const StopEvent& stop, FileWorkRules rules)
    : count_(count == 0 ? 1 : count), stop_(stop), rules_(std::move(rules)) {}

FileWorkers::~FileWorkers() {
    {
        // The lock has to be released before the joins: a worker still on a file needs it to mark
        // its job done and to see `closing_`. Jobs dropped from the queue never become done.
        std::lock_guard lock(mutex_);
        closing_ = true;
        queue_.clear();
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void FileWorkers::submit(std::shared_ptr<FileJob> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        // A worker is started only when none is free, so a run with few files to send opens
        // few connections.
        if (idle_ < queue_.size() && threads_.size() < count_) {
            // With one idle worker, a first job gives 1 < 1 and starts nothing; a second one
            // queued before that worker wakes gives 1 < 2 and starts a thread. Once `count_`
            // threads exist, jobs wait in the queue.
            threads_.emplace_back([this] { work(); });
        }
    }
    work_ready_.notify_one();
}

bool FileWorkers::wait(FileJob& job, std::size_t* lines_seen, std::chrono::milliseconds timeout,
                       const std::function<void(const std::string&)>& forward) {
    std::vector<std::string> fresh;
    bool done = false;
    {
        std::unique_lock lock(mutex_);
        // All jobs share this condition variable, so the predicate sorts out wake-ups meant for
        // another job.
        job_changed_.wait_for(lock, timeout,
                              [&] { return job.done || job.lines.size() > *lines_seen; });
        // Copied under the lock because add_line may reallocate the vector. With `*lines_seen` 2
        // and three lines, only the third is taken and the count becomes 3.
        fresh.assign(job.lines.begin() + static_cast<std::ptrdiff_t>(*lines_seen), job.lines.end());
        *lines_seen = job.lines.size();
        done = job.done;
    }
    for (const auto& line : fresh) {
        forward(line);
    }
    return done;
}

void FileWorkers::add_line(FileJob& job, std::string line) {
    {
        std::lock_guard lock(mutex_);
        job.lines.push_back(std::move(line));
    }
    job_changed_.notify_all();
}

void FileWorkers::work() {
    // The client's log callback holds a reference to this pointer, so it is declared first and
    // outlives the client. Lines logged between files find it null and are dropped.
    FileJob* current = nullptr;
    std::unique_ptr<StorageClient> client;
    try {
        client = rules_.make_client([this, &current](const std::string& line) {
            if (current != nullptr) {
                add_line(*current, line);
            }
        });
    } catch (...) {
        // Without a client every file of this worker fails with the reason.
    }
    const std::string client_failure = client ? std::string() : current_failure_text();
    for (;;) {
        std::shared_ptr<FileJob> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            work_ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            --idle_;
            if (closing_) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        current = job.get();
        if (client) {
            process(*job, *client);
        } else {
            job->outcome = FileJob::Outcome::failed;
            job->error = client_failure;
        }
        current = nullptr;
        job->stop_seen_at_end = stop_.is_set();
        {
            // Setting `done` under the lock publishes the outcome fields written without it:
            // whoever sees `done` under the same lock sees them complete.
            std::lock_guard lock(mutex_);
            job->done = true;
        }
        job_changed_.notify_all();
    }
}

void FileWorkers::process(FileJob& job, StorageClient& client) {
    using Outcome = FileJob::Outcome;
    try {
        job.sha256 = rules_.hash(job.file);
    } catch (const BackupStopped&) {
        job.outcome = Outcome::stopped_while_hashing;
        return;
    } catch (const std::system_error& error) {
        job.outcome = Outcome::unreadable;
        job.error = failure_text(error);
        return;
    } catch (...) {
        // Any other failure (the digest itself) concerns this file alone.
        job.outcome = Outcome::failed;
        job.error = current_failure_text();
        return;
    }

    const ManifestRow* row = job.row ? &*job.row : nullptr;
    const FileDecision decision = decide_file(row, job.entry.size, job.entry.mtime_ns, &job.sha256);
    if (decision == FileDecision::skip_unchanged_hash) {
        job.outcome = Outcome::unchanged_hash;
        return;
    }
    // Checked only after the digest comparison, so an unchanged file without a remote name still
    // counts as unchanged.
    if (!job.rel_error.empty()) {
        job.outcome = Outcome::failed;
        job.error = job.rel_error;
        return;
    }
    job.upload_rel = decision == FileDecision::upload_versioned ? job.versioned_rel : job.plain_rel;
    // Stored after `upload_rel`, so a thread that loads true may read that name.
    job.uploading.store(true);
    try {
        const UploadResult result = upload_with_sign_in(job, client);
        job.outcome =
            result.status == UploadStatus::skipped ? Outcome::remote_exists : Outcome::uploaded;
    } catch (...) {
        // A stop during the upload ends here as a failure too; `stop_seen_at_end` carries the stop
        // itself.
        job.outcome = Outcome::failed;
        job.error = current_failure_text();
    }
}

UploadResult FileWorkers::upload_with_sign_in(FileJob& job, StorageClient& client) {
    const auto progress = [&job](std::int64_t sent, std::int64_t /*total*/) {
        job.sent.store(sent);
    };
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(sign_in_mutex_);
        // Read before the upload, so that a refusal can be matched to the sign-in it was sent
        // under.
        generation = sign_in_generation_;
    }
    try {
        return client.upload_file(rules_.remote_root, job.upload_rel, job.file, &stop_, progress);
    } catch (const StorageAuthError&) {
        // One new sign-in per refused sign-in, not one per connection; the second attempt
        // starts the file from its first chunk.
        {
            std::lock_guard lock(sign_in_mutex_);
            // Waiting for the lock can last as long as another worker's sign-in, so the flag is
            // looked at afterwards.
            if (stop_.is_set()) {
                throw BackupStopped();
            }
            // Two workers refused at generation 4: the first signs in and makes it 5, the second
            // finds 5 and goes straight to its second attempt. If the sign-in throws, the number
            // stays 4 and the next refused worker tries.
            if (sign_in_generation_ == generation) {
                rules_.sign_in_again(
                    client, [this, &job](std::string line) { add_line(job, std::move(line)); });
                ++sign_in_generation_;
            }
        }
        // A second refusal is not caught here; it reaches process, which fails this file alone.
        return client.upload_file(rules_.remote_root, job.upload_rel, job.file, &stop_, progress);
    }
}

}  // namespace vexmoor
