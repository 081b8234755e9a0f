// Planning a restore: listings walked folder by folder, versions chosen, targets checked.
#include "restore/restore_plan.h"

#include <map>
#include <set>

#include "core/case_fold.h"
#include "core/errors.h"
#include "core/remote_path.h"
#include "core/source_paths.h"
#include "core/stop_event.h"
#include "platform/file_system.h"
#include "restore/dav_client.h"
#include "restore/file_versions.h"
#include "restore/local_name_rules.h"
#include "restore/remote_path_parts.h"
#include "restore/restore_paths.h"

namespace vexmoor {
namespace {

// Walks the remote folders depth first and turns each accepted file into a PlannedFile. Control
// runs from run() through plan_selection and walk_folder to add_file, and problems with single
// entries go through refuse() so that the walk can go on. The plan, the label cache and the two
// sets of taken places span all selections, so what an earlier selection claimed also binds a
// later one. A file reached through two overlapping selections is planned once and refused the
// second time.
class Planner {
  public:
    // Keeps references to all five arguments, so they must outlive the planner.
    Planner(const RestoreRequest& request, const ManifestIndex& manifest, DavClient& client,
            const StopEvent& stop, const PlanLine& write)
        : request_(request), manifest_(manifest), client_(client), stop_(stop), write_(write) {}

    RestorePlan run() {
        std::vector<RestoreSelection> selections = request_.selections;
        if (selections.empty()) {
            // A default selection has an empty remote_rel, which plan_selection takes as the whole
            // device.
            selections.push_back(RestoreSelection{});
        }
        for (const RestoreSelection& selection : selections) {
            plan_selection(selection);
        }
        // Moves the member out instead of copying it, so a planner is good for one run.
        return std::move(plan_);
    }

  private:
    // Where one label's files land; no value (and the line written) when nowhere.
    struct LabelPlace {
        std::optional<std::filesystem::path> base;
    };

    void refuse(const std::string& remote_path, const std::string& why) {
        ++plan_.refused;
        write_("ERROR " + remote_path + ": " + why);
    }

    // Every listing goes through here, so a stop is noticed before each folder is asked for.
    // Entries that the listing itself refused are reported under the folder's path, and the
    // remaining entries are still returned.
    RemoteListing list(const std::string& remote_path) {
        if (stop_.is_set()) {
            throw BackupStopped();
        }
        RemoteListing listing = client_.list(remote_path, &stop_, write_);
        for (const std::string& why : listing.refused) {
            refuse(remote_path, why);
        }
        return listing;
    }

    void plan_selection(const RestoreSelection& selection) {
        const std::vector<std::string> rel = path_segments(selection.remote_rel);
        for (const std::string& segment : rel) {
            if (segment == "." || segment == "..") {
                // Thrown before anything of this selection is listed, and it ends the whole plan,
                // unlike refuse().
                throw BackupError("A remote path may not hold \".\" or \"..\": " +
                                  selection.remote_rel);
            }
        }
        if (rel.empty()) {
            const RemoteListing device = list(request_.device_root);
            for (const RemoteEntry& entry : device.entries) {
                // Files lying directly in the device folder are passed over: a file needs a label,
                // which is the first segment of its path.
                if (entry.folder) {
                    walk_folder({entry.name});
                }
            }
            return;
        }
        // A chosen path: a folder is walked, a file is taken from its folder's listing.
        std::vector<std::string> parent(rel.begin(), rel.end() - 1);
        // "Docs/Tax/a.txt" gives the parent {"Docs", "Tax"}; plain "Docs" gives an empty parent,
        // whose path is the device folder itself.
        const std::string parent_path = remote_path_of(parent);
        RemoteListing listing;
        try {
            listing = list(parent_path);
        } catch (const RemoteNotFoundError&) {
            if (parent.empty()) {
                throw;  // the device folder itself
            }
            refuse(remote_path_of(rel), "not found on the storage");
            return;
        }
        const GroupedListing grouped =
            group_versions(listing.entries, manifest_.own_file_rule(parent_path));
        // Folders are tried first, so a chosen name that is both a folder and a file is walked as
        // a folder.
        for (const RemoteEntry& folder : grouped.folders) {
            if (folder.name == rel.back()) {
                walk_folder(rel);
                return;
            }
        }
        for (const VersionedFile& file : grouped.files) {
            // The size test keeps out a file in the device folder: its parent would be empty, and
            // add_file reads the label from rel.front(). Such a file ends at the refusal below.
            if (file.name == rel.back() && rel.size() > 1) {
                add_file(parent, file, selection.version);
                return;
            }
        }
        refuse(remote_path_of(rel), "not found on the storage");
    }

    [[nodiscard]] std::string remote_path_of(const std::vector<std::string>& rel) const {
        std::string path = request_.device_root;
        for (const std::string& segment : rel) {
            path = joined_remote_path(path, segment);
        }
        return path;
    }

