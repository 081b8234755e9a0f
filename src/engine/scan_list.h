// The files a backup scan found, packed for whole drives: each name once beside its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexmoor {

// One file of a scan as the run takes it from the list.
struct ScanEntry {
    std::string path;  // absolute, links resolved
    std::string root;  // the folder its remote name is made from, resolved
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
};

// Every file of a scan, each listed once by its case-folded resolved path, and after sort() in
// the run's order (that path compared byte by byte). A file costs its entry (32 bytes), its
// name and a slot of the duplicate table: folders and roots are held once, and a path or a sort
// key is made only when asked for or compared, so a million files take some 60 MB, not 400.
class ScanList {
  public:
    // `separator` joins a folder's resolved path and a name ('\\' on Windows, '/' elsewhere).
    explicit ScanList(char separator);
    ~ScanList();
    ScanList(ScanList&&) noexcept;
    ScanList& operator=(ScanList&&) noexcept;

    // Lists the file `name` of the resolved folder `folder` under `root`, unless a file of the
    // same case-folded path is listed already (the first one found stays). True when listed.
    bool add(std::string_view folder, std::string_view name, std::string_view root,
             std::int64_t size, std::int64_t mtime_ns);

    // Puts the files in the run's order; the positions below count in that order from then on.
    void sort();

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] ScanEntry entry(std::size_t position) const;
    [[nodiscard]] std::int64_t file_size(std::size_t position) const;
    [[nodiscard]] std::int64_t file_mtime_ns(std::size_t position) const;
    [[nodiscard]] std::int64_t total_bytes() const;

    // The position of the file whose resolved path is exactly `path`, if it is listed. Quickest
    // for paths asked in the list's order; it remembers where it found the last one, so one
    // thread at a time.
    [[nodiscard]] std::optional<std::size_t> find(std::string_view path) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vexmoor
