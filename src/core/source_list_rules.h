// Rules of the source list and of a manual run that need no window: drop text, status texts,
// the checks before a run starts, and which one-time sources a finished run may take off the list.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/network_drives.h"
#include "core/worker_events.h"
#include "platform/path_syntax.h"

namespace vexmoor {

inline constexpr std::string_view SOURCE_KEEP_MARK = "[x]";
inline constexpr std::string_view SOURCE_ONE_TIME_MARK = "[ ]";

inline constexpr std::string_view MANUAL_RUN = "manual";
inline constexpr std::string_view SCHEDULED_RUN = "schedule";

inline constexpr std::string_view NO_SOURCES_MANUAL_MESSAGE = "Add at least one source item.";
inline constexpr std::string_view NO_SOURCES_SCHEDULE_MESSAGE =
    "Check Keep on at least one source item.";
inline constexpr std::string_view ALL_SOURCES_ON_STORAGE_MESSAGE =
    "The selected source item is the mapped Vexmoor Storage drive.\n\nChoose local PC folders or "
    "files to back up. The Vexmoor mapped drive is the destination view, not a backup source.";
inline constexpr std::string_view SOME_SOURCES_ON_STORAGE_MESSAGE =
    "One or more Vexmoor mapped-drive source items will be skipped.\n\nThis prevents Windows from "
    "downloading Storage files just to check whether they need backup.";
inline constexpr std::string_view STORAGE_DRIVE_SOURCE_REFUSED_MESSAGE =
    "Vexmoor Drive is already the mapped Storage drive.\n\nDo not add it as a backup source, "
    "because Windows has to download files from Storage before the backup app can check or skip "
    "them.\n\nChoose local PC folders or files instead.";

// Splits drop text written as a list: items separated by white space, an item with white space
// in braces ({C:/My Files/a b.txt} C:/Data). Text that is not a well-formed list is one item.
// Backslashes are kept as they are: they are Windows path separators, never escapes here.
// Items are trimmed; empty ones are dropped.
std::vector<std::string> parse_dropped_source_paths(std::string_view data);

// "s" unless n is 1.
std::string_view plural_s(std::int64_t n);

// "Added {n} {one-time|scheduled} source {label}{s}."
std::string added_sources_status(std::int64_t n, bool scheduled, std::string_view label);

// "Added {n} one-time source item{s}. Check Keep to include in schedules."
std::string dropped_sources_status(std::int64_t n);

// "Removed {n} one-time source item{s} after backup."
std::string removed_one_time_sources_text(std::int64_t n);

enum class RunSourcesCheck {
    ok,
    no_sources,
    all_on_storage_drive,   // refused
    some_on_storage_drive,  // a manual run warns and goes on
};

// What the sources of a run that is about to start amount to, given the drive inventory.
RunSourcesCheck check_run_sources(const std::vector<std::string>& sources,
                                  const NetworkDriveInventory& inventory);

// "Start backup now?\n\nSource items: {count}\nDestination: {remote root}"
std::string start_backup_question(std::size_t count, std::string_view remote_root);

// Follows the skipped-source events of one run and tells which of its sources it actually found:
// a source the run reports as missing, on the mapped storage drive, a system folder, or
// unreadable at its top was never backed up and must stay on the list. The run names a source by
// the path it scanned, "~" expanded to the home folder; an event costs one lookup, however long
// the list.
class RunSourceTracker {
  public:
    RunSourceTracker() = default;
    RunSourceTracker(std::vector<std::string> one_time_sources, PathSyntax syntax);
    // The same with the sources' identities (source_identity with this syntax) already known.
    RunSourceTracker(std::vector<std::string> one_time_sources, std::vector<std::string> identities,
                     PathSyntax syntax);
    // The maps look into the texts the tracker holds: it moves, it is not copied.
    RunSourceTracker(RunSourceTracker&&) noexcept = default;
    RunSourceTracker& operator=(RunSourceTracker&&) noexcept = default;
    RunSourceTracker(const RunSourceTracker&) = delete;
    RunSourceTracker& operator=(const RunSourceTracker&) = delete;

    void note_skipped(const SourceSkippedEvent& skipped);

    // The one-time sources of the run, as identities, minus those the run did not find.
    [[nodiscard]] std::set<std::string> found_one_time_identities() const;

  private:
    // The sources whose scanned identity or text is this: a first one, and the next of each.
    using Index = std::unordered_map<std::string_view, std::size_t>;
    void index(Index& by, std::vector<std::size_t>& next, std::string_view key, std::size_t i);
    void not_found(const Index& by, const std::vector<std::size_t>& next, std::string_view key);

    PathSyntax syntax_ = PathSyntax::posix;
    std::vector<std::string> sources_;
    std::vector<std::string> identities_;  // of each one-time source, as the list knows it
    std::vector<std::string>
        home_scanned_;  // "~" sources: the path the scan names, and its identity
    // The identity of the path the run scanned, and its exact text (which an unreadable item is
    // reported by), each to the sources it stands for.
    Index by_scanned_identity_;
    Index by_scanned_text_;
    std::vector<std::size_t> next_same_identity_;
    std::vector<std::size_t> next_same_text_;
    std::unordered_set<std::string> not_found_;
};

}  // namespace vexmoor
