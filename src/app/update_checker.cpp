// The window's part of the update check: one check at a time on a worker, its outcome shown on
// the window's thread.
#include "app/update_checker.h"

#include "app/backup_app.h"
#include "platform/platform.h"
#include "update/update_fetch.h"
#include "update/update_outcome.h"

namespace vexmoor {

// Fetches news of a newer version on a background worker, then shows the result through the status
// variable and, where the outcome calls for it, a dialog. check_for_updates raises check_inflight_
// and gives run_in_background two callables: the first fetches, the second passes the result to
// on_update_check_done, which lowers the flag again. notice_shown_ is handed to
// update_check_outcome and is set once a question is about to be asked.
UpdateChecker::UpdateChecker(BackupApp& app) : QObject(&app), app_(app) {
    setObjectName("update_checker");
}

void UpdateChecker::check_for_updates(bool show_current) {
    if (check_inflight_) {
        if (show_current)
            app_.variables().status->set("Update check already running.");
        return;
    }
    check_inflight_ = true;
    if (show_current)
        app_.variables().status->set("Checking for updates...");

    const Environment& env = app_.seams().environment;
    UpdateFetchOptions options;
    options.ca_file = env.ca_file;
    // The fetch works on its own copies of the URL and options and does not capture this, so it
    // touches no member from the worker.
    app_.run_in_background<std::optional<UpdateInfo>>(
        this, [url = env.update_url, options] { return fetch_latest_drive_update(url, options); },
        [this, show_current](BackgroundOutcome<std::optional<UpdateInfo>> outcome) {
            std::optional<std::string> error;
            if (!outcome.ok())
                error = outcome.failure;
            // The value is an optional inside an optional. value_or turns a missing outer value
            // into an empty info, so error is what tells a failed fetch from one that returned no
            // info.
            on_update_check_done(outcome.value.value_or(std::nullopt), show_current, error);
        });
}

void UpdateChecker::on_update_check_done(const std::optional<UpdateInfo>& info, bool show_current,
                                         const std::optional<std::string>& error) {
    // Lowered before any dialog opens, so a box left open does not hold back the next check.
    check_inflight_ = false;
    const UpdateOutcome outcome = update_check_outcome(info, show_current, error, notice_shown_);
    app_.variables().status->set(outcome.status);
    Dialogs& dialogs = *app_.seams().dialogs;
    switch (outcome.box) {
        case UpdateBox::none:
            return;
        case UpdateBox::error:
            dialogs.error(&app_, outcome.box_text);
            return;
        case UpdateBox::information:
            dialogs.information(&app_, outcome.box_text);
            return;
        case UpdateBox::question:
            break;
    }
    // Set before asking, so the notice counts as shown whichever answer is given.
    notice_shown_ = true;
    if (!dialogs.ask_yes_no(&app_, outcome.box_text))
        return;
    const SystemOutcome opened = current_platform().open_url(outcome.download_url);
    if (!opened)
        dialogs.warning(&app_, update_browser_failure_text(outcome.download_url, opened.error));
}

}  // namespace vexmoor
