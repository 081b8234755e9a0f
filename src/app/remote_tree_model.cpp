// The tree of backed-up files as a lazily filled model with cascading check boxes.
#include "app/remote_tree_model.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include "app/qt_text.h"
#include "core/text_rules.h"

namespace vexmoor {

// One row of the tree, or the unseen root. Parents own their children through unique_ptr, and a
// node's address is what a QModelIndex carries, so a node must stay where it is for as long as its
// row exists.
struct RemoteTreeModel::Node {
    enum class Kind { entry, loading, error };

    Node* parent = nullptr;
    // Position among the parent's children, from which index_for() builds indexes. Children are
    // only replaced as a whole; code that inserts or removes single rows would have to renumber
    // the rest.
    int row = 0;
    Kind kind = Kind::entry;
    std::string name;  // the error text on an error row
    // Full path from the root, without a leading slash. Empty on the root and on loading and error
    // rows.
    std::string path;
    bool folder = false;
    VersionedFile file;  // files: the plain name and the versions
    // Index into file.versions; with no value the newest version, the last one, stands for the
    // file.
    std::optional<std::size_t> pinned;
    Qt::CheckState check = Qt::Unchecked;
    // With both flags false the folder may be fetched. `listing` means a request is out, `listed`
    // that the entries are in. A failed listing leaves both false, so the folder can be tried
    // again.
    bool listed = false;
    bool listing = false;
    // A name from the server that can't be one segment of a remote path ("", ".", "..", one
    // with "/" or NUL): shown, but neither opened nor chosen, since its path would name
    // another entry.
    bool unusable = false;
    std::vector<std::unique_ptr<Node>> children;

