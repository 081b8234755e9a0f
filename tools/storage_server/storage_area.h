// The data folder: each account's files in DIR/<user>, unfinished uploads in DIR/.uploads/<user>.
#pragma once

#include <filesystem>
#include <string>

#include "unique_fd.h"

namespace vexmoor::storage_server {

class StorageArea {
  public:
    // Opens the data folder, making it when missing. Throws std::system_error.
    explicit StorageArea(const std::filesystem::path& data_dir);

    // The account's root folder, made when missing. Throws std::system_error.
    [[nodiscard]] UniqueFd user_root(const std::string& user) const;
    // The account's folder of partial uploads, outside its visible space.
    [[nodiscard]] UniqueFd uploads_folder(const std::string& user) const;

  private:
    UniqueFd data_fd_;
};

}  // namespace vexmoor::storage_server
