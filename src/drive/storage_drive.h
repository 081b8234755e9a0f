// The storage's WebDAV folder as a Windows drive: the operations that ask or change the system.
// Every one may wait on the system or the network, so the window calls them off its thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/network_drive_cache.h"
#include "drive/drive_rules.h"

namespace vexmoor {

// A mapping could not be made; the text is for the user.
class DriveMappingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct StorageDriveContext {
    std::string storage_url;  // base URL; the mount URL is its "/dav/"
    std::string ca_file;      // trusted for the probe besides the system store
    std::shared_ptr<NetworkDriveCache> cache;
    std::function<double()> monotonic_seconds;
    std::function<void(std::chrono::milliseconds)> sleep;
    // USERPROFILE, or the folder the system names for the user when it is unset.
    std::function<std::string()> profile_folder;
    std::function<std::string()> working_folder;
    // OPTIONS probe limits.
    std::chrono::seconds probe_connect{5};
    std::chrono::seconds probe_read{15};
    double mapping_timeout_seconds = DRIVE_MAPPING_TIMEOUT_SECONDS;
};

// Fills what the caller left empty with the real clock, sleep, environment and folders.
StorageDriveContext with_system_defaults(StorageDriveContext context);

class StorageDrive {
  public:
    explicit StorageDrive(StorageDriveContext context);

    [[nodiscard]] std::string webdav_mount_url() const;

    SubstTable get_subst_mappings();
    void remove_subst_mapping(const std::string& letter);
    void cleanup_legacy_subst_mappings();

    // The network drive inventory through the shared five-second cache.
    NetworkDriveInventory network_drive_mappings();
    // Forgets the cached inventory: after every mapping change it is out of date.
    void forget_network_drive_mappings();

    void remove_network_mapping(const std::string& letter);
    std::vector<std::string> existing_webdav_mapping_letters(const std::string& mount_url);
    // The lowest letter that maps the storage; empty off Windows and when none does.
    std::string current_webdav_drive_letter();
    void cleanup_existing_webdav_mappings(const std::string& mount_url);

    void apply_drive_label(const std::string& letter, const std::string& mount_url);
    std::vector<std::string> available_drive_letters();

    WebDavSupport storage_supports_webdav(const std::string& mount_url);
    // Raises DriveMappingError with the system's text.
    void create_webdav_mapping(const std::string& letter, const std::string& mount_url,
                               const std::string& username, const std::string& password);
    bool verify_webdav_mapping(const std::string& letter, const std::string& mount_url,
                               int attempts = DRIVE_VERIFY_ATTEMPTS);
    bool can_browse_drive(const std::string& letter);
    bool linked_connections_enabled();

  private:
    StorageDriveContext context_;
};

}  // namespace vexmoor
