// The packed list of a scan: names in blocks, folders and roots held once, an open-addressed
// table of file numbers for the duplicate check and for lookups by path.
#include "engine/scan_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>

#include "core/case_fold.h"
#include "core/errors.h"

namespace vexmoor {
namespace {

// Names are copied into blocks of this size; a block never moves, so a name stays put.
constexpr std::size_t NAME_BLOCK_BYTES = 64 * 1024;

// A text made of two parts, compared as their concatenation without making it.
struct Joined {
    std::string_view first;
    std::string_view second;
};

// Byte order (as std::string compares) of two joined texts: < 0, 0 or > 0.
int compare_joined(Joined a, Joined b) {
    for (;;) {
        if (a.first.empty()) {
            a.first = std::exchange(a.second, {});
        }
        if (b.first.empty()) {
            b.first = std::exchange(b.second, {});
        }
        if (a.first.empty() || b.first.empty()) {
            return (a.first.empty() ? 0 : 1) - (b.first.empty() ? 0 : 1);
        }
        const std::size_t common = std::min(a.first.size(), b.first.size());
        if (const int order = std::memcmp(a.first.data(), b.first.data(), common); order != 0) {
            return order;
        }
        a.first.remove_prefix(common);
        b.first.remove_prefix(common);
    }
}

// The case-folded text, or nothing when folding would leave it as it is (ASCII without capitals,
// most names), which spares a copy per file.
std::optional<std::string> folded_if_changed(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80U || (c >= 'A' && c <= 'Z')) {
            std::string folded = case_fold(text);
            if (folded == text) {
                return std::nullopt;
            }
            return folded;
        }
    }
    return std::nullopt;
}

std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    a ^= b + 0x9E3779B97F4A7C15ULL + (a << 6) + (a >> 2);
    return a * 0xBF58476D1CE4E5B9ULL;
}

}  // namespace

struct ScanList::Impl {
    // A folder as files are joined to it: its resolved path with the separator that follows,
    // that text case-folded (shared by folders that differ in letter case only), and the root.
    struct Folder {
        std::string prefix;
        std::uint32_t key;  // index into keys
        std::uint32_t root;
    };
    // A file: its name, and right after it its case-folded name when that differs.
    struct File {
        std::uint64_t name_at = 0;
        std::int64_t size = 0;
        std::int64_t mtime_ns = 0;
        std::uint32_t folder = 0;
        std::uint16_t name_size = 0;
        std::uint16_t key_size = 0;  // 0: the name is its own key
    };

    char separator;
    std::vector<File> files;
    std::vector<Folder> folders;
    std::vector<std::string> keys;                                // case-folded folder prefixes
    std::vector<std::string> roots;                               // resolved source roots
    std::unordered_map<std::string, std::uint32_t> folder_index;  // root number, '\n', prefix
    std::unordered_map<std::string, std::uint32_t> key_index;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t block_used = NAME_BLOCK_BYTES;
    // Open addressing: 0 is a free slot, else a file's number + 1. At most half full.
    // A slot holds the upper half of its file's hash above the number, so that a probe passes
    // over other files without reading them (each read is a cache miss on a large list).
    mutable std::vector<std::uint64_t> table;
    std::int64_t total_bytes = 0;
    // The folder and root of the previous file: a walk adds a folder's files one after another.
    std::string last_prefix;
    std::uint32_t last_folder = 0;
    bool have_last_folder = false;
    std::uint32_t last_root = 0;
    bool have_last_root = false;
    // The folder key of the previous lookup by path.
    mutable std::string last_lookup_prefix;
    mutable std::optional<std::uint32_t> last_lookup_key;
    mutable bool have_last_lookup = false;
    mutable std::size_t next_guess = 0;  // the place after the last file found by path
    // The table of sorted places, made by the first lookup that needs it.

    explicit Impl(char sep) : separator(sep) {}