    // `rel` must hold at least the label. The files of a folder are added before its subfolders
    // are entered, so they claim their local places first.
    void walk_folder(const std::vector<std::string>& rel) {
        const std::string folder_path = remote_path_of(rel);
        const RemoteListing listing = list(folder_path);
        const GroupedListing grouped =
            group_versions(listing.entries, manifest_.own_file_rule(folder_path));
        std::set<std::string> file_names;
        for (const VersionedFile& file : grouped.files) {
            file_names.insert(file.name);
        }
        std::set<std::string> both;
        for (const RemoteEntry& folder : grouped.folders) {
            if (file_names.contains(folder.name)) {
                both.insert(folder.name);
            }
        }
        for (const VersionedFile& file : grouped.files) {
            if (both.contains(file.name)) {
                // Both sides of such a pair are refused, here and in the folder loop, so one clash
                // adds two to the refused count.
                refuse(joined_remote_path(folder_path, file.name),
                       "a folder and a file of the same name");
                continue;
            }
            add_file(rel, file, std::nullopt);
        }
        for (const RemoteEntry& folder : grouped.folders) {
            if (both.contains(folder.name)) {
                refuse(joined_remote_path(folder_path, folder.name),
                       "a folder and a file of the same name");
                continue;
            }
            // One line stands for the whole subtree, which is then not listed.
            if (const auto why = local_name_problem(folder.name, request_.path_syntax)) {
                refuse(joined_remote_path(folder_path, folder.name), *why);
                continue;
            }
            std::vector<std::string> child = rel;
            child.push_back(folder.name);
            walk_folder(child);
        }
    }

    // The folder a label's files go below, decided once per label.
    const std::optional<std::filesystem::path>& label_base(const std::string& label) {
        const auto known = label_bases_.find(label);
        if (known != label_bases_.end()) {
            // A label without a base is cached too, so its refusal is written and counted once,
            // however many files lie below it.
            return known->second;
        }
        std::optional<std::filesystem::path> base;
        const std::string label_path = joined_remote_path(request_.device_root, label);
        std::string problem;
        if (request_.target == RestoreTargetKind::folder) {
            // The label becomes a path segment here, so it passes the same name check as the
            // segments below it.
            base = confined_path(request_.target_folder, {label}, request_.path_syntax, &problem);
            if (!base) {
                refuse(label_path, problem);
            }
        } else if (const auto root = manifest_.source_root_of(label_path)) {
            base = utf8_to_path(*root);
        } else {
            // A folder source's label is its own name; a single file's source folder is the
            // folder that holds it, named by that folder.
            for (const std::string& given : request_.source_items) {
                std::filesystem::path item = utf8_to_path(given);
                std::error_code ignored;
                // The error_code overload does not throw; an item that is missing or cannot be
                // examined is compared as a folder. A file given as /data/in/a.txt is compared as
                // /data/in. The first item with the right label wins.
                if (std::filesystem::is_regular_file(item, ignored)) {
                    item = item.parent_path();
                }
                if (source_label(item) == label) {
                    base = item;
                    break;
                }
            }
            if (!base) {
                refuse(label_path,
                       "no original place is known for this label (neither the manifest nor the "
                       "configuration names one); nothing of it is restored");
            }
        }
        return label_bases_.emplace(label, std::move(base)).first->second;
    }

    // The local path below the label's base: the original names when the manifest knows the
    // file, else the stored ones.
    std::optional<std::vector<std::string>> local_segments(const std::vector<std::string>& rel,
                                                           const std::string& plain_name) {
        // Drops the label, which the base already covers: {"Docs", "Tax"} with "a.txt" becomes
        // {"Tax", "a.txt"}.
        std::vector<std::string> stored(rel.begin() + 1, rel.end());
        stored.push_back(plain_name);
        const std::string plain_remote = joined_remote_path(remote_path_of(rel), plain_name);
        const KnownRemoteFile* row = manifest_.by_plain_remote_path(plain_remote);
        if (row == nullptr) {
            return stored;
        }
        // Works on the text of the paths alone, without touching the disk. It yields an empty path
        // when the two cannot be related.
        const std::filesystem::path relative =
            utf8_to_path(row->local_path).lexically_relative(utf8_to_path(row->source_root));
        std::vector<std::string> original;
        for (const auto& part : relative) {
            original.push_back(path_to_utf8(part));
        }
        // The original names are used only if they stay below the source root and have the same
        // depth as the stored ones. With the root /home/u/Docs, /home/u/Docs/Tax/a.txt gives two
        // parts and matches a stored {"Tax", "a.txt"}.
        if (original.empty() || original.front() == ".." || original.size() != stored.size()) {
            return stored;
        }
        return original;
    }

