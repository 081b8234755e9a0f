// The options vexmoor-backup and vexmoor-restore both take.
#include "cli/common_options.h"

namespace vexmoor::cli {

// Stores a shared option's value in its field without checking it and answers whether the name was
// known, so a caller can try this first, handle its own options on false and test the values after
// the scan.
bool take_common_value(CommonCliOptions& options, std::string_view name, const std::string& value) {
    if (name == "--storage-url") {
        options.storage_url = value;
    } else if (name == "--ca-file") {
        options.ca_file = value;
    } else if (name == "--user") {
        options.user = value;
    } else if (name == "--destination-root") {
        options.destination_root = value;
    } else if (name == "--device-name") {
        options.device_name = value;
    } else if (name == "--state") {
        options.state_path = value;
    } else {
        return false;
    }
    return true;
}

}  // namespace vexmoor::cli