    [[nodiscard]] std::string_view name(const File& file) const {
        return {blocks[file.name_at / NAME_BLOCK_BYTES].get() + file.name_at % NAME_BLOCK_BYTES,
                file.name_size};
    }
    [[nodiscard]] std::string_view name_key(const File& file) const {
        if (file.key_size == 0) {
            return name(file);
        }
        return {blocks[file.name_at / NAME_BLOCK_BYTES].get() + file.name_at % NAME_BLOCK_BYTES +
                    file.name_size,
                file.key_size};
    }
    [[nodiscard]] std::uint64_t hash_of(std::uint32_t key, std::string_view name_key) const {
        return mix(key, std::hash<std::string_view>{}(name_key));
    }
    [[nodiscard]] std::uint64_t hash_of(const File& file) const {
        return hash_of(folders[file.folder].key, name_key(file));
    }

    std::uint64_t store_name(std::string_view text, std::string_view folded) {
        const std::size_t bytes = text.size() + folded.size();
        if (bytes > NAME_BLOCK_BYTES) {
            throw BackupError("A file name is too long to list: " + std::string(text));
        }
        if (block_used + bytes > NAME_BLOCK_BYTES) {
            blocks.push_back(std::make_unique<char[]>(NAME_BLOCK_BYTES));
            block_used = 0;
        }
        char* at = blocks.back().get() + block_used;
        // An empty view may hold no pointer, which memcpy must not be given.
        if (!text.empty()) {
            std::memcpy(at, text.data(), text.size());
        }
        if (!folded.empty()) {
            std::memcpy(at + text.size(), folded.data(), folded.size());
        }
        const std::uint64_t offset = (blocks.size() - 1) * NAME_BLOCK_BYTES + block_used;
        block_used += bytes;
        return offset;
    }

    std::uint32_t intern_root(std::string_view root) {
        if (have_last_root && roots[last_root] == root) {
            return last_root;
        }
        const auto found = std::find(roots.begin(), roots.end(), root);
        last_root = static_cast<std::uint32_t>(found - roots.begin());
        if (found == roots.end()) {
            roots.emplace_back(root);
        }
        have_last_root = true;
        return last_root;
    }

    std::uint32_t intern_key(std::string key) {
        const auto [at, added] =
            key_index.try_emplace(std::move(key), static_cast<std::uint32_t>(keys.size()));
        if (added) {
            keys.push_back(at->first);
        }
        return at->second;
    }

    std::uint32_t intern_folder(std::string_view folder, std::uint32_t root) {
        std::string prefix(folder);
        if (prefix.empty() || prefix.back() != separator) {
            prefix += separator;
        }
        if (have_last_folder && folders[last_folder].root == root && last_prefix == prefix) {
            return last_folder;
        }
        std::string lookup = std::to_string(root) + '\n' + prefix;
        auto found = folder_index.find(lookup);
        if (found == folder_index.end()) {
            const auto key = intern_key(case_fold(prefix));
            found =
                folder_index.emplace(std::move(lookup), static_cast<std::uint32_t>(folders.size()))
                    .first;
            folders.push_back(Folder{prefix, key, root});
        }
        last_folder = found->second;
        last_prefix = std::move(prefix);
        have_last_folder = true;
        return last_folder;
    }

    static std::uint64_t slot_value(std::uint64_t hash, std::size_t index) {
        return (hash & 0xFFFFFFFF00000000ULL) | static_cast<std::uint32_t>(index + 1);
    }
    static std::uint32_t number_in(std::uint64_t value) {
        return static_cast<std::uint32_t>(value);  // the file's number + 1, 0 when free
    }

