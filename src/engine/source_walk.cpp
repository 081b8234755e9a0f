// The walk of a source folder: top-down, never into linked folders, each folder once.
#include "engine/source_walk.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/failure_text.h"
#include "core/source_paths.h"

namespace vexmoor {

namespace fs = std::filesystem;

namespace {

// What the walk knows of the folder a file was found in, so that a plain file in it needs no
// resolving of its own.
struct FolderContext {
    std::string resolved;  // UTF-8
    bool resolved_excluded = false;
};

class Walk {
  public:
    Walk(const WalkPolicy& policy, const WalkedFileSink& on_file)
        : policy_(policy), on_file_(on_file) {}

    WalkEnd folder(const fs::path& top) {
        top_text_size_ = relative_start(top);
        std::unordered_set<FolderIdentity, FolderIdentityHash> visited;
        std::vector<fs::path> pending{top};
        while (!pending.empty()) {
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            if (stop_requested()) {
                return WalkEnd::stopped;
            }

            std::error_code ec;
            const fs::path resolved = resolved_path(folder, ec);
            if (ec) {
                if (error(folder, ec.message()) == WalkStep::stop)
                    return WalkEnd::stopped;
                continue;
            }
            if (const auto identity = folder_identity(folder)) {
                if (!visited.insert(*identity).second) {
                    continue;  // reached again through a link or junction
                }
            }
            FolderContext context;
            context.resolved = path_to_utf8(resolved);
            context.resolved_excluded =
                path_contains_backup_excluded_dir(resolved, file_system_path_syntax());

            std::vector<FolderEntry> sub_folders;
            std::vector<FolderEntry> files;
            if (const auto listed = list_folder(folder, sub_folders, files);
                listed != Listed::yes) {
                if (listed == Listed::stop)
                    return WalkEnd::stopped;
                continue;
            }

            std::vector<fs::path> descend;
            for (auto& sub_folder : sub_folders) {
                const PassedOver passed =
                    screen(sub_folder.path, path_to_utf8(sub_folder.path.filename()), true);
                if (passed == PassedOver::by_name && policy_.on_excluded_folder) {
                    policy_.on_excluded_folder(sub_folder.path);
                }
                if (passed != PassedOver::no) {
                    continue;  // never entered
                }
                if (!sub_folder.link) {
                    descend.push_back(std::move(sub_folder.path));
                }
            }
            for (const auto& file : files) {
                const std::string name = path_to_utf8(file.path.filename());
                const PassedOver passed = screen(file.path, name, false);
                if (passed == PassedOver::by_patterns && policy_.on_pattern_excluded_file) {
                    policy_.on_pattern_excluded_file(file.path);
                }
                if (passed != PassedOver::no) {
                    continue;
                }
                const WalkStep step = file.link ? this->file(file.path, nullptr, {}, std::nullopt)
                                                : this->file(file.path, &context, name, file.facts);
                if (step == WalkStep::stop)
                    return WalkEnd::stopped;
            }
            // Reverse so the stack pops sub-folders in listing order.
            pending.insert(pending.end(), std::make_move_iterator(descend.rbegin()),
                           std::make_move_iterator(descend.rend()));
        }
        return WalkEnd::finished;
    }

    // With a context (a plain file of a folder being walked, `name` its UTF-8 name) the walk
    // has already screened the name and the folders above it.
    // `listed`: the facts the listing gave, if any.
    WalkStep file(const fs::path& path, const FolderContext* context, std::string_view name,
                  const std::optional<FileFacts>& listed) {
        if (stop_requested()) {
            return WalkStep::stop;
        }
        if (context == nullptr &&
            (walk_passes_over(path_to_utf8(path.filename()), false) ||
             path_contains_backup_excluded_dir(path, file_system_path_syntax()))) {
            return WalkStep::go_on;
        }
        std::optional<FileFacts> facts;
        std::string resolved_folder;
        std::string resolved_name;
        try {
            facts = listed ? listed : file_facts(path);
            if (!facts || !facts->regular) {
                return WalkStep::go_on;
            }
            if (context != nullptr) {
                if (context->resolved_excluded) {
                    return WalkStep::go_on;
                }
                return on_file_(WalkedFile{path, context->resolved, name, *facts});
            }
            std::error_code resolve_ec;
            const fs::path resolved = resolved_path(path, resolve_ec);
            if (resolve_ec) {
                throw fs::filesystem_error("cannot resolve", path, resolve_ec);
            }
            resolved_name = path_to_utf8(resolved.filename());
            if (walk_passes_over(resolved_name, false) ||
                path_contains_backup_excluded_dir(resolved, file_system_path_syntax())) {
                return WalkStep::go_on;
            }
            resolved_folder = path_to_utf8(resolved.parent_path());
        } catch (const std::system_error& failure) {
            return error(path, failure_text(failure));
        }
        return on_file_(WalkedFile{path, resolved_folder, resolved_name, *facts});
    }

