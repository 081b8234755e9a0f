// Identifiers of one upload: unix seconds, "-", 32 hex digits of a random version-4 UUID.
#pragma once

#include <string>

namespace vexmoor {

// 32 lower-case hex digits of a new random version-4 UUID (no hyphens). Raises BackupError
// when the system's random source fails.
std::string random_uuid4_hex();

// "{unix seconds}-{random_uuid4_hex()}"; a new one for every upload.
std::string new_upload_id();

}  // namespace vexmoor
