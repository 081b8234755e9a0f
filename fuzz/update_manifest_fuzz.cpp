// Any manifest text: no crash, no exception, and a build only at an https address.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/url_rules.h"
#include "update/update_manifest.h"
#include "update/version_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto info =
        vexmoor::parse_update_manifest(text, "https://files.example/s/Tok/download?path=u/x.json");
    if (info) {
        if (!vexmoor::is_https_url(info->download_url) || info->version.empty())
            std::abort();
        (void)vexmoor::is_newer_version(info->version, text);
    }
    (void)vexmoor::resolve_update_download_url("https://files.example/s/Tok?path=a/b", text);
    return 0;
}
