// Remote names: a file below its source's label, and the time-stamped name of a changed file.
#include "engine/remote_names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/errors.h"
#include "support/temp_dir.h"

namespace vexmoor {
namespace {

namespace fs = std::filesystem;

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            setenv("TZ", old_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

TEST(RemoteRelForFile, IsTheLabelFollowedByThePathBelowTheRoot) {
    const testing::TempDir temp;
    const fs::path docs = temp / "Docs";
    fs::create_directories(docs / "Tax");
    struct Case {
        fs::path root;
        fs::path file;
        const char* expected;
    };
    const Case cases[] = {
        {docs, docs / "Tax" / "a.txt", "Docs/Tax/a.txt"},
        {docs, docs / "a.txt", "Docs/a.txt"},
        {docs / "", docs / "a.txt", "Docs/a.txt"},               // trailing separator on the root
        {docs, docs / "Tax" / "." / "a.txt", "Docs/Tax/a.txt"},  // "." parts
        {docs, docs / "x" / ".." / "a.txt", "Docs/a.txt"},       // lexical "..", inside
        {docs, docs / "Report: Q3?.txt", "Docs/Report_ Q3_.txt"},
        {docs, docs / "back\\slash", "Docs/back/slash"},
        {temp / "Ann", temp / "Ann" / "notes.txt", "Ann/notes.txt"},  // single-file source
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remote_rel_for_file(c.root, c.file), c.expected) << c.file;
    }
}

TEST(RemoteRelForFile, RelativePathsAreTakenFromTheCurrentFolder) {
    const testing::TempDir temp;
    fs::create_directories(temp / "Docs");
    const fs::path old = fs::current_path();
    fs::current_path(temp.path());
    EXPECT_EQ(remote_rel_for_file("Docs", temp / "Docs" / "a.txt"), "Docs/a.txt");
    EXPECT_EQ(remote_rel_for_file(temp / "Docs", "Docs/b.txt"), "Docs/b.txt");
    fs::current_path(old);
}

TEST(RemoteRelForFile, RefusesAFileOutsideTheRoot) {
    const testing::TempDir temp;
    const fs::path docs = temp / "Docs";
    fs::create_directories(docs);
    const fs::path outside[] = {
        docs,                             // the root itself is not inside
        docs / "",                        // nor with a trailing separator
        temp / "Docs2" / "a.txt",         // shares the root's text as a prefix only
        temp / "a.txt",                   // beside the root
        docs / ".." / "Other" / "a.txt",  // leaves the root lexically
        "/elsewhere/a.txt",
    };
    for (const auto& file : outside) {
        EXPECT_THROW(remote_rel_for_file(docs, file), BackupError) << file;
    }
}

TEST(VersionedRemoteRel, StampsTheLastNameBeforeItsLastDot) {
    const ScopedTimeZone utc("UTC");
    // 2024-03-09 14:30:05 UTC, with a fraction that must be cut off, not rounded.
    const std::int64_t mtime_ns = 1709994605LL * 1000000000LL + 999999999LL;
    struct Case {
        const char* rel;
        const char* expected;
    };
    const Case cases[] = {
        {"Docs/report.pdf", "Docs/report__20240309-143005.pdf"},
        {"Docs/archive.tar.gz", "Docs/archive.tar__20240309-143005.gz"},
        {"Docs/.profile", "Docs/.profile__20240309-143005"},
        {"Docs/Makefile", "Docs/Makefile__20240309-143005"},
        {"Docs/.profile.bak", "Docs/.profile__20240309-143005.bak"},
        {"Docs/trailing.", "Docs/trailing__20240309-143005."},
        {"Docs.d/Makefile", "Docs.d/Makefile__20240309-143005"},  // dots of folders stay
        {"report.pdf", "report__20240309-143005.pdf"},
        {"A/B/C/d.txt", "A/B/C/d__20240309-143005.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versioned_remote_rel(c.rel, mtime_ns), c.expected) << c.rel;
    }
}

TEST(VersionedRemoteRel, UsesLocalTime) {
    const std::int64_t mtime_ns = 1709994605LL * 1000000000LL;  // 2024-03-09 14:30:05 UTC
    {
        // Central European time without needing the zone database: UTC+1 in March before DST.
        const ScopedTimeZone cet("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(versioned_remote_rel("a.txt", mtime_ns), "a__20240309-153005.txt");
        // Summer time: 2024-07-01 10:00:00 UTC is 12:00:00 local.
        EXPECT_EQ(versioned_remote_rel("a.txt", 1719828000LL * 1000000000LL),
                  "a__20240701-120000.txt");
    }
    {
        const ScopedTimeZone west("EST+5");
        EXPECT_EQ(versioned_remote_rel("a.txt", mtime_ns), "a__20240309-093005.txt");
    }
}

TEST(VersionedRemoteRel, TimesBefore1970RoundDown) {
    const ScopedTimeZone utc("UTC");
    EXPECT_EQ(versioned_remote_rel("a.txt", -1), "a__19691231-235959.txt");
    EXPECT_EQ(versioned_remote_rel("a.txt", 0), "a__19700101-000000.txt");
}

}  // namespace
}  // namespace vexmoor
