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
    // Division cuts toward zero, so a negative remainder needs one second less: -1500000000 ns
    // gives -1 with remainder -500000000, corrected to -2.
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
    // tm counts years from 1900 and months from 0: 124, 2, 5, 14, 7, 9 prints as
    // "20240305-140709". Fixed widths make names of one file sort by time.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);

    // The dot is looked for in the last component only, so "v1.2/readme" is not split inside its
    // folder name.
    const auto slash = remote_rel.rfind('/');
    const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = remote_rel.substr(name_start);
    const auto dot = name.rfind('.');
    std::string out(remote_rel.substr(0, name_start));
    // A leading dot is part of the name, not an extension: ".profile" gets the stamp at its end.
    // Only the last extension is split off, so "a.tar.gz" becomes "a.tar__<stamp>.gz".
    if (dot != std::string_view::npos && dot > 0) {
        out.append(name.substr(0, dot)).append("__").append(stamp).append(name.substr(dot));
    } else {
        out.append(name).append("__").append(stamp);
    }
    return out;
}

}  // namespace vexmoor
