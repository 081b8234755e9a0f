// One file of a restore: fetched into a part file beside its target, checked, renamed.
#include "restore/restore_file.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "core/ascii_text.h"
#include "core/errors.h"
#include "core/failure_text.h"
#include "core/stop_event.h"
#include "engine/file_hash.h"
#include "platform/file_system.h"
#include "restore/dav_client.h"
#include "restore/restore_paths.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// SHA-256 fed piece by piece, reset when a transfer starts over.
class Sha256 {
  public:
    Sha256() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
        if (!context_) {
            throw BackupError("out of memory for SHA-256");
        }
        reset();
    }
    // Starting a digest on a used context drops what it held, so this serves both the constructor
    // and a restarted transfer.
    void reset() {
        if (EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
            throw BackupError("SHA-256 could not start");
        }
    }
    void add(std::string_view bytes) {
        if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) {
            throw BackupError("SHA-256 failed");
        }
    }
    // Ends the digest, so call it once per transfer; the context takes bytes again only after
    // reset().
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) {
            throw BackupError("SHA-256 failed");
        }
        return hex_encode(digest, length);
    }

  private:
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

// The part file as the fetch's target, hashing as it goes. A part file left by an earlier run
// is read once for its hash, then continued. A write or flush that fails (a full disk) is noted
// in `write_failed`, so that the caller can give the space back.
class PartFile : public FetchTarget {
  public:
    PartFile(const fs::path& path, bool hashing, bool& write_failed)
        : writer_(path, true), hashing_(hashing), write_failed_(write_failed) {
        // writer_ is declared first and so is already open here. The bytes already in the part
        // must go through the hash before new ones, or the result would cover only the rest of the
        // file.
        if (hashing_ && writer_.size() > 0) {
            FileReader reader(path);
            std::unique_ptr<char[]> buffer =
                std::make_unique_for_overwrite<char[]>(HASH_BLOCK_BYTES);
            for (std::size_t got; (got = reader.read(buffer.get(), HASH_BLOCK_BYTES)) > 0;) {
                sha_.add(std::string_view(buffer.get(), got));
            }
        }
    }
    [[nodiscard]] std::int64_t size() const override { return writer_.size(); }
    void write(std::string_view bytes) override {
        // Written before it is hashed, so a failed write never enters the hash.
        noting_failure([&] { writer_.write(bytes.data(), bytes.size()); });
        if (hashing_) {
            sha_.add(bytes);
        }
    }
    void restart() override {
        // File and hash start over together; otherwise the hash would still contain the dropped
        // bytes.
        writer_.truncate();
        sha_.reset();
    }
    // The sync may be the first step to report a full disk, so it is noted like a write.
    void close() {
        noting_failure([&] { writer_.sync_and_close(); });
    }
    std::string hex() { return sha_.hex(); }

  private:
    template <typename Step>
    void noting_failure(Step step) {
        // Rethrows the same exception; the flag lets restore_file tell a local write failure from
        // a failed transfer.
        try {
            step();
        } catch (...) {
            write_failed_ = true;
            throw;
        }
    }

    FileWriter writer_;
    bool hashing_;
    // Belongs to the caller, because it is read after an exception has already destroyed this
    // object.
    bool& write_failed_;
    Sha256 sha_;
};

// Only hashes; for verifying and for comparing with a local file.
class HashOnly : public FetchTarget {
  public:
    [[nodiscard]] std::int64_t size() const override { return size_; }
    void write(std::string_view bytes) override {
        sha_.add(bytes);
        size_ += static_cast<std::int64_t>(bytes.size());
    }
    void restart() override {
        sha_.reset();
        size_ = 0;
    }
    std::string hex() { return sha_.hex(); }

  private:
    Sha256 sha_;
    std::int64_t size_ = 0;
};

