// The menu bar. For now the Settings menu holds the sign-in / sign-out row and Exit; the rest of
// the menu comes with the preferences and tray work.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/backup_app.h"

namespace vexmoor {

void BackupApp::build_menu() {
    app_menu = menuBar();
    app_menu->setObjectName("app_menu");
    settings_menu = app_menu->addMenu("Settings");
    settings_menu->setObjectName("settings_menu");
    sign_in_action_ = settings_menu->addAction("Sign in...");
    sign_in_action_->setObjectName("sign_in_action");
    connect(sign_in_action_, &QAction::triggered, this, [this] {
        try {
            if (session_authenticated && credentials_present()) {
                sign_out();
            } else {
                show_login_page(true);
            }
        } catch (...) {
        }
    });
    settings_menu->addSeparator();
    QAction* update_action = settings_menu->addAction("Check for Updates...");
    update_action->setObjectName("check_for_updates_action");
    connect(update_action, &QAction::triggered, this, [this] {
        try {
            check_for_updates(true);
        } catch (...) {
        }
    });
    settings_menu->addSeparator();
    QAction* exit_action = settings_menu->addAction("Exit");
    exit_action->setObjectName("exit_action");
    connect(exit_action, &QAction::triggered, this, [this] { close(); });
    refresh_settings_menu();
}

void BackupApp::refresh_settings_menu() {
    if (sign_in_action_ == nullptr) {
        return;
    }
    const bool signed_in = session_authenticated && credentials_present();
    sign_in_action_->setText(signed_in ? "Sign out" : "Sign in...");
}

}  // namespace vexmoor
