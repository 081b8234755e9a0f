// Account list: names checked as folder names, passwords kept only as SHA-256 digests.
#include "accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fstream>
#include <stdexcept>

#include "remote_segments.h"

namespace vexmoor::storage_server {

// Fills a map from account name to password digest, either directly through add or line by line
// through load_file, and later checks sign-ins against it. Both filling and checking go through
// digest, so a stored value and a given password are compared in the same form. A name that breaks
// the rules or is repeated stops the loading with an exception, leaving the accounts added before
// it in place.
Accounts::Digest Accounts::digest(std::string_view password) {
    Digest out{};
    unsigned int length = 0;
    if (EVP_Digest(password.data(), password.size(), out.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return out;
}

void Accounts::add(const std::string& name, std::string_view password) {
    // The name becomes the folder DIR/<name>; names starting with "." are kept for the server.
    if (!segment_problem(name).empty() || name.front() == '.' || name.find(':') != name.npos) {
        throw std::runtime_error("invalid account name \"" + name + "\"");
    }
    // emplace leaves an existing entry alone, so a repeated name keeps its first password.
    if (!digests_.emplace(name, digest(password)).second) {
        throw std::runtime_error("account \"" + name + "\" is given twice");
    }
}

void Accounts::load_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read users file " + file.string());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first colon separates: "bob:a:b" gives the name bob and the password a:b, and
        // spaces are kept.
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                     ": expected NAME:PASSWORD");
        }
        add(line.substr(0, colon), std::string_view(line).substr(colon + 1));
    }
}

bool Accounts::verify(std::string_view name, std::string_view password) const {
    const Digest given = digest(password);
    const auto found = digests_.find(name);
    // An unknown name still costs one comparison, so timing does not tell which names exist.
    static const Digest nobody = digest("\x01unknown account\x01");
    const Digest& expected = found != digests_.end() ? found->second : nobody;
    const bool same = CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
    // An unknown name was compared with nobody, so a match alone proves nothing; the name must
    // also be in the map.
    return same && found != digests_.end();
}

std::vector<std::string> Accounts::names() const {
    std::vector<std::string> out;
    for (const auto& [name, ignored] : digests_)
        out.push_back(name);
    return out;
}

}  // namespace vexmoor::storage_server
