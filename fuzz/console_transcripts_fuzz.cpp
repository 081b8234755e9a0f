// Any `subst` or `net use` output: no crash, and only single upper-case letters as keys.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/network_drives.h"
#include "drive/drive_rules.h"

namespace {

// Works for any table of pairs with a string-like key, so both parsers' results go through the
// same check.
template <typename Table>
void check_letters(const Table& table) {
    for (const auto& entry : table) {
        // The size test comes first, so an empty key aborts before its first character is read.
        if (entry.first.size() != 1 || entry.first[0] < 'A' || entry.first[0] > 'Z')
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_letters(vexmoor::parse_subst_output(text));
    const auto inventory = vexmoor::parse_net_use_output(text);
    check_letters(inventory);
    // The remotes come from the parsed text, so the URL matcher also gets arbitrary input; its
    // answer is dropped because only a crash counts here.
    for (const auto& [letter, remote] : inventory)
        (void)vexmoor::provider_matches_webdav_url(remote, "https://storage.example/dav/");
    (void)vexmoor::webdav_mountpoint_registry_names(text);
    (void)vexmoor::webdav_remote_name(text);
    (void)vexmoor::normalized_windows_path(text, "C:\\Users\\ann");
    return 0;
}
