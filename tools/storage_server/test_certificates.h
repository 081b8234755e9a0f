// A private CA and a loopback server certificate signed by it, made with OpenSSL when missing.
#pragma once

#include <filesystem>

namespace vexmoor::storage_server {

struct TlsFiles {
    std::filesystem::path certificate_chain;  // server.pem
    std::filesystem::path private_key;        // server-key.pem
    std::filesystem::path ca_certificate;     // ca.pem: what clients trust
};

// Uses ca.pem, server.pem and server-key.pem in `dir`; makes all three anew when one is
// missing or the server certificate is about to expire. The server certificate names
// 127.0.0.1, ::1 and localhost. The CA's key is never written: nothing else can be signed
// with it. Key files are mode 0600. Throws std::runtime_error.
TlsFiles ensure_test_certificates(const std::filesystem::path& dir);

}  // namespace vexmoor::storage_server
