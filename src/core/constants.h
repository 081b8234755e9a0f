// Names and fixed values shared by the whole program.
#pragma once

#include <array>
#include <string_view>

#include "core/build_settings.h"

namespace vexmoor {

// Fixes at compile time the names, storage address parts, time limit and exclusion lists that
// other code reads.
inline constexpr std::string_view APP_NAME = "Vexmoor Drive";
inline constexpr std::string_view STORAGE_NAME = "Vexmoor Storage";
inline constexpr std::string_view APP_DATA_FOLDER_NAME = "VexmoorDrive";
inline constexpr std::string_view LEGACY_APP_DATA_FOLDER_NAME = "VexmoorBackup";

inline constexpr std::string_view DEFAULT_STORAGE_URL = build_settings::STORAGE_URL;
// Joined directly after the normalized storage URL, with a slash added behind it, so it starts
// with a slash and ends without one.
inline constexpr std::string_view WEBDAV_MOUNT_PATH = "/dav";
inline constexpr std::string_view DEFAULT_DESTINATION_ROOT = "Backups";
inline constexpr int NETWORK_MAPPING_TIMEOUT_SECONDS = 2;

// Stored in lower case; compared with case-folded names.
inline constexpr std::array<std::string_view, 2> BACKUP_EXCLUDED_DIR_NAMES = {
    "$recycle.bin",
    "system volume information",
};
// Kept in lower case like the folder names above; a capital letter here would never equal a
// case-folded name.
inline constexpr std::array<std::string_view, 6> BACKUP_EXCLUDED_FILE_NAMES = {
    "memory.dmp",   "hiberfil.sys",  "pagefile.sys",
    "swapfile.sys", "dumpstack.log", "dumpstack.log.tmp",
};

}  // namespace vexmoor
