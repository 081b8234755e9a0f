// The checked part of a remote tree as restore selections; a version's time.
#include "restore/restore_selection.h"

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

void collect(const SelectionNode& node, std::vector<RestoreSelection>& out) {
    if (node.mark == CheckMark::unchecked) {
        return;
    }
    if (!node.folder) {
        if (node.mark == CheckMark::checked) {
            out.push_back({node.remote_path, node.pinned_version});
        }
        return;
    }
    if (node.mark == CheckMark::checked && !has_pin_below(node)) {
        out.push_back({node.remote_path, std::nullopt});
        return;
    }
    for (const SelectionNode& child : node.children) {
        collect(child, out);
    }
}

}  // namespace

std::vector<RestoreSelection> restore_selections(const std::vector<SelectionNode>& roots) {
    std::vector<RestoreSelection> selections;
    for (const SelectionNode& root : roots) {
        collect(root, selections);
    }
    return selections;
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

std::optional<LocalTimeStamp> version_time(const FileVersion& version) {
    if (version.stamp) {
        return version.stamp;
    }
    if (version.entry.modified_unix_seconds) {
        return unix_seconds_to_local_time(*version.entry.modified_unix_seconds);
    }
    return std::nullopt;
}

}  // namespace vexmoor
