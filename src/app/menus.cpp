// The Settings menu and its dialogs: BackupApp's side. The menu and dialogs themselves are
// SettingsMenu's, PreferencesDialog's and InfoDialog's.
#include <exception>
#include <utility>

#include "app/background_options.h"
#include "app/backup_app.h"
#include "app/preferences_dialog.h"
#include "app/settings_menu.h"
#include "core/text_rules.h"
#include "platform/file_system.h"

namespace vexmoor {

void BackupApp::build_menu() {
    if (menus_ != nullptr) {
        return;
    }
    menus_ = new SettingsMenu(
        *this,
        {[this] { return session_authenticated_ && credentials_present(); }, [this] { sign_out(); },
         [this] { show_login_page(true); }, [this] { open_preferences(); }, [this] { open_info(); },
         [this] { check_for_updates(true); }, [this] { exit_application(); }, failure_report()});
    menus_->build();
}

void BackupApp::refresh_settings_menu() {
    if (menus_ != nullptr) {
        menus_->refresh();
    }
}

void BackupApp::open_preferences() {
    const Preferences current{
        vars_.minimize_to_tray->get(),           vars_.start_on_windows_startup->get(),
        vars_.start_minimized_on_startup->get(), vars_.remember_login->get(),
        background_->notify_on_failure(),        background_->upload_limit_mbps()};
    menus_->open_preferences(
        current, [this](const Preferences& chosen) { return save_preferences(chosen); });
}

void BackupApp::open_info() {
    menus_->open_info(env_.storage_url);
}

bool BackupApp::save_preferences(const Preferences& chosen) {
    const Preferences before{
        vars_.minimize_to_tray->get(),           vars_.start_on_windows_startup->get(),
        vars_.start_minimized_on_startup->get(), vars_.remember_login->get(),
        background_->notify_on_failure(),        background_->upload_limit_mbps()};
    const auto show = [this](const Preferences& options) {
        vars_.minimize_to_tray->set(options.minimize_to_tray);
        vars_.start_on_windows_startup->set(options.start_on_windows_startup);
        vars_.start_minimized_on_startup->set(options.start_minimized_on_startup);
        vars_.remember_login->set(options.remember_login);
        background_->set_notify_on_failure(options.notify_on_failure);
        background_->set_upload_limit_mbps(options.upload_limit_mbps);  // a run under way included
    };
    show(chosen);
    BackupConfig fresh = read_config_from_ui();
    try {
        write_settings_file(fresh);
    } catch (const std::exception& error) {
        // As "Save Settings" says it. Nothing is saved, so nothing changes: a user who unticked
        // "remember" must not believe the password left the file. The dialog stays open.
        show(before);
        dialogs_.error(this, "Could not save settings to " + path_to_utf8(env_.config_path) +
                                 ".\n\n" + compact_error_text(error.what()));
        return false;
    }
    config_data_ = std::move(fresh);
    if (!sync_windows_startup(true)) {
        return false;  // the box has said why; the dialog stays open
    }
    vars_.status->set("Preferences saved.");
    return true;
}

}  // namespace vexmoor
