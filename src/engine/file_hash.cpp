// SHA-256 of a file with OpenSSL, in 1 MiB blocks, looking at the stop flag before each block.
#include "engine/file_hash.h"

#include <openssl/evp.h>

#include <memory>

#include "core/ascii_text.h"
#include "core/errors.h"
#include "core/stop_event.h"
#include "engine/file_reader.h"

namespace vexmoor {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// One block buffer per thread, reused for every file that thread hashes.
char* hash_block_buffer() {
    thread_local const std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(HASH_BLOCK_BYTES);
    return buffer.get();
}

[[noreturn]] void raise_digest_failure() {
    throw BackupError("SHA-256 could not be computed.");
}

}  // namespace

std::string file_sha256(const std::filesystem::path& path, const StopEvent* stop_event) {
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        raise_digest_failure();
    }
    FileReader file(path);
    char* buffer = hash_block_buffer();
    for (;;) {
        if (stop_event != nullptr && stop_event->is_set()) {
            throw BackupStopped();
        }
        const std::size_t bytes = file.read(buffer, HASH_BLOCK_BYTES);
        if (bytes == 0) {
            break;
        }
        if (EVP_DigestUpdate(context.get(), buffer, bytes) != 1) {
            raise_digest_failure();
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &digest_size) != 1) {
        raise_digest_failure();
    }
    return hex_encode(digest, digest_size);
}

}  // namespace vexmoor
