// Operations of the tray, start with Windows, the storage drive and the update check. The
// start-up timers and buttons already call them; each does nothing until its own work lands.
#include "app/backup_app.h"

namespace vexmoor {

void BackupApp::refresh_drive_button() {}

void BackupApp::sync_windows_startup(bool) {}

// Hiding to the tray comes with the tray; until then a hidden start keeps the window shown,
// so that the program is never running without a way to reach it.
void BackupApp::start_hidden_from_startup() {}

void BackupApp::check_for_updates(bool) {}

void BackupApp::handle_drive_button() {}

void BackupApp::open_storage_page() {}

}  // namespace vexmoor
