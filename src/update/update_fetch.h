// Finds the newest published build behind the update share link, over HTTPS.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/build_settings.h"
#include "update/update_info.h"

namespace vexmoor {

inline constexpr std::string_view DEFAULT_UPDATE_CHECK_URL = build_settings::UPDATE_URL;

struct UpdateFetchOptions {
    std::string ca_file;  // trusted besides the system store, as for the storage client
    // Each GET ends here at the latest, however slowly the answer trickles in.
    std::chrono::milliseconds deadline{60000};
    // A page or manifest is small; a larger answer ends the check as a failure.
    std::size_t max_body_bytes = 4 * 1024 * 1024;
};

// The update check failed; the text is for the user.
class UpdateCheckError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "Vexmoor Drive/{version}".
std::string update_user_agent();

// The share link's own manifest, else a manifest named on its page, else the build files on its
// page; no value when none describes a build. Raises UpdateCheckError "Update check failed: HTTP
// {status}" for an error status of the share link and HttpError when no answer arrived.
std::optional<UpdateInfo> fetch_latest_drive_update(
    const std::string& update_url = std::string(DEFAULT_UPDATE_CHECK_URL),
    const UpdateFetchOptions& options = {});

}  // namespace vexmoor