  private:
    enum class Listed { yes, no, stop };

    // Where an entry's path below the top begins in its text: the walk makes every path by
    // appending names to the top, so the top's text and one separator come first.
    static std::size_t relative_start(const fs::path& top) {
        const std::string text = path_to_utf8(top);
        const bool ends_in_separator =
            !text.empty() &&
            (text.back() == '/' ||
             (file_system_path_syntax() == PathSyntax::windows && text.back() == '\\'));
        return ends_in_separator ? text.size() : text.size() + 1;
    }

    // Why an entry of a folder is passed over, if it is.
    enum class PassedOver { no, by_name, by_patterns };

    // The one place every entry of every folder is screened, before anything else is asked
    // about it: the names the backup always leaves out, then the user's patterns on the entry's
    // path below the top. Without patterns the second test is a pointer check.
    PassedOver screen(const fs::path& entry, std::string_view name, bool folder) const {
        if (walk_passes_over(name, folder)) {
            return PassedOver::by_name;
        }
        return excluded_by_patterns(entry, folder) ? PassedOver::by_patterns : PassedOver::no;
    }

    bool excluded_by_patterns(const fs::path& entry, bool folder) const {
        if (policy_.patterns == nullptr || policy_.patterns->empty()) {
            return false;
        }
        const std::string text = path_to_utf8(entry);
        const std::string_view relative =
            std::string_view(text).substr(std::min(top_text_size_, text.size()));
        return folder ? policy_.patterns->excludes_folder(relative)
                      : policy_.patterns->excludes_file(relative);
    }

    // An unset callback means the walk is never asked to stop.
    bool stop_requested() const { return policy_.stop_requested && policy_.stop_requested(); }

    WalkStep error(const fs::path& path, const std::string& reason) const {
        // Without an error callback, failures are skipped and the walk goes on.
        return policy_.on_error ? policy_.on_error(path, reason) : WalkStep::go_on;
    }

    // Splits a folder's entries into sub-folders (links to folders included, as they are
    // folders by name) and everything else; a folder that can't be read is reported.
    Listed list_folder(const fs::path& folder, std::vector<FolderEntry>& sub_folders,
                       std::vector<FolderEntry>& files) const {
        std::error_code ec;
        // The qualifier is needed: inside the class, the member of the same name hides the free
        // function.
        for (FolderEntry& entry : vexmoor::list_folder(folder, ec)) {
            (entry.folder ? sub_folders : files).push_back(std::move(entry));
        }
        // Read after the loop, so entries may already have been added to both lists; they are
        // complete only when the answer is Listed::yes.
        if (ec) {
            return error(folder, ec.message()) == WalkStep::stop ? Listed::stop : Listed::no;
        }
        return Listed::yes;
    }

    const WalkPolicy& policy_;
    const WalkedFileSink& on_file_;
    std::size_t top_text_size_ = 0;
};

}  // namespace

fs::path WalkedFile::resolved() const {
    return utf8_to_path(resolved_folder) / utf8_to_path(resolved_name);
}

SourceItemKind screen_source_item(const fs::path& item, const NetworkDriveInventory& inventory,
                                  PathSyntax syntax) {
    std::optional<FileFacts> facts;
    try {
        facts = file_facts(item);
    } catch (const std::system_error&) {
        // What can't be asked about is not there for a backup.
    }
    if (!facts) {
        return SourceItemKind::missing;
    }
    if (is_vexmoor_storage_path(path_to_utf8(item), inventory)) {
        return SourceItemKind::on_mapped_storage;
    }
    if (path_contains_backup_excluded_dir(item, syntax)) {
        return SourceItemKind::in_excluded_folder;
    }
    if (facts->regular) {
        return SourceItemKind::file;
    }
    return facts->folder ? SourceItemKind::folder : SourceItemKind::other;
}

bool walk_passes_over(std::string_view name, bool folder) {
    return folder ? backup_excluded_dir_name(name) : backup_excluded_file_name(name);
}

WalkEnd walk_source_folder(const fs::path& top, const WalkPolicy& policy,
                           const WalkedFileSink& on_file) {
    return Walk(policy, on_file).folder(top);
}

WalkEnd walk_source_file(const fs::path& file, const WalkPolicy& policy,
                         const WalkedFileSink& on_file) {
    return Walk(policy, on_file).file(file, nullptr, {}, std::nullopt) == WalkStep::stop
               ? WalkEnd::stopped
               : WalkEnd::finished;
}

}  // namespace vexmoor