bool same_file_content(const fs::path& a, const fs::path& b) {
    FileReader first(a);
    FileReader second(b);
    std::unique_ptr<char[]> one = std::make_unique_for_overwrite<char[]>(HASH_BLOCK_BYTES);
    std::unique_ptr<char[]> two = std::make_unique_for_overwrite<char[]>(HASH_BLOCK_BYTES);
    for (;;) {
        const std::size_t got_one = first.read(one.get(), HASH_BLOCK_BYTES);
        const std::size_t got_two = second.read(two.get(), HASH_BLOCK_BYTES);
        // Counts are compared first, so memcmp stays within what both reads filled. Two reads of 0
        // mean both files ended without a difference.
        if (got_one != got_two || std::memcmp(one.get(), two.get(), got_one) != 0) {
            return false;
        }
        if (got_one == 0) {
            return true;
        }
    }
}

std::string text_of(const fs::path& path) {
    return path_to_utf8(path);
}

fs::path part_of(const PlannedFile& file) {
    // Path, ETag and size together identify the upload a part belongs to, so the part of an older
    // upload isn't continued with newer bytes. sweep_part_files computes the same path again to
    // know which parts to keep.
    const std::string identity =
        file.remote_path + "\n" + file.entry.etag + "\n" + std::to_string(file.entry.size);
    return file.target.parent_path() /
           utf8_to_path(part_file_name(path_to_utf8(file.target.filename()), identity));
}

}  // namespace

// Failures come back as a result, so the caller can go on with the next file. Only a stop and a
// refused account are thrown on.
FileResult restore_file(const PlannedFile& file, DavClient& client, const StopEvent& stop,
                        const FileRestoreRules& rules) {
    const fs::path& target = file.target;
    const std::string error_prefix = "ERROR " + file.remote_path + ": ";
    const fs::path part = part_of(file);
    // A part file that got nothing is no use to a later run.
    const auto drop_empty_part = [&part] {
        // The error_code overloads keep a failed check from replacing the exception being handled.
        std::error_code ignored;
        if (fs::exists(part, ignored) && fs::file_size(part, ignored) == 0) {
            remove_file(part);
        }
    };
    // Declared outside the try so that the last handler can read it.
    bool write_failed = false;
    try {
        // Read once, before the fetch; the choices further down between comparing, replacing and
        // placing beside rest on this state.
        const std::optional<FileFacts> existing = file_facts(target);
        if (existing && !existing->regular) {
            return {
                FileOutcome::failed,
                error_prefix + "a folder or other non-file is in the way at " + text_of(target)};
        }
        // A local file of the same length and the manifest's hash is passed over unread from
        // the storage.
        if (existing && existing->size == file.entry.size && !file.expected_sha256.empty() &&
            file_sha256(target, &stop) == file.expected_sha256) {
            return {FileOutcome::skipped_identical, "SKIP identical: " + text_of(target)};
        }

        // Needed before PartFile opens its file there; a skipped file gets this far only without a
        // known hash.
        create_folders(target.parent_path());
        PartFile sink(part, !file.expected_sha256.empty(), write_failed);
        try {
            client.fetch(file.remote_path, file.entry.size, file.entry.etag, sink, &stop, rules.log,
                         [&](std::int64_t received) {
                             if (rules.progress) {
                                 rules.progress(received, file.entry.size);
                             }
                         });
        } catch (const LengthMismatchError&) {
            // Closed before removal, since Windows normally won't delete an open file. With the
            // wrong length the part is no base for a later run; the rethrow ends in the last
            // handler as a failed result.
            sink.close();
            remove_file(part);
            throw;
        }
        // Synced and closed before the checks and the rename, so the final name never stands for
        // data still being written.
        sink.close();
        if (!file.expected_sha256.empty() && sink.hex() != file.expected_sha256) {
            remove_file(part);
            return {FileOutcome::failed,
                    error_prefix + "the content does not match the SHA-256 the backup recorded"};
        }
        // Without a recorded hash, equality shows only after the download, by comparing the bytes.
        if (existing && file.expected_sha256.empty() && existing->size == file.entry.size &&
            same_file_content(part, target)) {
            remove_file(part);
            return {FileOutcome::skipped_identical, "SKIP identical: " + text_of(target)};
        }
        // Set on the closed part before the rename, so the file appears under its final name with
        // its time already right. Seconds are scaled to nanoseconds.
        if (file.mtime_ns) {
            const auto now_ns = static_cast<std::int64_t>(std::time(nullptr)) * 1000000000;
            write_file_times(part, FileTimes{now_ns, *file.mtime_ns});
        }
        fs::path placed = target;
        try {
            // Without the overwrite rule an existing file stays untouched, and the restored one
            // gets a name derived from the run's start; the result line reports where it went.
            if (existing && !rules.overwrite) {
                placed =
                    target.parent_path() /
                    utf8_to_path(beside_name(path_to_utf8(target.filename()), rules.run_started));
                rename_file(part, placed, false);
            } else {
                rename_file(part, target, existing.has_value());
            }
        } catch (...) {
            remove_file(part);
            throw;
        }
        return {FileOutcome::restored, "RESTORED: " + file.remote_path + " -> " + text_of(placed)};
    } catch (const BackupStopped&) {
        // A part that holds bytes stays, so the next run can continue it.
        drop_empty_part();
        throw;
    } catch (const StorageAuthError&) {
        drop_empty_part();
        throw;
    } catch (...) {
        if (write_failed) {
            // Most likely a full disk: what was written cannot be kept, and keeping it would
            // take the space the other files need.
            remove_file(part);
        } else {
            drop_empty_part();
        }
        // Called inside the handler, while the exception is still the current one.
        return {FileOutcome::failed, error_prefix + current_failure_text()};
    }
}

