// Raw file reading for hashing and uploads; the file is closed on every way out.
#include "engine/file_reader.h"

#include <cerrno>
#include <system_error>

namespace vexmoor {
namespace {

std::error_code last_error() {
    const int error = errno;
    return {error != 0 ? error : EIO, std::generic_category()};
}

}  // namespace

FileReader::FileReader(const std::filesystem::path& path) : path_(path) {
    errno = 0;
#ifdef _WIN32
    file_ = _wfopen(path.c_str(), L"rb");
#else
    file_ = std::fopen(path.c_str(), "rb");
#endif
    if (file_ == nullptr) {
        throw std::filesystem::filesystem_error("cannot open file", path_, last_error());
    }
    // Reads are large and sequential; stdio's own buffer would only add a copy.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

FileReader::~FileReader() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

std::size_t FileReader::read(char* buffer, std::size_t size) {
    // fread returns less than asked only at the end of the file or on an error.
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got < size && std::ferror(file_) != 0) {
        throw std::filesystem::filesystem_error("cannot read file", path_, last_error());
    }
    return got;
}

}  // namespace vexmoor
