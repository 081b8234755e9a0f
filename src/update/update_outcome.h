// What the window shows for the outcome of an update check: status line, box, question.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "update/update_info.h"
#include "update/version_rules.h"

namespace vexmoor {

enum class UpdateBox { none, error, information, question };

struct UpdateOutcome {
    std::string status;
    UpdateBox box = UpdateBox::none;
    std::string box_text;
    // The question was put: the notice counts as shown from now on, and Yes opens this URL.
    std::string download_url;
};

// `error` is the failure's text when the check failed. `notice_shown`: the newer-version question
// was already put in this run; an automatic check then only sets the status line.
UpdateOutcome update_check_outcome(const std::optional<UpdateInfo>& info, bool show_current,
                                   const std::optional<std::string>& error, bool notice_shown,
                                   std::string_view current_version = APP_VERSION);

// The warning shown when the browser could not be started for the download.
std::string update_browser_failure_text(std::string_view url, std::string_view reason);

}  // namespace vexmoor
