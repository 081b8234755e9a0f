// Listing one remote folder for a window's tree: a kept-alive WebDAV client.
#include "restore/remote_lister.h"

#include "core/backup_config.h"
#include "restore/dav_client.h"

namespace vexmoor {

RemoteLister::RemoteLister(StorageAccess access)
    : client_(std::make_unique<DavClient>(std::move(access))) {}

RemoteLister::~RemoteLister() = default;

RemoteListing RemoteLister::list_children(const std::string& remote_path, const StopEvent* stop,
                                          const std::function<void(const std::string&)>& log) {
    return client_->list(remote_path, stop, log);
}

std::string device_remote_root(const std::string& destination_root, const std::string& device_name,
                               const std::string& default_device_name) {
    // The backup's own rule, so that a restore looks where the backup wrote (also when no
    // device name is known at all).
    BackupConfig config;
    config.destination_root = destination_root;
    config.device_name = device_name;
    return config.remote_root(default_device_name);
}

}  // namespace vexmoor
