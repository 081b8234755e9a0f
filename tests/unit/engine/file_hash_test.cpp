// SHA-256 of files in 1 MiB blocks: block boundaries, known digests, stop flag, unreadable files.
#include "engine/file_hash.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <string>

#include "core/errors.h"
#include "core/stop_event.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Checks file_sha256 against known digests, against a digest taken over the whole content in one
// call, and for its behaviour on a set stop flag and on unreadable paths. The content for the
// block tests is generated from a fixed seed, so a given size always yields the same bytes and a
// failure can be repeated.
std::string content_of_size(std::size_t size) {
    std::string content(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : content) {
        // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the
        // lowest one repeats every 256 steps, which would make all full blocks alike and hide
        // blocks hashed twice or in the wrong order.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return content;
}

// The digest of the whole content at once, independent of any block splitting.
std::string one_shot_sha256(const std::string& content) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : digest) {
        // The high half goes first, so the byte 0xe3 becomes "e3".
        out += HEX[b >> 4];
        out += HEX[b & 0x0F];
    }
    return out;
}

TEST(FileSha256, MatchesKnownDigests) {
    const testing::TempDir temp;
    EXPECT_EQ(file_sha256(temp.write("empty", ""), nullptr),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(file_sha256(temp.write("abc", "abc"), nullptr),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(file_sha256(temp.write("million", std::string(1000000, 'a')), nullptr),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(FileSha256, IsRightAroundBlockBoundaries) {
    const testing::TempDir temp;
    // The last size ends in half a block after three full ones, where bytes left over from an
    // earlier block would change the digest.
    const std::size_t sizes[] = {1,
                                 HASH_BLOCK_BYTES - 1,
                                 HASH_BLOCK_BYTES,
                                 HASH_BLOCK_BYTES + 1,
                                 3 * HASH_BLOCK_BYTES,
                                 3 * HASH_BLOCK_BYTES + HASH_BLOCK_BYTES / 2};
    for (const std::size_t size : sizes) {
        const std::string content = content_of_size(size);
        const fs::path file = temp.write("f" + std::to_string(size), content);
        const StopEvent stop;  // present but clear
        EXPECT_EQ(file_sha256(file, &stop), one_shot_sha256(content)) << size;
    }
}

TEST(FileSha256, StopsBeforeTheFirstBlock) {
    const testing::TempDir temp;
    StopEvent stop;
    stop.set();
    // Size 0 is included because even a file without any block must report the stop instead of
    // returning the digest of empty content.
    for (const std::size_t size : {std::size_t{0}, std::size_t{10}, 2 * HASH_BLOCK_BYTES}) {
        const fs::path file = temp.write("f" + std::to_string(size), content_of_size(size));
        try {
            (void)file_sha256(file, &stop);
            ADD_FAILURE() << "no stop for size " << size;
        } catch (const BackupError& error) {
            EXPECT_STREQ(error.what(), "Backup stopped.");
        }
    }
}

TEST(FileSha256, UnreadableFilesFailWithTheSystemError) {
    const testing::TempDir temp;
    fs::create_directories(temp / "folder");
    struct Case {
        fs::path path;
        std::errc error;
    };
    // On Linux a folder can be opened for reading and fails only at the read, so the two cases
    // cover errors from different steps.
    const Case cases[] = {
        {temp / "missing.txt", std::errc::no_such_file_or_directory},
        {temp / "folder", std::errc::is_a_directory},
    };
    for (const auto& c : cases) {
        try {
            (void)file_sha256(c.path, nullptr);
            ADD_FAILURE() << "no failure for " << c.path;
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(c.error)) << c.path;
            EXPECT_EQ(error.path1(), c.path);
        }
    }
}

}  // namespace
}  // namespace vexmoor
