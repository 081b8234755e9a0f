// Rules of the source list and of a manual run that need no window.
#include "core/source_list_rules.h"

#include <algorithm>
#include <optional>

#include "core/path_rules.h"
#include "core/source_paths.h"
#include "core/text_rules.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

// Turns dropped text into source paths, words the status texts, checks a run's sources, and tracks
// which one-time sources a run passed over. The tracker is built before the run's lines arrive: it
// indexes each source by the identity and the text of its scanned path. Log lines are then looked
// up in those indexes and mark identities as not found. What remains unmarked at the end is the
// result, so it is meaningful only after the run's lines have been fed in.
bool is_list_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The items of a well-formed list, or nothing when the text is not one.
std::optional<std::vector<std::string>> split_list(std::string_view text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && is_list_space(text[i])) {
            ++i;
        }
        // Empty or all-blank text is a well-formed list without items, which differs from the
        // nullopt given for malformed text.
        if (i >= n) {
            return items;
        }
        std::string item;
        if (text[i] == '{') {
            int depth = 1;
            std::size_t j = i + 1;
            // Inner braces are counted, so balanced ones stay part of the item. The loop leaves j
            // one past the closing brace: for "{a b} c" it ends at 5, and the item is the 5 - 0 -
            // 2 = 3 characters from index 1, "a b".
            for (; j < n && depth > 0; ++j) {
                if (text[j] == '{') {
                    ++depth;
                } else if (text[j] == '}') {
                    --depth;
                }
            }
            if (depth != 0) {
                return std::nullopt;
            }
            item.assign(text.substr(i + 1, j - i - 2));
            i = j;
        } else if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            item.assign(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const std::size_t start = i;
            while (i < n && !is_list_space(text[i])) {
                if (text[i] == '{' || text[i] == '}' || text[i] == '"') {
                    // A brace or quote inside a bare word makes no well-formed list here.
                    return std::nullopt;
                }
                ++i;
            }
            item.assign(text.substr(start, i - start));
        }
        if (i < n && !is_list_space(text[i])) {
            return std::nullopt;  // a closing brace or quote must end its item
        }
        items.push_back(std::move(item));
    }
}

}  // namespace

std::vector<std::string> parse_dropped_source_paths(std::string_view data) {
    std::vector<std::string> raw;
    if (auto items = split_list(data)) {
        raw = std::move(*items);
    } else {
        // Malformed text is kept whole, even with spaces in it: "C:/My {1}.txt" fails at the brace
        // inside its second word and so becomes a single path.
        raw.emplace_back(data);
    }
    std::vector<std::string> paths;
    for (const std::string& item : raw) {
        std::string trimmed = trim_text(item);
        if (!trimmed.empty()) {
            paths.push_back(std::move(trimmed));
        }
    }
    return paths;
}

std::string_view plural_s(std::int64_t n) {
    return n == 1 ? "" : "s";
}

// The label has to be singular, as the plural ending is attached straight to it: n = 2 with
// "folder" gives "folders".
std::string added_sources_status(std::int64_t n, bool scheduled, std::string_view label) {
    return "Added " + std::to_string(n) + (scheduled ? " scheduled" : " one-time") + " source " +
           std::string(label) + std::string(plural_s(n)) + ".";
}

std::string dropped_sources_status(std::int64_t n) {
    return "Added " + std::to_string(n) + " one-time source item" + std::string(plural_s(n)) +
           ". Check Keep to include in schedules.";
}

std::string removed_one_time_sources_text(std::int64_t n) {
    return "Removed " + std::to_string(n) + " one-time source item" + std::string(plural_s(n)) +
           " after backup.";
}

RunSourcesCheck check_run_sources(const std::vector<std::string>& sources,
                                  const NetworkDriveInventory& inventory) {
    // Must be tested first: with no sources the count below would be 0 and the answer would be ok.
    if (sources.empty()) {
        return RunSourcesCheck::no_sources;
    }
    std::size_t on_drive = 0;
    for (const std::string& source : sources) {
        if (is_vexmoor_storage_path(source, inventory)) {
            ++on_drive;
        }
    }
    if (on_drive == 0) {
        return RunSourcesCheck::ok;
    }
    return on_drive == sources.size() ? RunSourcesCheck::all_on_storage_drive
                                      : RunSourcesCheck::some_on_storage_drive;
}

