// Upload identifiers from the wall clock and OpenSSL's random generator.
#include "engine/upload_id.h"

#include <openssl/rand.h>

#include <array>
#include <chrono>

#include "core/errors.h"

namespace vexmoor {

// Draws 16 random bytes, fixes the version and variant bits and writes them as hex; the upload
// identifier puts the current unix time in front.
std::string random_uuid4_hex() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw BackupError("Could not make an upload identifier: no random numbers available.");
    }
    // 0xAB becomes 0x4B, so the 13th digit is 4; below, the 17th becomes 8, 9, a or b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (const unsigned char b : bytes) {
        out += HEX[b >> 4];
        out += HEX[b & 0x0F];
    }
    return out;
}

std::string new_upload_id() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // Uploads begun within the same second differ by the random part.
    return std::to_string(seconds) + "-" + random_uuid4_hex();
}

}  // namespace vexmoor
