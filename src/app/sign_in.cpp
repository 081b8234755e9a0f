// Sign-in flow: the session state, finishing a sign-in, signing out, the gate of protected actions.
#include <QMenuBar>
#include <QStackedWidget>

#include "app/backup_app.h"
#include "app/login_page.h"
#include "app/restore_dialog.h"
#include "core/text_rules.h"

namespace vexmoor {

bool BackupApp::credentials_present() const {
    return !trim_text(entry_value(*vars_.username)).empty() &&
           !entry_value(*vars_.password).empty();
}

void BackupApp::finish_login(const std::string& user, const std::string& pass, bool remember) {
    vars_.username->set(user);
    vars_.password->set(pass);
    vars_.remember_login->set(remember);
    session_authenticated_ = true;
    BackupConfig fresh = read_config_from_ui();
    save_config_data(fresh, "after signing in");
    config_data_ = std::move(fresh);
    vars_.status->set("Signed in as " + user + ".");
    refresh_remote_path();
    if (login_page_) {
        LoginPage* page = login_page_;
        login_page_ = nullptr;
        pages_->setCurrentWidget(main_page_);
        pages_->removeWidget(page);
        page->deleteLater();
    }
    refresh_settings_menu();
    menuBar()->show();
    if (config_data_.schedule_enabled) {
        schedule_next_run();
    }
}

void BackupApp::sign_out() {
    if (worker_alive()) {
        if (!dialogs_.ask_yes_no(this,
                                 "A backup is currently running.\n\nStop the backup and "
                                 "sign out of Vexmoor Storage?")) {
            return;
        }
        stop_event_->set();
    } else if (credentials_present()) {
        if (!dialogs_.ask_yes_no(this,
                                 "Sign out of Vexmoor Storage on this PC?\n\nSaved "
                                 "username and password will be cleared.")) {
            return;
        }
        // A run may have started while the question was open: it must not go on signed out.
        if (worker_alive()) {
            stop_event_->set();
        }
    }
    // A restore reads with this account: it ends with the session.
    if (restore_dialog_ != nullptr) {
        restore_dialog_->stop_and_close();
    }
    vars_.username->set("");
    vars_.password->set("");
    vars_.schedule_enabled->set(false);
    cancel_scheduled_run();
    clear_live_state();
    BackupConfig fresh = read_config_from_ui();
    fresh.username.clear();
    fresh.password.clear();
    fresh.schedule_enabled = false;
    save_config_data(fresh, "while signing out");
    config_data_ = std::move(fresh);
    vars_.next_run->set("Schedule idle.");
    refresh_schedule_controls();
    vars_.status->set("Signed out.");
    log_line("Signed out of Vexmoor Storage.");
    session_authenticated_ = false;
    refresh_settings_menu();
    show_login_page(true);
}

// Finished workers are dropped at each call, so a null handle just prunes the list. Null is never
// stored, which lets the check above call alive() on each entry.
void BackupApp::track_sign_in(std::shared_ptr<WorkerHandle> handle) {
    std::erase_if(sign_in_workers_, [](const auto& running) { return !running->alive(); });
    if (handle) {
        sign_in_workers_.push_back(std::move(handle));
    }
}

bool BackupApp::ensure_logged_in() {
    if (session_authenticated_ && credentials_present()) {
        return true;
    }
    show_login_page(true);
    return false;
}

}  // namespace vexmoor
