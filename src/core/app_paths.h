// The application data folder and the two files in it, fixed once per process.
#pragma once

#include <filesystem>

namespace vexmoor {

// Creates the application data folder (APPDATA, else LOCALAPPDATA, else home / "VexmoorDrive"),
// makes the one-time copy from the legacy folder, and returns the folder. A folder that can't be
// created still gives its path: the first save or manifest open then reports the failure.
std::filesystem::path app_data_dir();

// config.json and backup_state.sqlite3 in the application data folder; computed on first use
// (which runs app_data_dir()) and unchanged for the life of the process.
const std::filesystem::path& CONFIG_PATH();
const std::filesystem::path& STATE_PATH();

}  // namespace vexmoor
