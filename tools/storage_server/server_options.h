// The command line of vexmoor-storage-server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vexmoor::storage_server {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ServerOptions {
    std::string listen_host = "127.0.0.1";
    std::uint16_t listen_port = 0;  // 0: the system picks a free port
    std::filesystem::path data_dir;
    std::vector<std::pair<std::string, std::string>> users;  // --user NAME:PASSWORD
    std::vector<std::filesystem::path> users_files;
    std::optional<std::filesystem::path> tls_dir;
    std::optional<std::filesystem::path> cert_file;
    std::optional<std::filesystem::path> key_file;
    bool plain = false;
    std::vector<std::pair<std::string, std::filesystem::path>> shares;  // token, folder
    std::optional<std::filesystem::path> port_file;
    bool test_control = false;
    std::int64_t session_seconds = 12 * 3600;
    // Every API answer is held back this long: a slow link's round trip on loopback.
    std::int64_t answer_delay_ms = 0;
    bool help = false;
};

// Throws UsageError with a message for the user.
ServerOptions parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace vexmoor::storage_server
