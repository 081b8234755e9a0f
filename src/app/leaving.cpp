/*
 * Ends the process at once, flushing stdio first, unless the window's background work has ended.
 */
#include "app/leaving.h"

#include <cstdio>
#include <cstdlib>

#include "app/backup_app.h"

namespace vexmoor {

void end_process_if_busy(const BackupApp& window, int status) {
    if (window.background_ended()) {
        return;
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace vexmoor
