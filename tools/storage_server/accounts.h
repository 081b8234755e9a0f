// The accounts the server accepts, with a password check that takes the same time either way.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::storage_server {

class Accounts {
  public:
    // Throws std::runtime_error for a name that can't be a folder name or is given twice.
    void add(const std::string& name, std::string_view password);
    // Reads NAME:PASSWORD lines; blank lines and lines starting with "#" are skipped.
    void load_file(const std::filesystem::path& file);

    [[nodiscard]] bool verify(std::string_view name, std::string_view password) const;
    [[nodiscard]] std::vector<std::string> names() const;

  private:
    using Digest = std::array<unsigned char, 32>;
    static Digest digest(std::string_view password);

    std::map<std::string, Digest, std::less<>> digests_;
};

}  // namespace vexmoor::storage_server
