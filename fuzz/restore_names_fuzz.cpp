// Any remote name: the name rules never crash, and a name they accept never leaves the folder
// it is joined to, on either system; versioned names round-trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/remote_names.h"
#include "restore/local_name_rules.h"
#include "restore/restore_paths.h"

// Takes the raw bytes, NULs included, as one name and puts it through the name helpers in turn; a
// broken rule aborts, and an escaping exception also counts as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    for (const auto syntax : {vexmoor::PathSyntax::posix, vexmoor::PathSyntax::windows}) {
        // Fresh for each syntax, so a refusal under windows can't pass on text left by posix.
        std::string problem;
        const auto joined = vexmoor::confined_path("/base/folder", {name}, syntax, &problem);
        if (joined) {
            // An accepted "a/b" would give two components here and abort; exactly one is allowed.
            const std::filesystem::path relative = joined->lexically_relative("/base/folder");
            if (relative.empty() || *relative.begin() == ".." ||
                std::distance(relative.begin(), relative.end()) != 1 || !joined->has_filename() ||
                joined->parent_path() != "/base/folder") {
                std::abort();
            }
        } else if (problem.empty()) {
            std::abort();
        }
    }
    // Names that don't split are skipped, since only a split can be rebuilt and compared.
    if (const auto split = vexmoor::split_versioned_name(name)) {
        if (vexmoor::insert_version_stamp(split->plain_name, split->stamp) != name) {
            std::abort();
        }
    }
    const std::string part = vexmoor::part_file_name(name, "key");
    if (part.size() > 255 || !vexmoor::part_file_owner(part)) {
        std::abort();
    }
    (void)vexmoor::beside_name(name, vexmoor::LocalTimeStamp{});
    // The result is dropped: this call is only checked for crashing.
    return 0;
}
