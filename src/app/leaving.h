// The last step of leaving the program, after the window's loop has ended.
#pragma once

namespace vexmoor {

class BackupApp;

// Ends the process at once with `status` when a background thread (the backup, the live scan,
// a sign-in) was still going when leaving stopped waiting: tearing the program down under it
// would pull shared state from beneath it. The manifest and config.json are written so that an
// abrupt end loses nothing. Returns when everything had ended, and teardown is safe.
void end_process_if_busy(const BackupApp& window, int status);

}  // namespace vexmoor
