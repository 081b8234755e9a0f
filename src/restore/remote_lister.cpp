// Listing one remote folder for a window's tree: a kept-alive WebDAV client.
#include "restore/remote_lister.h"

#include "core/remote_path.h"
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
    return remote_join(destination_root, device_name.empty() ? default_device_name : device_name);
}

}  // namespace vexmoor
