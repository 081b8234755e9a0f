// Sequential raw reading of a local file, failing with the system's error text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace vexmoor {

class FileReader {
  public:
    // Raises std::filesystem::filesystem_error when the file can't be opened.
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Fills buffer with up to size bytes; fewer only at the end of the file (0 there).
    // Raises std::filesystem::filesystem_error when reading fails.
    std::size_t read(char* buffer, std::size_t size);

  private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace vexmoor