std::string start_backup_question(std::size_t count, std::string_view remote_root) {
    return "Start backup now?\n\nSource items: " + std::to_string(count) +
           "\nDestination: " + std::string(remote_root);
}

namespace {

std::vector<std::string> identities_of(const std::vector<std::string>& sources, PathSyntax syntax) {
    std::vector<std::string> identities;
    identities.reserve(sources.size());
    for (const std::string& source : sources) {
        identities.push_back(source_identity(source, syntax));
    }
    return identities;
}

}  // namespace

// The list is copied, not moved, into the first argument, because the second argument reads it too
// and the order in which arguments are evaluated is not fixed.
RunSourceTracker::RunSourceTracker(std::vector<std::string> one_time_sources, PathSyntax syntax)
    : RunSourceTracker(one_time_sources, identities_of(one_time_sources, syntax), syntax) {}

RunSourceTracker::RunSourceTracker(std::vector<std::string> one_time_sources,
                                   std::vector<std::string> identities, PathSyntax syntax)
    : syntax_(syntax), sources_(std::move(one_time_sources)), identities_(std::move(identities)) {
    const std::size_t count = sources_.size();
    // The value count is no valid position, so it marks the end of a chain. Every source starts as
    // a chain of its own.
    next_same_identity_.assign(count, count);
    next_same_text_.assign(count, count);
    by_scanned_identity_.reserve(count);
    by_scanned_text_.reserve(count);
    // Views into home_scanned_ stay valid: it never grows past what is reserved here.
    home_scanned_.reserve(2 * static_cast<std::size_t>(std::count_if(
                                  sources_.begin(), sources_.end(), [](const std::string& source) {
                                      return source.starts_with('~');
                                  })));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& source = sources_[i];
        // Only "~" makes the scanned path another one than the source as written.
        if (source.starts_with('~')) {
            home_scanned_.push_back(path_to_utf8(expand_home(source, syntax)));
            home_scanned_.push_back(source_identity(home_scanned_.back(), syntax));
            const std::string& scanned = home_scanned_[home_scanned_.size() - 2];
            // These keys view home_scanned_, while those of other sources view sources_ and
            // identities_. None of the three may be changed once indexed.
            index(by_scanned_identity_, next_same_identity_, home_scanned_.back(), i);
            index(by_scanned_text_, next_same_text_, scanned, i);
        } else {
            index(by_scanned_identity_, next_same_identity_, identities_[i], i);
            index(by_scanned_text_, next_same_text_, source, i);
        }
    }
}

// Links sources that share a key, newest first, without a list per key. If sources 0 and 2 of
// three share one, the map first holds 0; then next[2] becomes 0 and the map holds 2. A walk
// visits 2, then 0, then reads 3 and stops. Sources have to be indexed once each, or a chain could
// loop.
void RunSourceTracker::index(Index& by, std::vector<std::size_t>& next, std::string_view key,
                             std::size_t i) {
    const auto [place, fresh] = by.try_emplace(key, i);
    if (!fresh) {
        next[i] = place->second;
        place->second = i;
    }
}

void RunSourceTracker::not_found(const Index& by, const std::vector<std::size_t>& next,
                                 std::string_view key) {
    const auto found = by.find(key);
    if (found == by.end()) {
        return;
    }
    for (std::size_t i = found->second; i < next.size(); i = next[i]) {
        // Records the identity from the list, not that of the scanned path. The two can differ for
        // a "~" source, and the final result is filtered by the list's identity.
        not_found_.insert(identities_[i]);
    }
}

void RunSourceTracker::note_skipped(const SourceSkippedEvent& skipped) {
    if (identities_.empty()) {
        return;
    }
    if (skipped.reason == SourceSkipReason::unreadable) {
        // Reported by the exact path that could not be read; only the item itself counts.
        not_found(by_scanned_text_, next_same_text_, skipped.item);
    } else {
        not_found(by_scanned_identity_, next_same_identity_,
                  source_identity(skipped.item, syntax_));
    }
}

// Returns a set, so sources listed twice under one identity appear once, and marking that identity
// drops them together.
std::set<std::string> RunSourceTracker::found_one_time_identities() const {
    std::set<std::string> found;
    for (const std::string& identity : identities_) {
        if (!not_found_.contains(identity)) {
            found.insert(identity);
        }
    }
    return found;
}

}  // namespace vexmoor
