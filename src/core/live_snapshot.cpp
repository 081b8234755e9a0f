// The live snapshot's records: digests of the path, sorted, one per path.
#include "core/live_snapshot.h"

#include <algorithm>
#include <functional>

namespace vexmoor {
namespace {

// FNV-1a, 64 bits: a second digest unrelated to std::hash's, so that two paths share a record
// only if both collide.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t digest = 0xCBF29CE484222325ULL;
    for (const char c : text) {
        digest ^= static_cast<unsigned char>(c);
        digest *= 0x100000001B3ULL;
    }
    return digest;
}

}  // namespace

LiveSnapshot::LiveSnapshot(std::initializer_list<std::pair<std::string_view, Facts>> files) {
    for (const auto& [path, facts] : files) {
        insert_or_assign(path, facts);
    }
    seal();
}

void LiveSnapshot::insert_or_assign(std::string_view path, Facts facts) {
    records_.push_back(
        Record{std::hash<std::string_view>{}(path), fnv1a(path), facts.first, facts.second});
}

void LiveSnapshot::seal() {
    const auto same_path = [](const Record& a, const Record& b) {
        return a.path_digest == b.path_digest && a.path_check == b.path_check;
    };
    std::stable_sort(records_.begin(), records_.end(), [](const Record& a, const Record& b) {
        return a.path_digest != b.path_digest ? a.path_digest < b.path_digest
                                              : a.path_check < b.path_check;
    });
    // Of a path recorded more than once the last record holds.
    std::size_t kept = 0;
    for (std::size_t index = 0; index < records_.size(); ++index) {
        if (kept > 0 && same_path(records_[kept - 1], records_[index])) {
            records_[kept - 1] = records_[index];
        } else {
            records_[kept++] = records_[index];
        }
    }
    records_.resize(kept);
}

bool operator==(const LiveSnapshot& a, const LiveSnapshot& b) {
    return a.records_ == b.records_;
}

}  // namespace vexmoor