    [[nodiscard]] bool is_entry() const { return kind == Kind::entry; }
    // Counts in the tree's choices: an entry whose name can stand in a path.
    [[nodiscard]] bool is_choice() const { return is_entry() && !unusable; }
};

namespace {

// The root's path is empty, so "docs" under it stays "docs" and not "/docs"; "a.txt" under that
// gives "docs/a.txt".
std::string child_path(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

CheckMark to_mark(Qt::CheckState state) {
    switch (state) {
        case Qt::Checked:
            return CheckMark::checked;
        case Qt::PartiallyChecked:
            return CheckMark::partial;
        default:
            return CheckMark::unchecked;
    }
}

Qt::CheckState to_state(CheckMark mark) {
    switch (mark) {
        case CheckMark::checked:
            return Qt::Checked;
        case CheckMark::partial:
            return Qt::PartiallyChecked;
        default:
            return Qt::Unchecked;
    }
}

}  // namespace

// Nothing is requested yet: the first listing starts with reload() or when a view fetches the
// root. The root is marked as a folder so that it passes the same checks as other folders.
RemoteTreeModel::RemoteTreeModel(ListRequest request, QObject* parent)
    : QAbstractItemModel(parent), request_(std::move(request)), root_(std::make_unique<Node>()) {
    root_->folder = true;
}

// Defined here because destroying the unique_ptr members needs the complete Node.
RemoteTreeModel::~RemoteTreeModel() = default;

// Drops every node together with its ticks and pins. The reset makes views forget indexes that
// point into the old nodes, and it must be over before begin_listing() announces its own row
// changes.
void RemoteTreeModel::reload() {
    beginResetModel();
    root_ = std::make_unique<Node>();
    root_->folder = true;
    endResetModel();
    begin_listing(root_.get());
}

// Asks for a folder's entries, with one request out per folder at a time: a folder that is waiting
// or already filled is left alone.
void RemoteTreeModel::begin_listing(Node* folder) {
    if (folder->listing || folder->listed) {
        return;
    }
    // Set before any row signal, since a view may react to one by calling canFetchMore() again.
    folder->listing = true;
    const QModelIndex parent = folder == root_.get() ? QModelIndex() : index_for(folder);
    // The "Loading…" row stands where the entries will be; an error row of an earlier attempt
    // turns back into it.
    if (!folder->children.empty()) {
        // Qt's row ranges include the last row, so three children are rows 0 to 2, and an empty
        // list has no valid range.
        beginRemoveRows(parent, 0, static_cast<int>(folder->children.size()) - 1);
        folder->children.clear();
        endRemoveRows();
    }
    beginInsertRows(parent, 0, 0);
    auto loading = std::make_unique<Node>();
    loading->parent = folder;
    loading->kind = Node::Kind::loading;
    loading->name = LOADING_ROW_TEXT;
    folder->children.push_back(std::move(loading));
    endInsertRows();
    // Comes last, so that even an answer given from within this call finds the folder waiting and
    // its loading row in place.
    if (request_) {
        request_(folder->path);
    }
}

// Takes the answer to a request. It is dropped when the folder is no longer in the tree or isn't
// waiting for one.
void RemoteTreeModel::set_listing(const std::string& remote_path, const FolderListing& listing) {
    Node* folder = find(remote_path);
    if (folder == nullptr || !folder->listing) {
        return;
    }
    folder->listing = false;
    const QModelIndex parent = folder == root_.get() ? QModelIndex() : index_for(folder);
    // While a folder is waiting, its only child is the loading row, so front() exists. That row is
    // turned into the error row in place, and `listed` stays false.
    if (!listing.error.empty()) {
        // The row says what went wrong; opening the folder again tries once more.
        Node* row = folder->children.front().get();
        row->kind = Node::Kind::error;
        row->name = compact_error_text(listing.error, 220);
        const QModelIndex at = index_for(row);
        emit dataChanged(at, at.siblingAtColumn(COLUMN_COUNT - 1));
        return;
    }
    // Set before the rows go: for a moment the folder is empty and not waiting, and without this
    // flag a view could start a second fetch.
    folder->listed = true;
    beginRemoveRows(parent, 0, static_cast<int>(folder->children.size()) - 1);
    folder->children.clear();
    endRemoveRows();
    const std::size_t count = listing.grouped.folders.size() + listing.grouped.files.size();
    // An empty folder stops here, because an insert from row 0 to row -1 isn't a valid range.
    if (count == 0) {
        return;
    }
    // A checked folder's new children are checked too; all of them go in with one insert, so
    // that a folder of tens of thousands of entries costs one layout.
    const Qt::CheckState inherited = folder->check == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    // Filled on the side, since the model itself must not change before beginInsertRows().
    std::vector<std::unique_ptr<Node>> children;
    children.reserve(count);
    const auto add = [&](const std::string& name, bool is_folder) -> Node& {
        auto node = std::make_unique<Node>();
        node->parent = folder;
        node->row = static_cast<int>(children.size());
        node->name = name;
        node->path = child_path(folder->path, name);
        node->folder = is_folder;
        // The length 2 is given explicitly because a plain literal would end at its NUL, leaving
        // only the slash to search for.
        node->unusable = name.empty() || name == "." || name == ".." ||
                         name.find_first_of(std::string_view("/\0", 2)) != std::string::npos;
        node->check = node->unusable ? Qt::Unchecked : inherited;
        children.push_back(std::move(node));
        return *children.back();
    };
    // Folders first, then files, as a file manager shows them.
    for (const RemoteEntry& entry : listing.grouped.folders) {
        add(entry.name, true);
    }
    for (const VersionedFile& file : listing.grouped.files) {
        add(file.name, false).file = file;
    }
    beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
    folder->children = std::move(children);
    endInsertRows();
}

// Walks down one level at a time through loaded folders; an empty path is the root at once. The
// added "/" keeps "docs" from matching "docs2/x". Gives null for a file, or when a level on the
// way isn't loaded.
RemoteTreeModel::Node* RemoteTreeModel::find(const std::string& remote_path) const {
    Node* node = root_.get();
    while (node != nullptr && node->path != remote_path) {
        Node* next = nullptr;
        for (const auto& child : node->children) {
            if (child->is_entry() && child->folder &&
                (remote_path == child->path || remote_path.starts_with(child->path + "/"))) {
                next = child.get();
                break;
            }
        }
        node = next;
    }
    return node;
}

QModelIndex RemoteTreeModel::index_of(const std::string& remote_path) const {
    // Files too: their parent folder is found, then the file among its children.
    const std::size_t cut = remote_path.rfind('/');
    // "a/b.txt" is looked up in folder "a"; "a.txt" has no slash and is looked up in the root.
    const std::string parent_path = cut == std::string::npos ? "" : remote_path.substr(0, cut);
    const Node* parent = find(parent_path);
    if (parent == nullptr) {
        return {};
    }
    for (const auto& child : parent->children) {
        if (child->is_entry() && child->path == remote_path) {
            return index_for(child.get());
        }
    }
    return {};
}

// An invalid index stands for the root, as in Qt's parent arguments. Callers that mean a real row
// must check isValid() first.
RemoteTreeModel::Node* RemoteTreeModel::node_at(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

// The reverse of node_at(): the root has no index of its own and gives an invalid one.
QModelIndex RemoteTreeModel::index_for(const Node* node, int column) const {
    if (node == nullptr || node == root_.get()) {
        return {};
    }
    return createIndex(node->row, column, const_cast<Node*>(node));
}

// The validity check matters: an invalid index would lead to the root, whose kind is also entry.
bool RemoteTreeModel::is_entry(const QModelIndex& index) const {
    return index.isValid() && node_at(index)->is_entry();
}

bool RemoteTreeModel::is_file(const QModelIndex& index) const {
    return is_entry(index) && !node_at(index)->folder;
}

std::string RemoteTreeModel::remote_path(const QModelIndex& index) const {
    return is_entry(index) ? node_at(index)->path : std::string();
}

// The pointer goes straight into the node, so it holds only until a reload frees that node.
const VersionedFile* RemoteTreeModel::versions(const QModelIndex& index) const {
    return is_file(index) ? &node_at(index)->file : nullptr;
}

std::optional<std::size_t> RemoteTreeModel::pinned_version(const QModelIndex& index) const {
    return is_file(index) ? node_at(index)->pinned : std::nullopt;
}

// Chooses one version of a file, or the newest again when `version` is empty. With three versions,
// 0 to 2 are accepted and 3 is ignored.
void RemoteTreeModel::set_pinned_version(const QModelIndex& index,
                                         std::optional<std::size_t> version) {
    if (!is_file(index)) {
        return;
    }
    Node* node = node_at(index);
    if (version && *version >= node->file.versions.size()) {
        return;
    }
    node->pinned = version;
    const QModelIndex at = index_for(node);
    // Both columns show the pinned version, so both need repainting.
    emit dataChanged(at.siblingAtColumn(SIZE_COLUMN), at.siblingAtColumn(VERSION_COLUMN));
    // Choosing a version also ticks the file; taking the pin away leaves the tick as it is.
    if (version) {
        set_check_state(at, Qt::Checked);
    }
}

Qt::CheckState RemoteTreeModel::check_state(const QModelIndex& index) const {
    return is_entry(index) ? node_at(index)->check : Qt::Unchecked;
}

// Sets a row's tick, then brings the rest of the tree in line: first everything below it, then the
// folders above, whose marks are worked out from the new ones.
void RemoteTreeModel::set_check_state(const QModelIndex& index, Qt::CheckState state) {
    if (!is_entry(index) || !node_at(index)->is_choice()) {
        return;
    }
    Node* node = node_at(index);
    // A partial mark can only result from the children, so a request for it counts as unchecked.
    const Qt::CheckState wanted = state == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    mark_below(node, wanted);
    const QModelIndex at = index_for(node);
    emit dataChanged(at, at, {Qt::CheckStateRole});
    update_marks_above(node);
}

// Reaches only loaded rows. Folders not yet listed pass their own tick on when set_listing() fills
// them.
void RemoteTreeModel::mark_below(Node* node, Qt::CheckState state) {
    node->check = state;
    if (node->children.empty()) {
        return;
    }
    for (const auto& child : node->children) {
        if (child->is_choice()) {
            mark_below(child.get(), state);
        }
    }
    // One notice for the whole level.
    emit dataChanged(index_for(node->children.front().get()),
                     index_for(node->children.back().get()), {Qt::CheckStateRole});
}

// Recomputes each folder's mark from its direct children, going upwards. It can stop at the first
// folder whose mark stays the same, since those above depend on nothing else that changed. The
// root has no box and is left out.
void RemoteTreeModel::update_marks_above(Node* node) {
    for (Node* folder = node->parent; folder != nullptr && folder != root_.get();
         folder = folder->parent) {
        std::vector<CheckMark> marks;
        marks.reserve(folder->children.size());
        for (const auto& child : folder->children) {
            if (child->is_choice()) {
                marks.push_back(to_mark(child->check));
            }
        }
        if (marks.empty()) {
            return;
        }
        const Qt::CheckState now = to_state(folder_mark(marks));
        if (now == folder->check) {
            return;
        }
        folder->check = now;
        const QModelIndex at = index_for(folder);
        emit dataChanged(at, at, {Qt::CheckStateRole});
    }
}

std::vector<SelectionNode> RemoteTreeModel::selection() const {
    std::vector<SelectionNode> roots;
    for (const auto& child : root_->children) {
        if (child->is_choice()) {
            selection_of(*child, roots);
        }
    }
    return roots;
}

// Adds the node even when it is unchecked, but then without its children. A checked folder that
// was never opened also comes without children, so its path and mark must speak for all that is in
// it.
void RemoteTreeModel::selection_of(const Node& node, std::vector<SelectionNode>& out) const {
    SelectionNode item;
    item.remote_path = node.path;
    item.folder = node.folder;
    item.mark = to_mark(node.check);
    if (node.pinned && *node.pinned < node.file.versions.size()) {
        // Handed out as the version's entry name, because the index means something only within
        // this node's list.
        item.pinned_version = node.file.versions[*node.pinned].entry.name;
    }
    // Only what matters for the choice: unchecked rows bring nothing back.
    if (node.check != Qt::Unchecked) {
        for (const auto& child : node.children) {
            if (child->is_choice()) {
                selection_of(*child, item.children);
            }
        }
    }
    out.push_back(std::move(item));
}

// Paths of all folders still waiting for an answer; the root appears as an empty string. Uses its
// own stack instead of recursion, and the order of the result follows from that, not from the
// rows.
std::vector<std::string> RemoteTreeModel::pending_listings() const {
    std::vector<std::string> pending;
    std::vector<const Node*> stack{root_.get()};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->listing) {
            pending.push_back(node->path);
        }
        for (const auto& child : node->children) {
            if (child->folder) {
                stack.push_back(child.get());
            }
        }
    }
    return pending;
}

QModelIndex RemoteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* folder = node_at(parent);
    // Negative rows are refused before the cast to size_t would turn them into huge numbers.
    if (row < 0 || column < 0 || column >= COLUMN_COUNT ||
        row >= static_cast<int>(folder->children.size())) {
        return {};
    }
    return createIndex(row, column, folder->children[static_cast<std::size_t>(row)].get());
}

