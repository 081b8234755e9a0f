// Restore: BackupApp's side. The dialog, its tree and its run are RestoreDialog's; the rules of
// what comes back are in src/restore.
#include "app/backup_app.h"
#include "app/restore_dialog.h"

namespace vexmoor {

void BackupApp::open_restore_dialog() {
    if (!ensure_logged_in()) {
        return;
    }
    if (restore_dialog_ == nullptr) {
        restore_dialog_ = new RestoreDialog(
            this, dialogs_, timers_, clock_, launcher_,
            {[this] { return worker_alive(); }, [this] { return get_network_drive_mappings(); },
             [this] {
                 // A scheduled run that came due meanwhile waited for the restore.
                 if (config_data_.schedule_enabled) {
                     schedule_next_run();
                 }
             }});
    }
    const BackupConfig config = read_config_from_ui();
    RestoreAccount account{env_.storage_url, env_.ca_file, config.username,
                           config.password,  config,       env_.state_path};
    restore_dialog_->open_with(seams_.restore_backend(account));
}

bool BackupApp::restore_running() const {
    return restore_dialog_ != nullptr && restore_dialog_->running();
}

}  // namespace vexmoor
