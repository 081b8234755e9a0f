// Rules about source items on disk: exclusions, the remote label of a source, the device name.
#include "core/source_paths.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/case_fold.h"
#include "core/constants.h"
#include "core/path_rules.h"
#include "core/remote_path.h"
#include "core/text_rules.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// Decides from path text which names are excluded from backup, which remote label a source gets,
// and how a leading "~" expands. Exclusion and labelling both split a normalized path into an
// anchor and parts; a label comes from the last part, or from the drive or root when there are no
// parts. Names are trimmed and case-folded before the table lookup but the table entries are not,
// so an entry must be stored in folded form to match. Labelling a path on disk first resolves it
// through the file system.
template <std::size_t N>
bool folded_name_in(std::string_view name, const std::array<std::string_view, N>& names) {
    const std::string folded = case_fold(trim_text(name));
    return std::find(names.begin(), names.end(), folded) != names.end();
}

// A normal-form path split into its anchor (drive and root, as one component) and its parts.
struct PathComponents {
    std::string anchor;
    std::vector<std::string> parts;
};

// Under Windows syntax, a normal form "C:\Data\a" with the drive part "C:" gives the anchor "C:\"
// and the parts "Data" and "a". A relative path has an empty anchor, and "." gives no components
// at all.
PathComponents components_of(std::string_view path, PathSyntax syntax) {
    PathComponents out;
    const std::string normal = path_normal_form(path, syntax);
    if (normal == ".")
        return out;
    const char separator = syntax == PathSyntax::windows ? '\\' : '/';
    out.anchor = path_drive_part(normal, syntax);
    std::size_t pos = out.anchor.size();
    if (pos < normal.size() && normal[pos] == separator) {
        out.anchor += separator;
        ++pos;
    }
    while (pos < normal.size()) {
        std::size_t next = normal.find(separator, pos);
        if (next == std::string::npos)
            next = normal.size();
        out.parts.emplace_back(normal.substr(pos, next - pos));
        pos = next + 1;
    }
    return out;
}

}  // namespace

bool backup_excluded_dir_name(std::string_view name) {
    return folded_name_in(name, BACKUP_EXCLUDED_DIR_NAMES);
}

bool backup_excluded_file_name(std::string_view name) {
    return folded_name_in(name, BACKUP_EXCLUDED_FILE_NAMES);
}

bool path_contains_backup_excluded_dir(const std::filesystem::path& path) {
    return path_contains_backup_excluded_dir(path, native_path_syntax());
}

bool path_contains_backup_excluded_dir(const std::filesystem::path& path, PathSyntax syntax) {
    const PathComponents components = components_of(path_to_utf8(path), syntax);
    if (!components.anchor.empty() && backup_excluded_dir_name(components.anchor))
        return true;
    // One excluded folder anywhere along the path is enough, so items deep below it are caught
    // too. The last part is tested as well, even if it names a file.
    return std::any_of(components.parts.begin(), components.parts.end(),
                       [](const std::string& part) { return backup_excluded_dir_name(part); });
}

std::string source_label_for_resolved(std::string_view resolved_path, PathSyntax syntax) {
    const PathComponents components = components_of(resolved_path, syntax);
    if (!components.parts.empty())
        return safe_segment(components.parts.back());

    const std::string drive = path_drive_part(resolved_path, syntax);
    if (!drive.empty()) {
        // Reached only for a path without parts, such as a bare drive. The colon is dropped before
        // cleaning, so "C:" passes on "C" and the suffix is added afterwards.
        std::string letters;
        std::copy_if(drive.begin(), drive.end(), std::back_inserter(letters),
                     [](char c) { return c != ':'; });
        return safe_segment(letters) + "_Drive";
    }
    // The POSIX root "/" would stay "/" here, which remote_join then drops, so a whole-disk
    // source would land straight in the device folder; it gets a name of its own instead.
    std::string label = safe_segment(path_normal_form(resolved_path, syntax), "Root");
    // Tests the label through remote_join itself, so any label that would vanish from the remote
    // path is replaced, not just "/".
    if (remote_join(label).empty())
        label = "Root";
    return label;
}

std::string source_label(const std::filesystem::path& path) {
    const std::filesystem::path given = path.empty() ? std::filesystem::path(".") : path;
    std::error_code error;
    // Made absolute before links are resolved, so that the fallback further down still works on a
    // full path and can find a last component for the label.
    std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error)
        absolute = given;
    // Links are resolved as far as the path exists; the rest is taken as written.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        resolved = absolute.lexically_normal();
    return source_label_for_resolved(path_to_utf8(resolved), file_system_path_syntax());
}

std::string default_device_name() {
    // Cleaned twice: first alone, so that an unusable host name is replaced before the suffix
    // hides that it was empty, then joined with the suffix.
    const std::string host = safe_segment(current_platform().host_name(), "Windows-PC");
    return safe_segment(host + " Backup", "Windows-PC Backup");
}

std::filesystem::path expand_home(const std::string& item, PathSyntax syntax) {
    if (item.empty() || item.front() != '~') {
        return utf8_to_path(item);
    }
    const bool bare = item.size() == 1;
    // Only "~" alone or followed by a separator means the home folder. "~bob" is an ordinary name,
    // and so is "~\x" under POSIX syntax, where a backslash is no separator.
    const bool separated =
        item.size() > 1 && (item[1] == '/' || (syntax == PathSyntax::windows && item[1] == '\\'));
    if (!bare && !separated) {
        return utf8_to_path(item);
    }
    const std::filesystem::path home = home_folder();
    if (home.empty()) {
        return utf8_to_path(item);
    }
    if (bare) {
        return home;
    }
    // Skips both "~" and the separator: "~/Docs" appends "Docs". Keeping the separator would make
    // the right side rooted, and operator/ would then discard the home folder's directories.
    return home / utf8_to_path(item.substr(2));
}

}  // namespace vexmoor
