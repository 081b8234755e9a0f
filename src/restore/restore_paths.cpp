// Target paths of restored files, the name of a copy kept beside, and part-file names.
#include "restore/restore_paths.h"

#include <openssl/evp.h>

#include "core/ascii_text.h"
#include "core/utf8_text.h"
#include "platform/file_system.h"
#include "restore/local_name_rules.h"

namespace vexmoor {
namespace {

constexpr std::size_t MAX_NAME_BYTES = 255;

// Where the extension starts: the last dot that is not the first character; npos without one.
std::size_t extension_start(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? std::string_view::npos : dot;
}

// The longest start of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut_to(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + utf8_char_at(text, end).size;
        if (next > limit) {
            break;
        }
        end = next;
    }
    return text.substr(0, end);
}

}  // namespace

std::optional<std::filesystem::path> confined_path(const std::filesystem::path& base,
                                                   const std::vector<std::string>& segments,
                                                   PathSyntax syntax, std::string* problem) {
    std::filesystem::path path = base;
    for (const std::string& segment : segments) {
        if (const auto why = local_name_problem(segment, syntax)) {
            if (problem != nullptr) {
                *problem = *why + ": " + segment;
            }
            return std::nullopt;
        }
        // A checked segment holds no separator and is not "." or "..": appending it goes one
        // level down, never up or to another root.
        path /= utf8_to_path(segment);
    }
    return path;
}

std::string beside_name(std::string_view name, const LocalTimeStamp& when) {
    const std::size_t ext = extension_start(name);
    const std::string_view stem = ext == std::string_view::npos ? name : name.substr(0, ext);
    const std::string_view extension =
        ext == std::string_view::npos ? std::string_view() : name.substr(ext);
    const std::string middle = " (restored " + format_beside_stamp(when) + ")";
    // A long name gives up part of its stem so that the copy's name stays a name.
    const std::size_t room = MAX_NAME_BYTES > middle.size() + extension.size()
                                 ? MAX_NAME_BYTES - middle.size() - extension.size()
                                 : 1;
    return std::string(cut_to(stem, room)) + middle + std::string(extension);
}

std::string part_file_name(std::string_view name, std::string_view content_identity) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(content_identity.data(), content_identity.size(), digest, &length, EVP_sha256(),
               nullptr);
    const std::string key = hex_encode(digest, 8);
    const std::size_t fixed = 1 + 1 + key.size() + PART_FILE_SUFFIX.size();
    return "." + std::string(cut_to(name, MAX_NAME_BYTES - fixed)) + "." + key +
           std::string(PART_FILE_SUFFIX);
}

std::optional<std::string> part_file_owner(std::string_view candidate) {
    constexpr std::size_t KEY = 16;
    if (candidate.size() < 2 + KEY + PART_FILE_SUFFIX.size() || candidate.front() != '.' ||
        !candidate.ends_with(PART_FILE_SUFFIX)) {
        return std::nullopt;
    }
    const std::size_t key_start = candidate.size() - PART_FILE_SUFFIX.size() - KEY;
    if (candidate[key_start - 1] != '.') {
        return std::nullopt;
    }
    for (const char c : candidate.substr(key_start, KEY)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    return std::string(candidate.substr(1, key_start - 2));
}

std::string part_file_owner_of(std::string_view name) {
    return std::string(cut_to(name, MAX_NAME_BYTES - (2 + 16 + PART_FILE_SUFFIX.size())));
}

bool is_part_file_of(std::string_view candidate, std::string_view name) {
    const std::string_view cut = cut_to(name, MAX_NAME_BYTES - (2 + 16 + PART_FILE_SUFFIX.size()));
    const std::size_t expected = 1 + cut.size() + 1 + 16 + PART_FILE_SUFFIX.size();
    if (candidate.size() != expected || candidate.front() != '.' ||
        candidate.substr(1, cut.size()) != cut || candidate[1 + cut.size()] != '.' ||
        !candidate.ends_with(PART_FILE_SUFFIX)) {
        return false;
    }
    for (const char c : candidate.substr(2 + cut.size(), 16)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace vexmoor
