// What the window shows for the outcome of an update check: status line, box, question.
#include "update/update_outcome.h"

namespace vexmoor {

// Turns the result of a check into what the window shows. The cases are tested in a fixed order:
// failure, no build, not newer, newer. An error therefore wins over any build given with it, and
// `info` is read only once it is known to hold a value. Each path sets a status line, while the
// first three open a box only when `show_current` is set.
UpdateOutcome update_check_outcome(const std::optional<UpdateInfo>& info, bool show_current,
                                   const std::optional<std::string>& error, bool notice_shown,
                                   std::string_view current_version) {
    UpdateOutcome outcome;
    const std::string current(current_version);
    if (error) {
        outcome.status = "Update check failed.";
        if (show_current) {
            outcome.box = UpdateBox::error;
            outcome.box_text = "Could not check for updates:\n" + *error;
        }
        return outcome;
    }
    if (!info) {
        outcome.status = "No update file found.";
        if (show_current) {
            outcome.box = UpdateBox::information;
            outcome.box_text =
                "No Vexmoor Drive update file was found in the Vexmoor Software folder.";
        }
        return outcome;
    }
    if (!is_newer_version(info->version, current)) {
        outcome.status = "Vexmoor Drive is up to date.";
        if (show_current) {
            outcome.box = UpdateBox::information;
            outcome.box_text = "Vexmoor Drive is up to date.\n\nCurrent version: " + current +
                               "\nLatest version: " + info->version;
        }
        return outcome;
    }
    outcome.status = "Update available: " + info->version;
    // A check with `show_current` asks again even after the notice. On this early return
    // `download_url` stays empty, which tells the caller that no question was put.
    if (notice_shown && !show_current)
        return outcome;
    outcome.box = UpdateBox::question;
    outcome.box_text =
        "A newer Vexmoor Drive version is available.\n\nCurrent version: " + current +
        "\nLatest version: " + info->version + "\n\nDownload: " + info->filename +
        "\n\nOpen the download page now?";
    outcome.download_url = info->download_url;
    return outcome;
}

std::string update_browser_failure_text(std::string_view url, std::string_view reason) {
    std::string text = "The browser could not be started to open the download page:\n";
    text += url;
    // Without a reason the text ends at the URL, leaving no blank lines behind it.
    if (!reason.empty()) {
        text += "\n\n";
        text += reason;
    }
    return text;
}

}  // namespace vexmoor
