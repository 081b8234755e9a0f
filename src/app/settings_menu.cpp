// The Settings menu: its rows for the sign-in state, and the two dialogs it opens.
#include "app/settings_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/info_dialog.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "core/failure_text.h"

namespace vexmoor {
namespace {

// A row whose action never lets an exception into the event loop.
void add_row(QMenu* menu, QObject* context, const QString& text, const char* name,
             const std::function<void()>& action,
             const std::function<void(const std::string&)>& report) {
    QAction* row = menu->addAction(text);
    row->setObjectName(name);
    QObject::connect(row, &QAction::triggered, context, [action, report] {
        try {
            if (action) {
                action();
            }
        } catch (...) {
            if (report) {
                report(current_failure_text());
            }
        }
    });
}

}  // namespace

SettingsMenu::SettingsMenu(QMainWindow& window, Rows rows)
    : QObject(&window), window_(window), rows_(std::move(rows)) {}

void SettingsMenu::build() {
    if (bar_ != nullptr) {
        return;
    }
    bar_ = window_.menuBar();
    bar_->setObjectName("app_menu");
    menu_ = bar_->addMenu("Settings");
    menu_->setObjectName("settings_menu");
    menu_->setTearOffEnabled(false);
    refresh();
}

void SettingsMenu::refresh() {
    if (menu_ == nullptr) {
        return;
    }
    // A row may be rebuilding the menu from its own action ("Sign out"): the old rows leave the
    // menu now and are deleted once that action is done.
    for (QAction* old : menu_->actions()) {
        menu_->removeAction(old);
        old->setParent(nullptr);
        old->deleteLater();
    }
    if (rows_.signed_in && rows_.signed_in()) {
        add_row(menu_, this, "Sign out", "sign_in_action", rows_.sign_out, rows_.report_failure);
    } else {
        add_row(menu_, this, "Sign in...", "sign_in_action", rows_.sign_in, rows_.report_failure);
    }
    menu_->addSeparator();
    add_row(menu_, this, "Preferences...", "preferences_action", rows_.preferences,
            rows_.report_failure);
    add_row(menu_, this, "Info...", "info_action", rows_.info, rows_.report_failure);
    add_row(menu_, this, "Check for Updates...", "check_for_updates_action",
            rows_.check_for_updates, rows_.report_failure);
    menu_->addSeparator();
    add_row(menu_, this, qt_text("Exit " + std::string(APP_NAME)), "exit_action", rows_.exit,
            rows_.report_failure);
}

PreferencesDialog* SettingsMenu::open_preferences(const Preferences& current,
                                                  PreferencesDialog::Save save) {
    if (preferences_) {
        preferences_->close();  // a new dialog always starts from the options as they are
    }
    preferences_ = new PreferencesDialog(&window_, current, std::move(save));
    preferences_->show();
    return preferences_;
}

InfoDialog* SettingsMenu::open_info(const std::string& storage_url) {
    if (info_) {
        info_->close();
    }
    info_ = new InfoDialog(&window_, storage_url);
    info_->show();
    return info_;
}

void SettingsMenu::close_dialogs() {
    for (QDialog* dialog :
         {static_cast<QDialog*>(preferences_.data()), static_cast<QDialog*>(info_.data())}) {
        if (dialog != nullptr) {
            dialog->reject();
        }
    }
}

}  // namespace vexmoor