    // Picks the version, finds its local place, and claims that place only once every check has
    // passed, so a refused file blocks no other.
    void add_file(const std::vector<std::string>& rel, const VersionedFile& file,
                  const std::optional<std::string>& chosen) {
        const std::string folder_path = remote_path_of(rel);
        const FileVersion* version =
            chosen ? version_named(file, *chosen) : version_at(file, request_.as_of);
        if (version == nullptr) {
            if (chosen) {
                refuse(joined_remote_path(folder_path, file.name), "no version named " + *chosen);
            }
            return;  // no version yet at that time
        }
        const std::string remote_path = joined_remote_path(folder_path, version->entry.name);
        // A copy, so that replacing it below leaves the cached base of the label as it was.
        std::optional<std::filesystem::path> base = label_base(rel.front());
        // Back in place, a file the manifest knows goes below its own source folder (two
        // sources of one label name share the label's remote folder).
        const KnownRemoteFile* known =
            manifest_.by_plain_remote_path(joined_remote_path(folder_path, file.name));
        if (request_.target == RestoreTargetKind::original && known != nullptr) {
            base = utf8_to_path(known->source_root);
        }
        if (!base) {
            // Silent, because label_base has already reported the label.
            return;
        }
        // Every path through local_segments returns a value, hence the dereference without a test.
        // Names from the manifest are then checked by confined_path just like stored ones.
        const auto segments = local_segments(rel, file.name);
        std::string problem;
        std::optional<std::filesystem::path> target =
            confined_path(*base, *segments, request_.path_syntax, &problem);
        if (!target) {
            refuse(remote_path, problem);
            return;
        }
        // One local place per file: a second name that lands on it (letter case on Windows) or
        // a file where another needs a folder is refused.
        const std::string key = place_key(*target);
        // The second test catches a file landing where an earlier one needs a folder; the ancestor
        // loop further down catches the reverse order.
        if (taken_files_.contains(key) || taken_folders_.contains(key)) {
            refuse(remote_path, "another remote file lands on the same local name");
            return;
        }
        std::vector<std::string> ancestors;
        // Collects the folders between the target and the base, without the base: for
        // /r/Docs/Tax/2024/a.txt below /r/Docs these are /r/Docs/Tax/2024 and /r/Docs/Tax.
        for (std::filesystem::path up = target->parent_path(); up != *base && !up.empty();
             up = up.parent_path()) {
            ancestors.push_back(place_key(up));
            // A root is its own parent. A base spelled with a trailing slash never equals a
            // parent_path(), so without this the climb would not end.
            if (up == up.parent_path()) {
                break;
            }
        }
        for (const std::string& ancestor : ancestors) {
            if (taken_files_.contains(ancestor)) {
                refuse(remote_path, "a file of the same name is in the way of its folder");
                return;
            }
        }
        taken_files_.insert(key);
        taken_folders_.insert(ancestors.begin(), ancestors.end());

        PlannedFile planned;
        planned.remote_path = remote_path;
        planned.entry = version->entry;
        planned.stamp = version->stamp;
        planned.target = std::move(*target);
        // Looks up the exact version, not the plain name as above, since the hash and time must
        // belong to the content being fetched. A version the manifest lacks keeps an empty hash
        // and gets its time from its stamp, if that converts.
        if (const KnownRemoteFile* row = manifest_.by_remote_path(remote_path)) {
            planned.expected_sha256 = row->sha256;
            planned.mtime_ns = row->mtime_ns;
        } else if (version->stamp) {
            if (const auto seconds = local_time_to_unix_seconds(*version->stamp)) {
                // Seconds to nanoseconds: 1700000000 becomes 1700000000000000000, which fits in 64
                // bits.
                planned.mtime_ns = *seconds * 1000000000;
            }
        }
        plan_.files.push_back(std::move(planned));
    }

    // The form in which places are compared, not a path to open. With Windows rules "A.txt" and
    // "a.txt" share one key; otherwise they stay two places.
    [[nodiscard]] std::string place_key(const std::filesystem::path& path) const {
        const std::string text = path_to_utf8(path);
        return request_.path_syntax == PathSyntax::windows ? case_fold(text) : text;
    }

    const RestoreRequest& request_;
    const ManifestIndex& manifest_;
    DavClient& client_;
    const StopEvent& stop_;
    const PlanLine& write_;
    RestorePlan plan_;
    std::map<std::string, std::optional<std::filesystem::path>> label_bases_;
    // Keys of planned targets; taken_folders_ holds those of the folders they need. A key in one
    // set must not enter the other.
    std::set<std::string> taken_files_;
    std::set<std::string> taken_folders_;
};

}  // namespace

RestorePlan plan_restore(const RestoreRequest& request, const ManifestIndex& manifest,
                         DavClient& client, const StopEvent& stop, const PlanLine& write) {
    // The planner lives for this one expression, so no state passes from one call to the next.
    return Planner(request, manifest, client, stop, write).run();
}

}  // namespace vexmoor
