// The restore dialog's backend on the restore library: listings through RemoteLister (one kept
// connection per worker at a time), grouped into files with versions by the manifest's rule,
// and the run through RestoreRun.
#include <mutex>
#include <vector>

#include "app/restore_backend.h"
#include "core/errors.h"
#include "core/source_paths.h"
#include "core/failure_text.h"
#include "platform/file_system.h"
#include "restore/manifest_index.h"
#include "restore/remote_lister.h"
#include "restore/restore_run.h"

namespace vexmoor {
namespace {

std::string joined(const std::string& root, const std::string& below) {
    // The names come from the server's listing as they are; the run checks every one of them
    // before a local path is made of it, and a listing only reads.
    return below.empty() ? root : root + "/" + below;
}

class StorageRestoreBackend : public RestoreBackend {
  public:
    explicit StorageRestoreBackend(RestoreAccount account)
        : account_(std::move(account)),
          device_root_(device_remote_root(account_.config.destination_root,
                                          account_.config.device_name, default_device_name())) {}

    FolderListing list_folder(const std::string& remote_path, const StopEvent& stop) override {
        FolderListing result;
        // A refused sign-in is tried once more on a new connection, as the backup signs in
        // again once; a second refusal is the answer.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                std::unique_ptr<RemoteLister> lister = take_lister(attempt > 0);
                const RemoteListing listing =
                    lister->list_children(joined(device_root_, remote_path), &stop);
                result.grouped =
                    group_versions(listing.entries, manifest().own_file_rule(listing.remote_path));
                give_back(std::move(lister));
                result.error.clear();
                return result;
            } catch (const StorageAuthError& error) {
                result.error = failure_text(error);
            } catch (const std::exception& error) {
                result.error = failure_text(error);
                return result;
            } catch (...) {
                result.error = current_failure_text();
                return result;
            }
        }
        return result;
    }

    void run(const RestoreChoice& choice, RestoreEventChannel& events,
             const StopEvent& stop) override {
        RestoreRequest request;
        request.storage = access();
        request.device_root = device_root_;
        request.selections = choice.selections;
        request.as_of = choice.as_of;
        if (choice.target_folder) {
            request.target = RestoreTargetKind::folder;
            request.target_folder = *choice.target_folder;
        } else {
            request.target = RestoreTargetKind::original;
        }
        request.source_items = account_.config.folders;
        request.overwrite = choice.overwrite;
        request.manifest_path = account_.manifest_path;
        request.path_syntax = file_system_path_syntax();
        try {
            RestoreRun(std::move(request), events, stop).run();
        } catch (...) {
            // run() never raises; making the run may (an unusable address).
            events.post(ErrorEvent{current_failure_text()});
        }
    }

  private:
    StorageAccess access() const {
        StorageAccess access;
        access.storage_url = account_.storage_url;
        access.username = account_.username;
        access.password = account_.password;
        access.ca_file = account_.ca_file;
        return access;
    }

    std::unique_ptr<RemoteLister> take_lister(bool fresh) {
        {
            const std::lock_guard lock(mutex_);
            if (fresh) {
                idle_listers_.clear();
            } else if (!idle_listers_.empty()) {
                std::unique_ptr<RemoteLister> lister = std::move(idle_listers_.back());
                idle_listers_.pop_back();
                return lister;
            }
        }
        return std::make_unique<RemoteLister>(access());
    }

    void give_back(std::unique_ptr<RemoteLister> lister) {
        const std::lock_guard lock(mutex_);
        idle_listers_.push_back(std::move(lister));
    }

    // Read once, on the first listing's worker; an unreadable manifest groups without it.
    const ManifestIndex& manifest() {
        std::call_once(manifest_once_, [this] {
            try {
                manifest_ = ManifestIndex::load(account_.manifest_path);
            } catch (...) {
                manifest_ = ManifestIndex();
            }
        });
        return manifest_;
    }

    const RestoreAccount account_;
    const std::string device_root_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<RemoteLister>> idle_listers_;
    std::once_flag manifest_once_;
    ManifestIndex manifest_;
};

}  // namespace

std::shared_ptr<RestoreBackend> make_storage_restore_backend(const RestoreAccount& account) {
    return std::make_shared<StorageRestoreBackend>(account);
}

}  // namespace vexmoor
