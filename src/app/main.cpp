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
#include "core/constants.h"
#include "platform/platform.h"
#include "ui/style.h"

namespace {

constexpr const char* ALREADY_RUNNING_NOTICE =
    "Vexmoor Drive is already running.\n\nOpen it from the system tray, or exit the running copy "
    "before starting it again.";

// How long leaving the program waits for a run that was asked to stop.
constexpr std::chrono::seconds EXIT_WAIT{5};

// Held until the process ends. A lock that cannot be made at all lets the program run; another
// copy holding it ends this one after the notice.
bool acquire_single_instance_lock(std::unique_ptr<vexmoor::InstanceLock>& held) {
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
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    static std::unique_ptr<vexmoor::InstanceLock> instance_lock;
    if (!acquire_single_instance_lock(instance_lock)) {
        return 0;
    }
    // Qt makes the process DPI-aware itself; the platform's own call would undo its
    // per-monitor setting, so it is not made here.
    bool start_minimized = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--start-minimized") == 0) {
            start_minimized = true;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexmoor Drive"));
    QApplication::setApplicationVersion(vexmoor::app::app_version());
    vexmoor::ui::configure_style(app);

    int status = 0;
    {
        vexmoor::BackupApp window(start_minimized);
        window.show();
        status = QApplication::exec();
        if (!window.finish_worker(EXIT_WAIT)) {
            // The run did not stop in time: end without taking down what it still uses.
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    return status;
}
