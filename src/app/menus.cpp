// The Settings menu and its dialogs: BackupApp's side. The menu and dialogs themselves are
// SettingsMenu's, PreferencesDialog's and InfoDialog's.
#include <exception>
#include <utility>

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
        {[this] { return session_authenticated && credentials_present(); }, [this] { sign_out(); },
         [this] { show_login_page(true); }, [this] { open_preferences(); }, [this] { open_info(); },
         [this] { check_for_updates(true); }, [this] { exit_application(); }});
    menus_->build();
    app_menu = menus_->bar();
    settings_menu = menus_->menu();
}

void BackupApp::refresh_settings_menu() {
    if (menus_ != nullptr) {
        menus_->refresh();
    }
}

void BackupApp::open_preferences() {
    const Preferences current{minimize_to_tray->get(), start_on_windows_startup->get(),
                              start_minimized_on_startup->get(), remember_login->get()};
    menus_->open_preferences(
        current, [this](const Preferences& chosen) { return save_preferences(chosen); });
}

void BackupApp::open_info() {
    menus_->open_info(env_.storage_url);
}

bool BackupApp::save_preferences(const Preferences& chosen) {
    const Preferences before{minimize_to_tray->get(), start_on_windows_startup->get(),
                             start_minimized_on_startup->get(), remember_login->get()};
    const auto show = [this](const Preferences& options) {
        minimize_to_tray->set(options.minimize_to_tray);
        start_on_windows_startup->set(options.start_on_windows_startup);
        start_minimized_on_startup->set(options.start_minimized_on_startup);
        remember_login->set(options.remember_login);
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
    config_data = std::move(fresh);
    if (!sync_windows_startup(true)) {
        return false;  // the box has said why; the dialog stays open
    }
    status->set("Preferences saved.");
    return true;
}

}  // namespace vexmoor
