// Any share page: no crash, no exception, links only to https addresses.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/url_rules.h"
#include "update/share_page.h"

// Runs the input bytes as page text through both link finders and the reference decoder, aborting
// when a found address is not https so that libFuzzer records the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const char* base = "https://files.example:8443/s/Tok3n";
    // Finding nothing is a valid result; only a returned address is checked.
    if (const auto info = vexmoor::find_latest_drive_update(page, base)) {
        if (!vexmoor::is_https_url(info->download_url))
            std::abort();
    }
    if (const auto url = vexmoor::find_drive_update_manifest_url(page, base)) {
        if (!vexmoor::is_https_url(*url))
            std::abort();
    }
    (void)vexmoor::decode_html_references(page);
    return 0;
}