QModelIndex RemoteTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    return index_for(node_at(child)->parent);
}

// By Qt's convention only cells of the first column have children; otherwise the same rows would
// hang under each column.
int RemoteTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != NAME_COLUMN) {
        return 0;
    }
    return static_cast<int>(node_at(parent)->children.size());
}

int RemoteTreeModel::columnCount(const QModelIndex&) const {
    return COLUMN_COUNT;
}

// An unlisted folder answers true though its contents are unknown, so that a view offers to open
// it and thereby fetches it. Once listed and found empty, it answers false.
bool RemoteTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = node_at(parent);
    if (parent.isValid() && (parent.column() != NAME_COLUMN || !node->is_entry())) {
        return false;
    }
    return node->folder && !node->unusable && (!node->listed || !node->children.empty());
}

// False while a request is out or the entries are in. After an error it is true again, which is
// how opening the folder retries.
bool RemoteTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* node = node_at(parent);
    return node->is_choice() && node->folder && !node->listed && !node->listing;
}

void RemoteTreeModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) {
        begin_listing(node_at(parent));
    }
}

QVariant RemoteTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const Node* node = node_at(index);
    const int column = index.column();
    // Loading and error rows have text in the name column only, repeated as a tooltip for when the
    // column is too narrow.
    if (!node->is_entry()) {
        if (column == NAME_COLUMN && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
            return qt_text(node->name);
        }
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            if (column == NAME_COLUMN) {
                return qt_text(node->name);
            }
            // Also keeps a file without versions away from back() below, which needs a non-empty
            // list.
            if (node->folder || node->file.versions.empty()) {
                return {};
            }
            if (column == SIZE_COLUMN) {
                // The chosen version's size, else the newest one's.
                const FileVersion& shown =
                    node->pinned ? node->file.versions[*node->pinned] : node->file.versions.back();
                return qt_text(format_bytes(shown.entry.size));
            }
            // Only the version column gets this far. A pinned version shows its time, or "first
            // version" if it has none; otherwise the number of versions is shown.
            if (node->pinned) {
                const std::optional<LocalTimeStamp> when =
                    version_time(node->file.versions[*node->pinned]);
                return qt_text(when ? format_local_time(*when) : "first version");
            }
            return node->file.versions.size() == 1
                       ? QStringLiteral("1 version")
                       : QStringLiteral("%1 versions").arg(node->file.versions.size());
        case Qt::CheckStateRole:
            // An empty QVariant makes the view draw no box at all, as opposed to an unticked one.
            return column == NAME_COLUMN && !node->unusable
                       ? QVariant(static_cast<int>(node->check))
                       : QVariant();
        case Qt::ToolTipRole:
            return node->unusable ? QStringLiteral("This name can't be restored.") : QVariant();
        case Qt::DecorationRole:
            if (column == NAME_COLUMN) {
                return QApplication::style()->standardIcon(node->folder ? QStyle::SP_DirIcon
                                                                        : QStyle::SP_FileIcon);
            }
            return {};
        default:
            return {};
    }
}

// A click on a check box arrives here. set_check_state() sends the change signals, for this row
// and for the others it affects.
bool RemoteTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !is_entry(index) || index.column() != NAME_COLUMN) {
        return false;
    }
    set_check_state(index, static_cast<Qt::CheckState>(value.toInt()));
    return true;
}

Qt::ItemFlags RemoteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Loading and error rows look normal but can't be selected or ticked.
    if (!is_entry(index)) {
        return Qt::ItemIsEnabled;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == NAME_COLUMN && node_at(index)->is_choice()) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant RemoteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
        case NAME_COLUMN:
            return QStringLiteral("Name");
        case SIZE_COLUMN:
            return QStringLiteral("Size");
        case VERSION_COLUMN:
            return QStringLiteral("Version");
        default:
            return {};
    }
}

}  // namespace vexmoor
