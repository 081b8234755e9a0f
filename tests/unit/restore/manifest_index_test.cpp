// What a restore reads from the manifest: rows by remote path, by any version's plain path, the
// label's source folder, and which stamped names are files of their own.
#include "restore/manifest_index.h"

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

ManifestIndex sample() {
    return ManifestIndex({
        // A changed file: its row names the newest version.
        {"/home/ann/Docs/report.pdf", "/home/ann/Docs",
         "Backups/PC/Docs/report__20240310-090000.pdf", 10, 1, "aa"},
        // The user's own file with a name like a version's.
        {"/home/ann/Docs/invoice__20240101-000000.pdf", "/home/ann/Docs",
         "Backups/PC/Docs/invoice__20240101-000000.pdf", 5, 2, "bb"},
        // A cleaned name: ".profile" went up as "profile".
        {"/home/ann/Docs/.profile", "/home/ann/Docs", "Backups/PC/Docs/profile", 3, 3, "cc"},
    });
}

TEST(ManifestIndex, FindsRowsByVersionAndByPlainName) {
    const ManifestIndex index = sample();
    EXPECT_EQ(index.by_remote_path("Backups/PC/Docs/report__20240310-090000.pdf")->sha256, "aa");
    EXPECT_EQ(index.by_remote_path("Backups/PC/Docs/report.pdf"), nullptr);
    EXPECT_EQ(index.by_plain_remote_path("Backups/PC/Docs/report.pdf")->local_path,
              "/home/ann/Docs/report.pdf");
    // Its own file is known by its own name, not by a plain name it never had.
    EXPECT_EQ(index.by_plain_remote_path("Backups/PC/Docs/invoice.pdf"), nullptr);
    EXPECT_EQ(index.by_plain_remote_path("Backups/PC/Docs/invoice__20240101-000000.pdf")->sha256,
              "bb");
    EXPECT_EQ(index.by_plain_remote_path("Backups/PC/Docs/profile")->local_path,
              "/home/ann/Docs/.profile");
    EXPECT_EQ(index.source_root_of("Backups/PC/Docs"), "/home/ann/Docs");
    EXPECT_FALSE(index.source_root_of("Backups/PC/Doc"));
    EXPECT_TRUE(ManifestIndex::load("/nonexistent/state.sqlite3").empty());
}

TEST(ManifestIndex, TellsStampedNamesThatAreFilesOfTheirOwn) {
    const ManifestIndex index = sample();
    const OwnFileRule own = index.own_file_rule("Backups/PC/Docs");
    EXPECT_TRUE(own("invoice__20240101-000000.pdf"));
    EXPECT_FALSE(own("report__20240310-090000.pdf"));
    EXPECT_FALSE(own("unknown__20240310-090000.pdf"));
    EXPECT_FALSE(index.own_file_rule("Backups/PC/Other")("invoice__20240101-000000.pdf"));
}

}  // namespace
}  // namespace vexmoor
