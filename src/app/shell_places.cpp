// Operations of the storage drive and the update check. The start-up timer and the buttons
// already call them; until their own work lands, the ones a person asks for say so.
#include "app/backup_app.h"
#include "core/constants.h"

namespace vexmoor {

void BackupApp::refresh_drive_button() {}

void BackupApp::check_for_updates(bool show_current) {
    if (show_current) {
        dialogs_.information(this, "Checking for a newer " + std::string(APP_NAME) +
                                       " is not available in this version yet.");
    }
}

void BackupApp::handle_drive_button() {
    dialogs_.information(this, "Mapping " + std::string(STORAGE_NAME) +
                                   " as a drive is not available in this version yet.");
}

void BackupApp::open_storage_page() {
    dialogs_.information(this, "Opening " + std::string(STORAGE_NAME) +
                                   " in the browser is not available in this version yet.");
}

}  // namespace vexmoor
