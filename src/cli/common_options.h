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

// Why --storage-url cannot be used, or empty when it can. A missing or plain http address is
// refused before any request rather than after a minute of retries: it can never work. The
// address is not repeated, as it may carry a user name or password.
std::string storage_url_refusal(std::string_view storage_url);

}  // namespace vexmoor::cli
