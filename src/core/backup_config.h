// The configuration record with its defaults and derived values; stored as config.json.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/constants.h"

namespace vexmoor {

inline constexpr std::string_view DEFAULT_SCHEDULE_NAME = "Manual only";
inline constexpr std::string_view DEFAULT_WEEKLY_BACKUP_DAY = "Monday";
inline constexpr std::string_view DEFAULT_DAILY_BACKUP_TIME = "02:00";

// The record's member names are those of config.json. In the code's own words: `folders` are the
// source items (folders, drives and files alike), and a source listed in `scheduled_sources`
// is kept (marked Keep), that is, part of the schedule.
struct BackupConfig {
    std::string storage_url{DEFAULT_STORAGE_URL};
    std::string username;
    std::string password;  // plain text in memory only
    std::string device_name;
    std::string destination_root{DEFAULT_DESTINATION_ROOT};
    std::string schedule{DEFAULT_SCHEDULE_NAME};
    std::string schedule_day{DEFAULT_WEEKLY_BACKUP_DAY};
    std::string schedule_time{DEFAULT_DAILY_BACKUP_TIME};
    bool schedule_enabled = false;
    bool minimize_to_tray = true;
    bool start_on_windows_startup = false;
    bool start_minimized_on_startup = false;
    bool remember_login = true;
    std::vector<std::string> folders;
    std::vector<std::string> scheduled_sources;
    std::string last_backup_at;
    std::string last_backup_summary;
    // Added settings, stored after the others and only when they differ from these defaults,
    // so a file that uses none of them is written as before.
    bool notify_on_failure = true;                // tray notices of failed runs
    std::vector<std::string> exclusion_patterns;  // the user's own, see exclusion_patterns.h
    double upload_limit_mbps = 0.0;               // MB/s (1024 x 1024 bytes) for all files; 0: none

    // True when the path's source identity equals that of some kept source. One question costs
    // a pass over scheduled_sources: for every source at once, use kept_marks().
    [[nodiscard]] bool source_is_scheduled(std::string_view path) const;

    // For each source of `folders`, in order, whether it is marked Keep: source_is_scheduled of
    // every source, with each identity computed once.
    [[nodiscard]] std::vector<bool> kept_marks() const;

    // The source identities of scheduled_sources: a source is marked Keep when its identity is
    // among them.
    [[nodiscard]] std::unordered_set<std::string> kept_identities() const;

    // Whether some source of `folders` is marked Keep (scheduled_folders() is not empty).
    [[nodiscard]] bool has_kept_source() const;

    // The sources of `folders`, in order and with their own text, that are marked Keep.
    [[nodiscard]] std::vector<std::string> scheduled_folders() const;

    // An independent copy whose sources and kept sources are both scheduled_folders().
    [[nodiscard]] BackupConfig copy_for_schedule() const;

    // remote_join(destination_root, device_name or default_device_name()).
    [[nodiscard]] std::string remote_root() const;
    // The same with the default device name given by the caller; an empty default gives the
    // name of a device without a host name ("Windows-PC Backup").
    [[nodiscard]] std::string remote_root(std::string_view default_device) const;

    // Reads CONFIG_PATH (or the given file); never fails: anything unreadable gives defaults.
    static BackupConfig load();
    static BackupConfig load(const std::filesystem::path& file);
    // The same; `ignored` gets a line saying which added settings were unusable and left at
    // their defaults (empty when none were).
    static BackupConfig load(const std::filesystem::path& file, std::string* ignored);

    // Writes the whole record to CONFIG_PATH (or the given file), replacing it atomically.
    // A failure to write reaches the caller and leaves the previous file whole.
    void save() const;
    void save(const std::filesystem::path& file) const;
    // The same with kept_marks() already worked out by the caller (one per source).
    void save(const std::filesystem::path& file, const std::vector<bool>& kept_marks) const;

    bool operator==(const BackupConfig&) const = default;
};

}  // namespace vexmoor
