// Chunked uploads: offsets checked against what the partial file holds, a chunk that breaks off
// rolled back, the finished file renamed over any older one.
#include "upload_chunks.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <system_error>
#include <vector>

#include "api_error.h"
#include "confined_fs.h"
#include "remote_segments.h"

namespace vexmoor::storage_server {
namespace {

constexpr std::size_t IO_BUFFER_BYTES = 4 * 1024 * 1024;
constexpr std::size_t MAX_UPLOAD_ID_BYTES = 256;

std::uint64_t number_param(const QueryParams& params, const char* name) {
    const auto text = query_value(params, name);
    if (!text)
        throw ApiError(400, std::string("Missing parameter \"") + name + "\".");
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || error != std::errc() || end != text->data() + text->size()) {
        throw ApiError(400, std::string("Parameter \"") + name + "\" must be a whole number.");
    }
    return value;
}

// The partial file's name: a digest, so nothing the client sends becomes part of a file name.
std::string partial_name(const std::string& upload_id, const std::string& path,
                         const std::string& rel_path) {
    const std::string key = upload_id + '\0' + path + '\0' + rel_path;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string name = "partial-";
    for (unsigned int i = 0; i < length; ++i) {
        name.push_back(HEX[digest[i] >> 4]);
        name.push_back(HEX[digest[i] & 0x0F]);
    }
    return name;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            const int error = errno;
            if (error == ENOSPC || error == EDQUOT) {
                throw ApiError(507, "The storage is full.");
            }
            throw std::system_error(error, std::generic_category(), "write partial upload");
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Puts the partial file back to `offset` when a chunk is refused or breaks off half-way, so
// the client can send the same chunk again.
class RollBack {
  public:
    RollBack(int fd, std::uint64_t offset) : fd_(fd), offset_(offset) {}
    ~RollBack() {
        if (active_)
            (void)::ftruncate(fd_, static_cast<off_t>(offset_));
    }
    void keep() { active_ = false; }

  private:
    int fd_;
    std::uint64_t offset_;
    bool active_ = true;
};

}  // namespace

UploadLocks::Hold::Hold(UploadLocks& owner, std::string name)
    : owner_(owner), name_(std::move(name)) {
    std::lock_guard lock(owner_.mutex_);
    if (!owner_.busy_.insert(name_).second) {
        throw ApiError(409, "Another request is writing this upload.");
    }
}

UploadLocks::Hold::~Hold() {
    std::lock_guard lock(owner_.mutex_);
    owner_.busy_.erase(name_);
}

nlohmann::json receive_chunk(const StorageArea& storage, UploadLocks& locks,
                             const std::string& user, const QueryParams& params, BodyReader& body) {
    const std::string path = query_value(params, "path").value_or("");
    const std::string rel_path = query_value(params, "rel_path").value_or("");
    const std::string upload_id = query_value(params, "upload_id").value_or("");
    if (const auto scope = query_value(params, "scope"); scope && *scope != "home") {
        throw ApiError(400, "Unknown scope.");
    }
    const Segments folder = split_remote_path(path);
    Segments file = split_remote_path(rel_path);
    if (file.empty())
        throw ApiError(400, "Missing parameter \"rel_path\".");
    if (upload_id.empty() || upload_id.size() > MAX_UPLOAD_ID_BYTES) {
        throw ApiError(400, "Missing or overlong parameter \"upload_id\".");
    }
    const std::uint64_t offset = number_param(params, "offset");
    const std::uint64_t total_size = number_param(params, "total_size");
    const std::uint64_t chunk_index = number_param(params, "chunk_index");
    const std::uint64_t chunk_count = number_param(params, "chunk_count");
    if (chunk_count == 0 || chunk_index >= chunk_count) {
        throw ApiError(400, "chunk_index must be below chunk_count.");
    }
    if (offset > total_size)
        throw ApiError(400, "offset is past total_size.");
    if (const auto length = body.declared_length(); length && *length > total_size - offset) {
        throw ApiError(400, "The chunk goes past total_size.");
    }

    const std::string name = file.back();
    file.pop_back();
    Segments target_folder = folder;
    target_folder.insert(target_folder.end(), file.begin(), file.end());

    const UniqueFd root = storage.user_root(user);
    const UniqueFd uploads = storage.uploads_folder(user);
    const std::string partial = partial_name(upload_id, path, rel_path);
    UploadLocks::Hold hold(locks, partial);

    const bool first = chunk_index == 0 && offset == 0;
    if (first) {
        // Refuse early rather than after the whole file has been sent.
        if (const auto obstacle = folder_obstacle(root.get(), target_folder); !obstacle.empty()) {
            throw ApiError(409, "\"" + obstacle + "\" is a file, not a folder.");
        }
        try {
            const UniqueFd target = open_folder(root.get(), target_folder, false);
            if (stat_entry(target.get(), name).kind == EntryKind::folder) {
                throw ApiError(409, "A folder named \"" + name + "\" is in the way.");
            }
        } catch (const ApiError& error) {
            if (error.status() != 404)
                throw;  // folders still to be made are fine
        }
    }
    const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (first ? O_CREAT | O_TRUNC : 0);
    UniqueFd fd(::openat(uploads.get(), partial.c_str(), flags, 0644));
    std::uint64_t received = 0;
    if (fd.valid()) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) {
            throw std::system_error(errno, std::generic_category(), "stat partial upload");
        }
        received = static_cast<std::uint64_t>(info.st_size);
    } else if (errno != ENOENT) {
        throw std::system_error(errno, std::generic_category(), "open partial upload");
    }
    if (received != offset) {
        throw ApiError(400, "Chunk offset " + std::to_string(offset) + " does not match the " +
                                std::to_string(received) + " bytes received so far.");
    }
    if (!fd.valid()) {
        // Nothing received yet and this is not a first chunk: the offset check above refused
        // every offset but 0, so this is chunk_index > 0 at offset 0 of an empty file.
        fd.reset(::openat(uploads.get(), partial.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.valid())
            throw std::system_error(errno, std::generic_category(), "create partial");
    }
    if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        throw std::system_error(errno, std::generic_category(), "seek partial upload");
    }

    RollBack roll_back(fd.get(), offset);
    thread_local std::vector<char> buffer(IO_BUFFER_BYTES);
    while (true) {
        // One byte more than the file may still take, so a body that runs over is noticed.
        const auto room = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), total_size - received + 1));
        std::optional<std::size_t> moved;
        try {
            moved = body.read_into_file(fd.get(), room);
        } catch (const std::system_error& error) {
            if (error.code().value() == ENOSPC || error.code().value() == EDQUOT) {
                throw ApiError(507, "The storage is full.");
            }
            throw;
        }
        std::size_t got = 0;
        if (moved) {
            got = *moved;
        } else {
            got = body.read(buffer.data(), room);
            write_all(fd.get(), buffer.data(), got);
        }
        if (got == 0)
            break;
        if (got > total_size - received)
            throw ApiError(400, "The chunk goes past total_size.");
        received += got;
    }

    const bool last = chunk_index + 1 == chunk_count;
    if (!last) {
        roll_back.keep();
        return {{"ok", true}, {"done", false}, {"received", received}};
    }
    if (received != total_size) {
        throw ApiError(400, "The upload ends after " + std::to_string(received) +
                                " bytes, but total_size is " + std::to_string(total_size) + ".");
    }
    // No fsync: the rename below makes the file appear whole or not at all, and waiting for
    // the disk here would make every upload as slow as the disk's sync speed. Durability
    // across a power cut is left to the file system's writeback, as common web servers do
    // with uploaded bodies.
    roll_back.keep();
    fd.reset();

    try {
        const UniqueFd target = open_folder(root.get(), target_folder, true);
        if (stat_entry(target.get(), name).kind == EntryKind::folder) {
            throw ApiError(409, "A folder named \"" + name + "\" is in the way.");
        }
        if (::renameat(uploads.get(), partial.c_str(), target.get(), name.c_str()) != 0) {
            throw std::system_error(errno, std::generic_category(), "move upload into place");
        }
    } catch (...) {
        // The upload can't finish; don't leave its bytes behind.
        ::unlinkat(uploads.get(), partial.c_str(), 0);
        throw;
    }
    return {{"ok", true}, {"done", true}, {"size", total_size}};
}

}  // namespace vexmoor::storage_server
