// The tree of backed-up files: a model over this device's remote folders, filled lazily (a
// folder is listed when it is first opened, with a "Loading…" row meanwhile), with check boxes
// that cascade down to everything listed below a folder and sum up into its parents.
#pragma once

#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/restore_backend.h"
#include "restore/restore_selection.h"

namespace vexmoor {

inline constexpr const char* LOADING_ROW_TEXT = "Loading\u2026";

class RemoteTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    enum Column { NAME_COLUMN, SIZE_COLUMN, VERSION_COLUMN, COLUMN_COUNT };

    // Asked to list a remote folder ("" for the device's top); the answer comes back through
    // set_listing, later, on the window's thread.
    using ListRequest = std::function<void(const std::string& remote_path)>;

    explicit RemoteTreeModel(ListRequest request, QObject* parent = nullptr);
    ~RemoteTreeModel() override;

    // Forgets the tree and lists the top anew.
    void reload();
    // The answer for a folder asked for; one for a folder no longer waiting is ignored.
    void set_listing(const std::string& remote_path, const FolderListing& listing);

    [[nodiscard]] QModelIndex index_of(const std::string& remote_path) const;
    [[nodiscard]] bool is_entry(const QModelIndex& index) const;
    [[nodiscard]] bool is_file(const QModelIndex& index) const;
    [[nodiscard]] std::string remote_path(const QModelIndex& index) const;
    // A file's versions, oldest first; no value for anything but a file.
    [[nodiscard]] const VersionedFile* versions(const QModelIndex& index) const;
    [[nodiscard]] std::optional<std::size_t> pinned_version(const QModelIndex& index) const;
    // Chooses a version of a file by hand (and checks it), or goes back to "as of".
    void set_pinned_version(const QModelIndex& index, std::optional<std::size_t> version);
    [[nodiscard]] Qt::CheckState check_state(const QModelIndex& index) const;
    void set_check_state(const QModelIndex& index, Qt::CheckState state);
    // The tree as the user left it, for the restore's items.
    [[nodiscard]] std::vector<SelectionNode> selection() const;
    // Remote paths of the folders waiting for their listing.
    [[nodiscard]] std::vector<std::string> pending_listings() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    struct Node;

    Node* node_at(const QModelIndex& index) const;
    QModelIndex index_for(const Node* node, int column = NAME_COLUMN) const;
    Node* find(const std::string& remote_path) const;
    void begin_listing(Node* folder);
    void mark_below(Node* node, Qt::CheckState state);
    void update_marks_above(Node* node);
    void selection_of(const Node& node, std::vector<SelectionNode>& out) const;

    ListRequest request_;
    std::unique_ptr<Node> root_;
};

}  // namespace vexmoor
