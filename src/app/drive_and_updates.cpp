// The storage drive buttons and the update check: thin calls into their two owned parts.
#include "app/backup_app.h"
#include "app/drive_controller.h"
#include "app/update_checker.h"

namespace vexmoor {

DriveController& BackupApp::drive_controller() {
    if (drive_controller_ == nullptr)
        drive_controller_ = new DriveController(*this);  // owned by the window as its child
    return *drive_controller_;
}

UpdateChecker& BackupApp::update_checker() {
    if (update_checker_ == nullptr)
        update_checker_ = new UpdateChecker(*this);  // owned by the window as its child
    return *update_checker_;
}

void BackupApp::refresh_drive_button() {
    drive_controller().refresh_drive_button();
}

void BackupApp::handle_drive_button() {
    drive_controller().handle_drive_button();
}

void BackupApp::open_storage_page() {
    drive_controller().open_storage_page();
}

void BackupApp::check_for_updates(bool show_current) {
    update_checker().check_for_updates(show_current);
}

}  // namespace vexmoor
