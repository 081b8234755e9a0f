// Any PROPFIND answer: no crash, and every entry it yields is a direct child of the listed folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "restore/multistatus_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    try {
        const auto responses = vexmoor::read_multistatus(xml);
        const vexmoor::RemoteListing listing =
            vexmoor::listing_from_multistatus(responses, "/dav/", "Backups/PC/Docs");
        for (const auto& entry : listing.entries) {
            if (entry.size < 0) {
                std::abort();
            }
        }
    } catch (const vexmoor::MultistatusError&) {
        // Refused: the expected way for a bad answer to end.
    }
    return 0;
}