    // The slot holding a file of this key (whose hash is `hash`), or the free slot where it
    // would go.
    std::size_t slot_of(std::uint64_t hash, std::uint32_t key, std::string_view folded_name) const {
        const std::size_t mask = table.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint64_t held = table[slot];
            if (number_in(held) == 0) {
                return slot;
            }
            if ((held ^ hash) >> 32 != 0) {
                continue;
            }
            const File& file = files[number_in(held) - 1];
            if (folders[file.folder].key == key && name_key(file) == folded_name) {
                return slot;
            }
        }
    }

    void rebuild_table(std::size_t capacity) const {
        table.assign(capacity, 0);
        const std::size_t mask = capacity - 1;
        for (std::size_t index = 0; index < files.size(); ++index) {
            const std::uint64_t hash = hash_of(files[index]);
            std::size_t slot = hash & mask;
            while (number_in(table[slot]) != 0) {
                slot = (slot + 1) & mask;
            }
            table[slot] = slot_value(hash, index);
        }
    }

    void make_room() {
        if ((files.size() + 1) * 2 > table.size()) {
            rebuild_table(std::max<std::size_t>(1024, table.size() * 2));
        }
    }

    // For the sort: each folder key's place among the keys in byte order, and the end of the
    // run of places whose keys start with it (its sub-folders).
    std::vector<std::uint32_t> key_rank;
    std::vector<std::uint32_t> key_rank_end;

    void rank_keys() {
        std::vector<std::uint32_t> by_text(keys.size());
        for (std::uint32_t key = 0; key < by_text.size(); ++key) {
            by_text[key] = key;
        }
        std::sort(by_text.begin(), by_text.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        key_rank.assign(keys.size(), 0);
        key_rank_end.assign(keys.size(), 0);
        for (std::uint32_t rank = 0; rank < by_text.size(); ++rank) {
            key_rank[by_text[rank]] = rank;
        }
        for (std::uint32_t rank = 0; rank < by_text.size(); ++rank) {
            const std::string& key = keys[by_text[rank]];
            std::uint32_t end = rank + 1;
            while (end < by_text.size() && keys[by_text[end]].starts_with(key)) {
                ++end;
            }
            key_rank_end[by_text[rank]] = end;
        }
    }

    // The order of the files' keys (folder key, then case-folded name), decided by the places
    // of their folder keys unless one folder key starts with the other.
    [[nodiscard]] bool less(const File& a, const File& b) const {
        const std::uint32_t key_a = folders[a.folder].key;
        const std::uint32_t key_b = folders[b.folder].key;
        if (key_a == key_b) {
            return name_key(a) < name_key(b);
        }
        const std::uint32_t rank_a = key_rank[key_a];
        const std::uint32_t rank_b = key_rank[key_b];
        const bool a_holds_b = rank_a < rank_b && rank_b < key_rank_end[key_a];
        const bool b_holds_a = rank_b < rank_a && rank_a < key_rank_end[key_b];
        if (!a_holds_b && !b_holds_a) {
            return rank_a < rank_b;
        }
        return compare_joined({keys[key_a], name_key(a)}, {keys[key_b], name_key(b)}) < 0;
    }
};

ScanList::ScanList(char separator) : impl_(std::make_unique<Impl>(separator)) {}
ScanList::~ScanList() = default;
ScanList::ScanList(ScanList&&) noexcept = default;
ScanList& ScanList::operator=(ScanList&&) noexcept = default;

bool ScanList::add(std::string_view folder, std::string_view name, std::string_view root,
                   std::int64_t size, std::int64_t mtime_ns) {
    Impl& list = *impl_;
    if (list.files.size() >= UINT32_MAX - 1) {
        throw BackupError("Too many files to list in one run.");
    }
    const std::uint32_t folder_number = list.intern_folder(folder, list.intern_root(root));
    const std::optional<std::string> folded = folded_if_changed(name);
    const std::string_view key = folded ? std::string_view(*folded) : name;
    list.make_room();
    const std::uint32_t folder_key = list.folders[folder_number].key;
    const std::uint64_t hash = list.hash_of(folder_key, key);
    const std::size_t slot = list.slot_of(hash, folder_key, key);
    if (Impl::number_in(list.table[slot]) != 0) {
        return false;
    }
    Impl::File file;
    file.name_at = list.store_name(name, folded ? key : std::string_view());
    file.name_size = static_cast<std::uint16_t>(name.size());
    file.key_size = folded ? static_cast<std::uint16_t>(key.size()) : 0;
    file.size = size;
    file.mtime_ns = mtime_ns;
    file.folder = folder_number;
    list.files.push_back(file);
    list.table[slot] = Impl::slot_value(hash, list.files.size() - 1);
    list.total_bytes += size;
    return true;
}

