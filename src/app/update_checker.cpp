// The window's part of the update check: one check at a time on a worker, its outcome shown on
// the window's thread.
#include "app/update_checker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "app/backup_app.h"
#include "platform/platform.h"
#include "update/update_fetch.h"
#include "update/update_outcome.h"

namespace vexmoor {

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
    QPointer<UpdateChecker> self(this);
    UpdateFetchOptions options;
    options.ca_file = env.ca_file;
    app_.seams().launcher->start([self, url = env.update_url, options, show_current] {
        std::optional<UpdateInfo> info;
        std::optional<std::string> error;
        try {
            info = fetch_latest_drive_update(url, options);
        } catch (const std::exception& failure) {
            error = std::string(failure.what());
        } catch (...) {
            error = std::string("Unknown error.");
        }
        if (QCoreApplication* qapp = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                qapp,
                [self, info, error, show_current] {
                    if (self) {
                        try {
                            self->on_update_check_done(info, show_current, error);
                        } catch (...) {
                        }
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void UpdateChecker::on_update_check_done(const std::optional<UpdateInfo>& info, bool show_current,
                                         const std::optional<std::string>& error) {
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
    notice_shown_ = true;
    if (!dialogs.ask_yes_no(&app_, outcome.box_text))
        return;
    const SystemOutcome opened = current_platform().open_url(outcome.download_url);
    if (!opened)
        dialogs.warning(&app_, update_browser_failure_text(outcome.download_url, opened.error));
}

}  // namespace vexmoor
