// The checked part of a remote tree as restore items, and the version in force at a time.
#include "restore/restore_selection.h"

#include <cstdio>

namespace vexmoor {
namespace {

bool has_pin_below(const SelectionNode& node) {
    if (node.pinned_version) {
        return true;
    }
    for (const SelectionNode& child : node.children) {
        if (child.mark != CheckMark::unchecked && has_pin_below(child)) {
            return true;
        }
    }
    return false;
}

void collect(const SelectionNode& node, std::vector<RestoreItem>& out) {
    if (node.mark == CheckMark::unchecked) {
        return;
    }
    if (!node.folder) {
        if (node.mark == CheckMark::checked) {
            out.push_back({node.remote_path, false, node.pinned_version});
        }
        return;
    }
    if (node.mark == CheckMark::checked && !has_pin_below(node)) {
        out.push_back({node.remote_path, true, std::nullopt});
        return;
    }
    for (const SelectionNode& child : node.children) {
        collect(child, out);
    }
}

}  // namespace

std::vector<RestoreItem> restore_items(const std::vector<SelectionNode>& roots) {
    std::vector<RestoreItem> items;
    for (const SelectionNode& root : roots) {
        collect(root, items);
    }
    return items;
}

CheckMark folder_mark(const std::vector<CheckMark>& children) {
    if (children.empty()) {
        return CheckMark::unchecked;
    }
    bool any_checked = false;
    bool all_checked = true;
    for (const CheckMark mark : children) {
        any_checked = any_checked || mark != CheckMark::unchecked;
        all_checked = all_checked && mark == CheckMark::checked;
    }
    if (all_checked) {
        return CheckMark::checked;
    }
    return any_checked ? CheckMark::partial : CheckMark::unchecked;
}

std::optional<std::size_t> version_in_force(const std::vector<VersionInfo>& versions,
                                            LocalDateTime at) {
    std::optional<std::size_t> newest_before;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const std::optional<LocalDateTime>& stamp = versions[i].stamp;
        if (!stamp) {
            first = i;  // the plain name is the first version
            continue;
        }
        if (*stamp <= at && (!newest_before || *stamp > *versions[*newest_before].stamp)) {
            newest_before = i;
        }
    }
    if (newest_before) {
        return newest_before;
    }
    if (first) {
        return first;
    }
    // No plain name: the oldest stamp stands for the first version.
    std::optional<std::size_t> oldest;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (!oldest || *versions[i].stamp < *versions[*oldest].stamp) {
            oldest = i;
        }
    }
    return oldest;
}

std::optional<LocalDateTime> version_time(const VersionInfo& version) {
    return version.stamp ? version.stamp : version.modified;
}

std::string local_seconds_text(LocalDateTime when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{floor<seconds>(when - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace vexmoor