void ScanList::sort() {
    Impl& list = *impl_;
    list.rank_keys();
    const auto by_key = [&list](const Impl::File& a, const Impl::File& b) {
        return list.less(a, b);
    };
    if (std::is_sorted(list.files.begin(), list.files.end(), by_key)) {
        return;
    }
    // The table numbers files by their place: it is freed, and made for the new places only
    // when a lookup by path needs it (see find).
    std::vector<std::uint64_t>().swap(list.table);
    std::sort(list.files.begin(), list.files.end(), by_key);
}

std::size_t ScanList::size() const {
    return impl_->files.size();
}

ScanEntry ScanList::entry(std::size_t position) const {
    const Impl& list = *impl_;
    const Impl::File& file = list.files.at(position);
    const Impl::Folder& folder = list.folders[file.folder];
    ScanEntry entry;
    entry.path.reserve(folder.prefix.size() + file.name_size);
    entry.path.append(folder.prefix).append(list.name(file));
    entry.root = list.roots[folder.root];
    entry.size = file.size;
    entry.mtime_ns = file.mtime_ns;
    return entry;
}

std::int64_t ScanList::file_size(std::size_t position) const {
    return impl_->files.at(position).size;
}

std::int64_t ScanList::file_mtime_ns(std::size_t position) const {
    return impl_->files.at(position).mtime_ns;
}

std::int64_t ScanList::total_bytes() const {
    return impl_->total_bytes;
}

std::optional<std::size_t> ScanList::find(std::string_view path) const {
    const Impl& list = *impl_;
    const std::size_t cut = path.rfind(list.separator);
    if (cut == std::string_view::npos || list.files.empty()) {
        return std::nullopt;
    }
    const std::string_view prefix = path.substr(0, cut + 1);
    const std::string_view name = path.substr(cut + 1);
    const auto is_at = [&](std::size_t position) {
        const Impl::File& file = list.files[position];
        return list.name(file) == name && list.folders[file.folder].prefix == prefix;
    };
    // The manifest gives its rows in the order they were first written, which is the order of
    // the run that wrote them: most lookups find the file after the one found before, without
    // the table.
    if (list.next_guess < list.files.size() && is_at(list.next_guess)) {
        return list.next_guess++;
    }
    if (list.table.empty()) {
        list.rebuild_table(std::max<std::size_t>(1024, std::bit_ceil(list.files.size() * 2)));
    }
    // Rows of one folder tend to come one after another.
    if (!list.have_last_lookup || list.last_lookup_prefix != prefix) {
        const auto key = list.key_index.find(case_fold(prefix));
        list.last_lookup_prefix = prefix;
        list.have_last_lookup = true;
        list.last_lookup_key =
            key == list.key_index.end() ? std::nullopt : std::optional<std::uint32_t>(key->second);
    }
    if (!list.last_lookup_key) {
        return std::nullopt;
    }
    const std::optional<std::string> folded = folded_if_changed(name);
    const std::string_view folded_name = folded ? std::string_view(*folded) : name;
    const std::uint32_t held = Impl::number_in(list.table[list.slot_of(
        list.hash_of(*list.last_lookup_key, folded_name), *list.last_lookup_key, folded_name)]);
    if (held == 0) {
        return std::nullopt;
    }
    if (!is_at(held - 1)) {
        return std::nullopt;
    }
    list.next_guess = held;
    return held - 1;
}

}  // namespace vexmoor
