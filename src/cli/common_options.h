// The options vexmoor-backup and vexmoor-restore both take: the storage, the account and the
// device folder, the manifest, --help and --version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::cli {

struct CommonCliOptions {
    bool help = false;
    bool version = false;
    std::string storage_url;
    std::string ca_file;
    std::optional<std::string> user;
    bool password_stdin = false;
    std::optional<std::string> destination_root;
    std::optional<std::string> device_name;
    std::string state_path;  // empty: the application's own manifest
};

// Keeps the value of --storage-url, --ca-file, --user, --destination-root, --device-name or
// --state as given; false for any other option.
bool take_common_value(CommonCliOptions& options, std::string_view name, const std::string& value);

}  // namespace vexmoor::cli
