// The process entry: the single-instance lock, then the window.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/backup_app.h"
#include "core/constants.h"
#include "platform/platform.h"

namespace {

constexpr const char* ALREADY_RUNNING_NOTICE =
    "Vexmoor Drive is already running.\n\nOpen it from the system tray, or exit the running copy "
    "before starting it again.";

// How long leaving the program waits for a run that was asked to stop.
constexpr std::chrono::seconds EXIT_WAIT{5};

// The lock lives until the process ends; a lock that cannot be made lets the program run.
std::unique_ptr<vexmoor::InstanceLock> acquire_single_instance_lock() {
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
            return nullptr;
        }
        if (!result.lock) {
            return std::make_unique<vexmoor::InstanceLock>();
        }
        return std::move(result.lock);
    } catch (...) {
        return std::make_unique<vexmoor::InstanceLock>();
    }
}

}  // namespace

int main(int argc, char** argv) {
    static std::unique_ptr<vexmoor::InstanceLock> instance_lock = acquire_single_instance_lock();
    if (!instance_lock) {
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
    QApplication application(argc, argv);
    int status = 0;
    {
        vexmoor::BackupApp window(start_minimized);
        window.show();
        status = QApplication::exec();
        if (!window.finish_worker(EXIT_WAIT)) {
            // The run did not stop in time: end without tearing down what it still uses.
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }
    return status;
}
