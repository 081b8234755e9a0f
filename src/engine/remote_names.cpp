// Remote names of local files: below the source's label, and time-stamped for changed content.
#include "engine/remote_names.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "core/case_fold.h"
#include "core/errors.h"
#include "core/remote_path.h"
#include "core/source_paths.h"

namespace vexmoor {
namespace {

// The components of an absolute, lexically normal path, without the empty name that a
// trailing separator leaves.
std::vector<std::filesystem::path> components_of(const std::filesystem::path& path) {
    // "/home/a/../b/" gives "/", "home", "b". Keeping the empty last name would give a root
    // written with a trailing separator one component too many, and its files would no longer
    // match it.
    std::vector<std::filesystem::path> parts;
    for (const auto& part : std::filesystem::absolute(path).lexically_normal()) {
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

bool same_component(const std::filesystem::path& a, const std::filesystem::path& b,
                    PathSyntax syntax) {
    // Only the comparison folds case; the remote name keeps the file's own spelling.
    if (syntax == PathSyntax::windows) {
        return case_fold(path_to_utf8(a)) == case_fold(path_to_utf8(b));
    }
    return a == b;
}

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.empty();
}

int number_of(std::string_view digits) {
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// YYYYmmdd-HHMMSS naming a real calendar day and time (a leap second allowed).
bool is_version_stamp(std::string_view stamp) {
    if (stamp.size() != 15 || stamp[8] != '-' || !all_digits(stamp.substr(0, 8)) ||
        !all_digits(stamp.substr(9))) {
        return false;
    }
    const int year = number_of(stamp.substr(0, 4));
    const int month = number_of(stamp.substr(4, 2));
    const int day = number_of(stamp.substr(6, 2));
    const int hour = number_of(stamp.substr(9, 2));
    const int minute = number_of(stamp.substr(11, 2));
    const int second = number_of(stamp.substr(13, 2));
    static constexpr int DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > DAYS[month - 1] || hour > 23 || minute > 59 ||
        second > 60) {
        return false;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return !(month == 2 && day == 29 && !leap);
}

}  // namespace

std::string remote_rel_for_file(const std::filesystem::path& root,
                                const std::filesystem::path& file_path) {
    return remote_rel_for_file(root, file_path, source_label(root));
}

std::string remote_rel_for_file(const std::filesystem::path& root,
                                const std::filesystem::path& file_path, std::string_view root_label,
                                PathSyntax syntax) {
    const auto root_parts = components_of(root);
    const auto file_parts = components_of(file_path);
    // The file needs strictly more components than the root, so the root itself is refused and
    // file_parts[i] below stays in range. Comparing whole components keeps "/data/docs2/a" out of
    // "/data/docs".
    bool inside = file_parts.size() > root_parts.size();
    for (std::size_t i = 0; inside && i < root_parts.size(); ++i) {
        inside = same_component(root_parts[i], file_parts[i], syntax);
    }
    if (!inside) {
        throw BackupError("The file " + path_to_utf8(file_path) +
                          " does not lie inside its source folder " + path_to_utf8(root) + ".");
    }
    // remote_join splits every part at "/" anyway, so the components can go in as one part.
    std::string below;
    // Starts at the first component under the root: for "/data/docs" and "/data/docs/sub/a.txt"
    // that is index 3, giving "sub/a.txt".
    for (std::size_t i = root_parts.size(); i < file_parts.size(); ++i) {
        if (!below.empty()) {
            below += '/';
        }
        below += path_to_utf8(file_parts[i]);
    }
    return remote_join(root_label, below);
}

std::string versioned_remote_rel(std::string_view remote_rel, std::int64_t mtime_ns) {
    // Whole seconds, rounded down also before 1970.
    std::int64_t seconds = mtime_ns / 1000000000;
    if (mtime_ns % 1000000000 < 0) {
        seconds -= 1;
    }
    const std::optional<std::tm> converted = local_time(static_cast<std::time_t>(seconds));
    if (!converted) {
        throw BackupError("The modification time " + std::to_string(mtime_ns) +
                          " can't be shown as a local date.");
    }
    const std::tm& local = *converted;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    return insert_version_stamp(remote_rel, stamp);
}

std::string insert_version_stamp(std::string_view remote_rel, std::string_view stamp) {
    const auto slash = remote_rel.rfind('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = remote_rel.substr(name_start);
    const auto dot = name.rfind('.');
    std::string out(remote_rel.substr(0, name_start));
    if (dot != std::string_view::npos && dot > 0) {
        out.append(name.substr(0, dot)).append("__").append(stamp).append(name.substr(dot));
    } else {
        out.append(name).append("__").append(stamp);
    }
    return out;
}

std::optional<VersionedName> split_versioned_name(std::string_view name) {
    // "__" + 8 digits + "-" + 6 digits, followed by nothing or by the extension.
    constexpr std::size_t STAMP_LENGTH = 15;
    for (std::size_t at = name.find("__"); at != std::string_view::npos;
         at = name.find("__", at + 1)) {
        const std::size_t stamp_start = at + 2;
        if (stamp_start + STAMP_LENGTH > name.size()) {
            break;
        }
        const std::string_view stamp = name.substr(stamp_start, STAMP_LENGTH);
        if (!is_version_stamp(stamp)) {
            continue;
        }
        const std::string_view before = name.substr(0, at);
        const std::string_view after = name.substr(stamp_start + STAMP_LENGTH);
        if (!after.empty() &&
            (after.front() != '.' || after.find('.', 1) != std::string_view::npos)) {
            continue;
        }
        std::string plain = std::string(before) + std::string(after);
        // Only a name that stamping the plain name gives back: "a.b__STAMP" is not one, since
        // the stamp of "a.b" goes in front of its dot.
        if (plain.empty() || insert_version_stamp(plain, stamp) != name) {
            continue;
        }
        return VersionedName{std::move(plain), std::string(stamp)};
    }
    return std::nullopt;
}

}  // namespace vexmoor
