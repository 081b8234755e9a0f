// The packed scan list: the run's order (case-folded full paths, byte by byte), one file per
// case-folded path, lookups by the exact path, with either separator.
#include "engine/scan_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/case_fold.h"

namespace vexmoor {
namespace {

// Checks the packed list against answers built the plain way. The order test gives the same folder
// and name pairs to the list and to a vector of joined path texts, sorts both, and compares what
// paths_of reads back with reference_order. The other tests pin which of several adds is kept when
// their paths fold to the same text, and that a lookup hits on the exact path alone. In each test
// the list is sorted after the last add and before entries are read or looked up.
struct Added {
    std::string folder;
    std::string name;
};

std::vector<std::string> paths_of(const ScanList& list) {
    std::vector<std::string> out;
    for (std::size_t position = 0; position < list.size(); ++position) {
        out.push_back(list.entry(position).path);
    }
    return out;
}

// The order a list of whole path texts sorted by their case-folded form gives.
std::vector<std::string> reference_order(std::vector<std::string> paths) {
    // std::sort may put equal elements in either order, so no two paths of a case may fold to the
    // same text.
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return case_fold(a) < case_fold(b);
    });
    return paths;
}

TEST(ScanList, OrderIsThatOfTheCaseFoldedFullPaths) {
    struct Case {
        const char* what;
        char separator;
        std::vector<Added> files;
    };
    // In the first case '.' is 0x2E, '/' 0x2F and '0' 0x30, so b.txt comes before the files inside
    // folder b, and b0 after them. Listing folder by folder would give another order.
    const std::vector<Case> cases = {
        {"a folder's files among its sub-folders' (\"b.txt\" < \"b/\" < \"b0\")",
         '/',
         {{"/d/a/b", "x"},
          {"/d/a", "b.txt"},
          {"/d/a", "b0"},
          {"/d/a/b-c", "y"},
          {"/d/a", "b"},
          {"/d/a/b/c", "z"},
          {"/d", "a"},
          {"/d/a", "a"}}},
        {"letter case ignored, capitals and non-ASCII names",
         '/',
         {{"/Docs", "b.txt"},
          {"/Docs", "A.txt"},
          {"/docs2", "a"},
          {"/Docs/Sub", "c.txt"},
          {"/Docs", "\xC3\x84rger.txt"},
          {"/Docs", "Zebra"},
          {"/Docs", "\xC3\xA4pfel"}}},
        {"the root folder and Windows separators",
         '\\',
         {{"C:\\", "pagefile.txt"},
          {"C:\\Users\\Ann", "notes.txt"},
          {"C:\\Users", "a.txt"},
          {"c:\\Users\\Ann\\Docs", "x.txt"},
          {"C:\\Users\\Ann.old", "y.txt"}}},
    };
    for (const Case& c : cases) {
        ScanList list(c.separator);
        std::vector<std::string> expected;
        for (const Added& file : c.files) {
            ASSERT_TRUE(list.add(file.folder, file.name, "/root", 1, 2)) << c.what;
            std::string path = file.folder;
            if (path.back() != c.separator) {
                path += c.separator;
            }
            expected.push_back(path + file.name);
        }
        list.sort();
        EXPECT_EQ(paths_of(list), reference_order(expected)) << c.what;
    }
}

TEST(ScanList, OneFilePerCaseFoldedPathTheFirstStays) {
    ScanList list('/');
    EXPECT_TRUE(list.add("/Docs", "a.txt", "/Docs", 5, 50));
    EXPECT_TRUE(list.add("/Docs", "b.txt", "/Docs", 6, 60));
    EXPECT_FALSE(list.add("/Docs", "a.txt", "/Other", 7, 70));  // the same file again
    EXPECT_FALSE(list.add("/DOCS", "A.TXT", "/DOCS", 8, 80));   // the same path in other case
    EXPECT_TRUE(list.add("/DOCS", "c.txt", "/DOCS", 9, 90));
    list.sort();

    ASSERT_EQ(list.size(), 3U);
    // 5 + 6 + 9: the refused adds of 7 and 8 bytes don't count.
    EXPECT_EQ(list.total_bytes(), 20);
    const ScanEntry first = list.entry(0);
    EXPECT_EQ(first.path, "/Docs/a.txt");
    EXPECT_EQ(first.root, "/Docs");
    EXPECT_EQ(first.size, 5);
    EXPECT_EQ(first.mtime_ns, 50);
    // The folder keeps the spelling of its own add, although /Docs came first and folds to the
    // same text.
    EXPECT_EQ(list.entry(2).path, "/DOCS/c.txt");
    EXPECT_EQ(list.entry(2).root, "/DOCS");
}

TEST(ScanList, FindsAFileByItsExactPathOnly) {
    ScanList list('/');
    for (int index = 0; index < 3000; ++index) {
        // Each of the 30 folders gets 100 files. F1207 lands in d7, since 1207 % 30 is 7, so the
        // same name under d8 must miss.
        const std::string folder = "/tree/d" + std::to_string(index % 30);
        ASSERT_TRUE(list.add(folder, "F" + std::to_string(index), "/tree", index, index));
    }
    ASSERT_TRUE(list.add("/", "top", "/", 1, 1));
    list.sort();

    for (const char* path : {"/tree/d7/F1207", "/tree/d0/F0", "/top"}) {
        const auto found = list.find(path);
        ASSERT_TRUE(found) << path;
        EXPECT_EQ(list.entry(*found).path, path);
    }
    // The misses in turn: the name in other case, the folder in other case, the wrong folder, a
    // folder alone, a name alone, and a separator too many.
    for (const char* path : {"/tree/d7/f1207", "/TREE/d7/F1207", "/tree/d8/F1207", "/tree/d7",
                             "F1207", "/tree/d7/F1207/"}) {
        EXPECT_FALSE(list.find(path)) << path;
    }
}

}  // namespace
}  // namespace vexmoor
