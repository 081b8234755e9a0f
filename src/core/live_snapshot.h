// What one live scan saw of the kept sources: every file's path with its time and size, held
// as small as still tells any change from the previous scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace vexmoor {

// A snapshot is only ever compared with another, so a file's path is kept as two independent
// 64-bit digests of its text beside its exact modification time and size (32 bytes a file: a
// million files take 32 MB, where a map of the path texts took 170 MB). Two snapshots are
// equal when they hold the same paths with the same facts; a path recorded twice counts once,
// with the facts recorded last.
class LiveSnapshot {
  public:
    // Modification time in ns, size in bytes.
    using Facts = std::pair<std::int64_t, std::int64_t>;

    LiveSnapshot() = default;
    LiveSnapshot(std::initializer_list<std::pair<std::string_view, Facts>> files);

    void insert_or_assign(std::string_view path, Facts facts);

    // Puts what was recorded in its lasting order. A snapshot is sealed before it is compared,
    // counted or shared with another thread.
    void seal();

    [[nodiscard]] std::size_t size() const { return records_.size(); }
    [[nodiscard]] bool empty() const { return records_.empty(); }

    friend bool operator==(const LiveSnapshot& a, const LiveSnapshot& b);

  private:
    struct Record {
        std::uint64_t path_digest = 0;
        std::uint64_t path_check = 0;
        std::int64_t mtime_ns = 0;
        std::int64_t size = 0;
        friend bool operator==(const Record&, const Record&) = default;
    };
    std::vector<Record> records_;
};

}  // namespace vexmoor
