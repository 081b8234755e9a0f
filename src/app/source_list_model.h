// The rows of the source list: each source item's Keep mark and path, with its source identity
// worked out once, when the row is made, so that no operation over the list folds a path again.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

namespace vexmoor {

class SourceListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int KEEP_COLUMN = 0;
    static constexpr int PATH_COLUMN = 1;

    struct Row {
        bool kept = false;
        std::string path;
        std::string identity;  // source_identity(path)
    };

    explicit SourceListModel(QObject* parent = nullptr);

    // A row for the path as given (its identity computed here).
    static Row make_row(std::string path, bool kept);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }

    // All rows at once (one reset of the views).
    void replace_rows(std::vector<Row> rows);
    // Appends the rows in one insertion.
    void append_rows(std::vector<Row> rows);
    void set_kept(int row, bool kept);
    struct Removal {
        int count = 0;
        bool reset = false;  // the views were reset: they lost their selection and place
    };
    // Removes the rows with these numbers (any order; repeats and numbers out of range are
    // ignored). A few runs of adjacent rows go as ordinary removals, so views keep their
    // selection and place; many scattered rows go in one pass and one reset.
    Removal remove_rows(std::vector<int> rows);

  private:
    std::vector<Row> rows_;
};

}  // namespace vexmoor
