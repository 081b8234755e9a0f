// Basic credentials decoded with OpenSSL's Base64.
#include "basic_auth.h"

#include <openssl/evp.h>

#include <vector>

#include "http_exchange.h"

namespace vexmoor::storage_server {
namespace {

// Strict Base64 with padding; no value for anything else.
std::optional<std::string> decode_base64(std::string_view text) {
    // Padded Base64 comes in groups of four, and the 64 KiB cap keeps the size well within the int
    // passed below.
    if (text.empty() || text.size() % 4 != 0 || text.size() > 64 * 1024)
        return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int length =
        ::EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes; "=" may only end the text.
    std::size_t padding = 0;
    // The checks above leave at least four characters, so the index can't wrap. "YTo=" decodes to
    // three bytes with one "=" counted, leaving "a:".
    while (padding < 2 && text[text.size() - 1 - padding] == '=')
        ++padding;
    // At most two characters count as padding, so "A===" still has a "=" left and is refused.
    if (text.substr(0, text.size() - padding).find('=') != std::string_view::npos)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()),
                       static_cast<std::size_t>(length) - padding);
}

}  // namespace

std::optional<BasicCredentials> parse_basic_authorization(std::string_view header) {
    header = trim_header_blanks(header);
    const auto blank = header.find(' ');
    // The scheme is compared in lower case, so "BASIC" is accepted too.
    if (blank == std::string_view::npos || ascii_lower(header.substr(0, blank)) != "basic")
        return std::nullopt;
    const auto decoded = decode_base64(trim_header_blanks(header.substr(blank + 1)));
    if (!decoded)
        return std::nullopt;
    // Splits at the first colon, so "ann:a:b" gives "ann" and "a:b"; either part may be empty.
    const auto colon = decoded->find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return BasicCredentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace vexmoor::storage_server
