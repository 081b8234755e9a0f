// The walk of a source: every regular file below a folder, with the backup's exclusions.
//
// Shared by the backup scan and the live scan. The walk never enters a sub-folder that is a link
// (a link to a folder is still listed by name and skipped), goes into each folder once however it
// was reached (folders are told apart by their identity on disk, so a junction back up the tree
// can't make it go round), leaves out excluded folder and file names, and resolves every file it
// hands on. What to do on a stop request and on an unreadable path is the caller's policy.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/exclusion_patterns.h"
#include "core/network_drives.h"
#include "core/source_paths.h"  // expand_home, for the callers of the walk
#include "platform/file_system.h"

namespace vexmoor {

// What the walk should do after a callback.
enum class WalkStep { go_on, stop };

// How a walk ended: it saw everything, or a policy callback asked it to stop.
enum class WalkEnd { finished, stopped };

struct WalkPolicy {
    // Asked before every folder and every file; true ends the walk at once (WalkEnd::stopped).
    // Empty: never.
    std::function<bool()> stop_requested;

    // A path that can't be listed, resolved or asked about, with the system's text for the
    // reason. The path is left out; go_on carries on with the rest. Empty: go on silently.
    std::function<WalkStep(const std::filesystem::path& path, const std::string& reason)> on_error;

    // A sub-folder left out because its name is excluded (the backup logs these). Empty: nothing.
    std::function<void(const std::filesystem::path& folder)> on_excluded_folder;

    // The user's own patterns, tested on every folder and file below the top by its path
    // relative to the top: a folder they match is never entered, a file they match is passed
    // over silently and told to on_pattern_excluded_file. Empty or none: nothing more is left out.
    const ExclusionRules* patterns = nullptr;
    std::function<void(const std::filesystem::path& file)> on_pattern_excluded_file;
};

// One regular file the walk found. The references live only for the call.
struct WalkedFile {
    const std::filesystem::path& path;  // as reached from the top the walk was given
    // Where it is, absolute with links resolved, as UTF-8: the folder and the name in it.
    std::string_view resolved_folder;
    std::string_view resolved_name;
    const FileFacts& facts;  // of what the path leads to; facts.regular is true

    // The folder and the name joined.
    [[nodiscard]] std::filesystem::path resolved() const;
};

using WalkedFileSink = std::function<WalkStep(const WalkedFile& file)>;

// What a source item is, as the backup scan and the live scan both judge it before walking:
// checked in this order, the first that holds.
enum class SourceItemKind {
    missing,             // nothing there (or nothing that can be asked about)
    on_mapped_storage,   // on the drive that maps the storage itself
    in_excluded_folder,  // inside a system folder the backup leaves out
    file,                // a regular file (links followed)
    folder,
    other,  // something else (a device, a pipe): the backup walks it as a folder and reports
};

SourceItemKind screen_source_item(const std::filesystem::path& item,
                                  const NetworkDriveInventory& inventory, PathSyntax syntax);

// Whether the walk passes over a folder entry by its name (system folders and files). Every
// entry of every folder is screened by this rule first, then by the policy's patterns.
bool walk_passes_over(std::string_view name, bool folder);

// Walks the folder `top` (not itself tested against the exclusions: the caller decides about the
// top) depth first, sub-folders in listing order, and hands on every regular file below it whose
// name, and whose resolved path, is not excluded. Files that are links are resolved on their
// own; a link that leads nowhere, or to something other than a regular file, is passed over.
WalkEnd walk_source_folder(const std::filesystem::path& top, const WalkPolicy& policy,
                           const WalkedFileSink& on_file);

// The same rules for one file given on its own (a source item that is a file): its name and the
// folders on its way are tested, then it is resolved and tested again.
WalkEnd walk_source_file(const std::filesystem::path& file, const WalkPolicy& policy,
                         const WalkedFileSink& on_file);

}  // namespace vexmoor
