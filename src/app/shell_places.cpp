// Operations of the tray and start with Windows. The start-up timers already call them; each
// does nothing until its own work lands.
#include "app/backup_app.h"

namespace vexmoor {

void BackupApp::sync_windows_startup(bool) {}

// Hiding to the tray comes with the tray; until then a hidden start keeps the window shown,
// so that the program is never running without a way to reach it.
void BackupApp::start_hidden_from_startup() {}

}  // namespace vexmoor