void sweep_part_files(const std::vector<PlannedFile>& files,
                      const std::vector<FileResult>& results) {
    // folder -> owner name (as part names keep it) -> the part files to keep there
    std::map<fs::path, std::map<std::string, std::set<fs::path>>> folders;
    // Files past the end of `results` were not reached. They get no owner entry from here, so the
    // loop below doesn't touch their parts on their account.
    for (std::size_t i = 0; i < files.size() && i < results.size(); ++i) {
        // Creates the owner's set even when nothing is added; that empty set is what lets all
        // parts of a finished file be removed.
        auto& kept = folders[files[i].target.parent_path()]
                            [part_file_owner_of(path_to_utf8(files[i].target.filename()))];
        // A file not whole now (failed, stopped, not reached) keeps its part for the next run.
        if (results[i].outcome == FileOutcome::failed) {
            kept.insert(part_of(files[i]));
        }
    }
    for (const auto& [folder, owners] : folders) {
        std::error_code error;
        for (const FolderEntry& entry : list_folder(folder, error)) {
            const auto owner = part_file_owner(path_to_utf8(entry.path.filename()));
            if (entry.folder || !owner) {
                continue;
            }
            const auto planned = owners.find(*owner);
            // Removes only parts whose owner is in this plan and which aren't kept; those of other
            // files in the folder stay.
            if (planned != owners.end() && !planned->second.contains(entry.path)) {
                remove_file(entry.path);
            }
        }
    }
}

VerifyResult verify_file(const KnownRemoteFile& row, DavClient& client, const StopEvent& stop,
                         const FileRestoreRules& rules) {
    try {
        // Nothing touches the disk: the content only runs through the hash.
        HashOnly sink;
        client.fetch(row.remote_path, row.size, "", sink, &stop, rules.log,
                     [&](std::int64_t received) {
                         if (rules.progress) {
                             rules.progress(received, row.size);
                         }
                     });
        if (sink.hex() != row.sha256) {
            return {VerifyOutcome::mismatched, "MISMATCH: " + row.remote_path};
        }
        return {VerifyOutcome::verified, "VERIFIED: " + row.remote_path};
    } catch (const BackupStopped&) {
        // These two need handlers of their own; the last one would turn them into a failed result
        // and the run would go on.
        throw;
    } catch (const StorageAuthError&) {
        throw;
    } catch (const LengthMismatchError&) {
        // Content of another length can't have the recorded hash, so it counts as a mismatch and
        // not as an error.
        return {VerifyOutcome::mismatched, "MISMATCH: " + row.remote_path};
    } catch (const RemoteNotFoundError&) {
        return {VerifyOutcome::missing, "MISSING: " + row.remote_path};
    } catch (...) {
        return {VerifyOutcome::failed, "ERROR " + row.remote_path + ": " + current_failure_text()};
    }
}

}  // namespace vexmoor
