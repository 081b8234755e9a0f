// The restore dialog's inbox: its workers post listings and run events, the window's thread
// takes them in batches. Shared-owned, so a worker may outlive the dialog.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "app/restore_backend.h"

namespace vexmoor {

struct FolderListed {
    std::string remote_path;
    FolderListing listing;
    std::uint64_t generation = 0;  // which tree asked; answers for an older tree are dropped
};

using RestoreInboxItem = std::variant<RestoreEventPayload, FolderListed>;

class RestoreInbox {
  public:
    void post(RestoreInboxItem item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

    std::vector<RestoreInboxItem> take_up_to(std::size_t limit) {
        std::lock_guard lock(mutex_);
        std::vector<RestoreInboxItem> taken;
        while (!items_.empty() && taken.size() < limit) {
            taken.push_back(std::move(items_.front()));
            items_.pop_front();
        }
        return taken;
    }

  private:
    std::mutex mutex_;
    std::deque<RestoreInboxItem> items_;
};

}  // namespace vexmoor
