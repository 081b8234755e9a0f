// The options vexmoor-backup and vexmoor-restore both take.
#include "cli/common_options.h"

#include "core/ascii_text.h"
#include "core/text_rules.h"

namespace vexmoor::cli {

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

std::string storage_url_refusal(std::string_view storage_url) {
    if (storage_url.empty()) {
        return "--storage-url is required.";
    }
    // The scheme's letter case does not matter.
    const std::string trimmed = trim_text(storage_url);
    constexpr std::string_view SCHEME = "https://";
    const bool https =
        trimmed.size() > SCHEME.size() &&
        equals_ignoring_ascii_case(std::string_view(trimmed).substr(0, SCHEME.size()), SCHEME);
    if (!https) {
        return "--storage-url must be an https:// address; the storage is reached over HTTPS "
               "only.";
    }
    return {};
}

}  // namespace vexmoor::cli
