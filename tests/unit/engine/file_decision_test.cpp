// The per-file decision of a run, as a table over the manifest row and the digest.
#include "engine/file_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/backup_manifest.h"

namespace vexmoor {
namespace {

// Passes a table of cases to decide_file and compares each answer with the expected decision. The
// manifest row stays fixed at size 10, time 1000 and digest "aaaa", so a case varies only in
// whether the row is given and in the file's own values.
TEST(FileDecisionTest, Table) {
    ManifestRow row;
    row.size = 10;
    row.mtime_ns = 1000;
    row.sha256 = "aaaa";
    const std::string same = "aaaa";
    const std::string other = "bbbb";

    struct Case {
        const char* name;
        bool has_row;
        std::int64_t size;
        std::int64_t mtime_ns;
        // Null means that no digest has been computed yet. Time 1001 then gives check_hash; asked
        // again with "aaaa" it gives skip_unchanged_hash, and with "bbbb" upload_versioned.
        const std::string* sha256;
        FileDecision expected;
    };
    const Case cases[] = {
        {"new file needs its digest", false, 10, 1000, nullptr, FileDecision::check_hash},
        {"new file goes up", false, 10, 1000, &same, FileDecision::upload},
        {"same size and time: no open", true, 10, 1000, nullptr,
         FileDecision::skip_unchanged_metadata},
        {"other time: digest", true, 10, 1001, nullptr, FileDecision::check_hash},
        {"other size: digest", true, 11, 1000, nullptr, FileDecision::check_hash},
        {"other time, same digest", true, 10, 1001, &same, FileDecision::skip_unchanged_hash},
        {"other time, other digest", true, 10, 1001, &other, FileDecision::upload_versioned},
        {"other size, other digest", true, 11, 1000, &other, FileDecision::upload_versioned},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decide_file(c.has_row ? &row : nullptr, c.size, c.mtime_ns, c.sha256), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace vexmoor
