// The reference server that the script running these tests started on Linux.
#pragma once

#include <string>

namespace vexmoor::test {

struct ServerArguments {
    std::string storage_url;
    std::string ca_file;  // a Windows path
    std::string user;
    std::string password;
};

// Read by main() from --storage-url, --ca-file, --user and --password-file.
const ServerArguments& server_arguments();

}  // namespace vexmoor::test
