// Tray, start with Windows and leaving: BackupApp's side. The icon, its menu and the hand-over of
// its actions are DesktopIntegration's; the Run value's rules are in core/startup_entry.
#include <QApplication>
#include <chrono>

#include "app/backup_app.h"
#include "app/desktop_integration.h"
#include "app/restore_dialog.h"
#include "app/settings_menu.h"
#include "core/constants.h"
#include "core/failure_text.h"
#include "core/startup_entry.h"
#include "platform/platform.h"
#include "ui/assets.h"

namespace vexmoor {

std::string BackupApp::startup_command() const {
    return vexmoor::startup_command(current_platform().executable_path(),
                                    vars_.start_minimized_on_startup->get());
}

bool BackupApp::sync_windows_startup(bool show_errors) {
    SystemOutcome result;
    try {
        result = sync_startup_entry(current_platform(), vars_.start_on_windows_startup->get(),
                                    vars_.start_minimized_on_startup->get());
    } catch (const std::exception& error) {
        result = SystemOutcome::failure(error.what());
    }
    if (!result && show_errors) {
        dialogs_.error(this, startup_error_text(result.error));
    }
    return static_cast<bool>(result);
}

QImage BackupApp::tray_icon_image() const {
    return vexmoor::tray_icon_image(asset_path(ui::LOGO_ASSET));
}

void BackupApp::call_from_tray(std::function<void()> callback) {
    desktop_->call_from_tray(std::move(callback));
}

bool BackupApp::ensure_tray_icon() {
    return desktop_->ensure_tray_icon([this] { return tray_icon_image(); });
}

bool BackupApp::hide_to_tray() {
    if (ensure_tray_icon()) {
        hide();
        vars_.status->set(std::string(APP_NAME) + " is running in the tray.");
        desktop_->watch_tray([this] { return !exiting_ && isHidden(); });
        return true;
    }
    showMinimized();
    vars_.status->set(std::string(APP_NAME) + " is minimized.");
    return false;
}

void BackupApp::show_window() {
    if (exiting_) {
        return;
    }
    showNormal();
    raise();
    activateWindow();
}

void BackupApp::start_hidden_from_startup() {
    if (vars_.start_minimized_on_startup->get()) {
        hide_to_tray();
    } else {
        // The window was kept back for a hidden start; without the option it shows after all.
        show_window();
    }
}

void BackupApp::on_window_close() {
    if (exiting_) {
        exit_application();
    } else if (vars_.minimize_to_tray->get()) {
        hide_to_tray();
    } else {
        exit_application();
    }
}

void BackupApp::exit_application() {
    if (exiting_) {
        QCoreApplication::quit();  // leaving has begun already
        return;
    }
    exiting_ = true;
    stop_event_->set();
    cancel_scheduled_run();
    live_scanner_->cancel();
    desktop_->stop_calls();
    desktop_->remove_icon();
    if (menus_ != nullptr) {
        menus_->close_dialogs();
    }
    std::vector<std::shared_ptr<WorkerHandle>> restore_workers;
    if (restore_dialog_ != nullptr) {
        restore_dialog_->stop_and_close();
        restore_workers = restore_dialog_->workers();
    }
    hide();
    // Another copy may start from here on, while this one winds down.
    seams_.instance_lock.reset();

    // One deadline for all: the run stops between files or chunks, the scan between folders;
    // a request under way is not cut short, so this wait is bounded and may end first.
    const auto deadline = std::chrono::steady_clock::now() + EXIT_WAIT;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()));
    };
    bool ended = true;
    try {
        if (worker_ && !worker_->wait_for(left())) {
            ended = false;
        }
        if (!live_scanner_->wait_until_idle(left())) {
            ended = false;
        }
        for (const std::shared_ptr<WorkerHandle>& sign_in : sign_in_workers_) {
            if (!sign_in->wait_for(left())) {
                ended = false;
            }
        }
        for (const std::shared_ptr<WorkerHandle>& restore : restore_workers) {
            if (!restore->wait_for(left())) {
                ended = false;
            }
        }
    } catch (...) {
        ended = false;  // teardown is not safe: the process ends at once after the loop
        failure_report()(current_failure_text());
    }
    background_ended_ = ended;
    QCoreApplication::quit();
}

}  // namespace vexmoor
