// vexmoor-drive: the single-instance lock, then the window.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/app_info.h"
#include "app/backup_app.h"
#include "app/command_line.h"
#include "app/leaving.h"
#include "core/constants.h"
#include "core/failure_text.h"
#include "platform/platform.h"
#include "ui/style.h"

namespace {

constexpr const char* ALREADY_RUNNING_NOTICE =
    "Vexmoor Drive is already running.\n\nOpen it from the system tray, or exit the running copy "
    "before starting it again.";

// Held until the process ends. A lock that cannot be made at all lets the program run; another
// copy holding it ends this one after the notice.
bool acquire_single_instance_lock(std::shared_ptr<vexmoor::InstanceLock>& held) {
    try {
        vexmoor::InstanceLockResult result =
            vexmoor::current_platform().acquire_instance_lock(vexmoor::SINGLE_INSTANCE_MUTEX);
        if (result.already_exists) {
            try {
                vexmoor::current_platform().show_message_box(std::string(vexmoor::APP_NAME),
                                                             ALREADY_RUNNING_NOTICE,
                                                             vexmoor::MessageBoxKind::information);
            } catch (...) {
                std::cerr << ALREADY_RUNNING_NOTICE << '\n';
            }
            return false;
        }
        held = std::move(result.lock);
    } catch (...) {
        // The program runs without the lock.
        std::cerr << "Vexmoor Drive: no single-instance lock: " << vexmoor::current_failure_text()
                  << '\n';
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::shared_ptr<vexmoor::InstanceLock> instance_lock;
    if (!acquire_single_instance_lock(instance_lock)) {
        return 0;
    }
    // Qt makes the process DPI-aware itself; the platform's own call would undo its
    // per-monitor setting, so it is not made here.
    const bool start_minimized = vexmoor::start_minimized_requested_by(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexmoor Drive"));
    QApplication::setApplicationVersion(vexmoor::app::app_version());
    // The program lives on in the tray with no window shown; it ends only by leaving in order.
    QApplication::setQuitOnLastWindowClosed(false);
    vexmoor::ui::configure_style(app);

    int status = 0;
    {
        vexmoor::AppSeams seams;
        seams.instance_lock = std::move(instance_lock);
        vexmoor::BackupApp window(start_minimized, std::move(seams));
        if (!window.hidden_start()) {
            window.show();
        }
        status = QApplication::exec();
        // The loop may also end without the window's leaving (the session ends, say).
        if (!window.exiting()) {
            window.exit_application();
        }
        vexmoor::end_process_if_busy(window, status);
    }
    return status;
}
