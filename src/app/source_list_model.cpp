// The rows of the source list as a table model: Keep column and path column.
#include "app/source_list_model.h"

#include <algorithm>

#include "app/qt_text.h"
#include "core/path_rules.h"
#include "core/source_list_rules.h"

namespace vexmoor {
namespace {

// Above this many runs of adjacent rows, one removal costs a pass over the whole list each
// (the rows behind it move up), so the rows are compacted once and the views reset instead.
constexpr std::size_t MAX_SEPARATE_REMOVALS = 16;

}  // namespace

// Holds the source rows and tells the attached views about each change through Qt's begin and end
// calls. Rows are built by make_row, put in by replace_rows or append_rows, toggled by set_kept
// and taken out by remove_rows, while data and headerData turn them into text for display. Row
// numbers are plain positions in rows_, so a removal shifts those behind it. The change to rows_
// must stay between the matching begin and end call, or views would work with wrong row counts.
SourceListModel::SourceListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The identity is taken before the path is moved away; in the other order it would be computed
// from a moved-from string.
SourceListModel::Row SourceListModel::make_row(std::string path, bool kept) {
    Row row;
    row.kept = kept;
    row.identity = source_identity(path);
    row.path = std::move(path);
    return row;
}

// The table is flat: a valid parent is a cell, and cells have no children.
int SourceListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SourceListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant SourceListModel::data(const QModelIndex& index, int role) const {
    // An index may outlive its row, for example when it was taken before a removal, so the row is
    // checked against the present size.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        if (index.column() == KEEP_COLUMN) {
            return qt_text(row.kept ? SOURCE_KEEP_MARK : SOURCE_ONE_TIME_MARK);
        }
        return qt_text(row.path);
    }
    if (role == Qt::TextAlignmentRole && index.column() == KEEP_COLUMN) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}

QVariant SourceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return section == KEEP_COLUMN ? QStringLiteral("Keep") : QStringLiteral("Source item");
    }
    if (role == Qt::TextAlignmentRole && section == KEEP_COLUMN) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}

Qt::ItemFlags SourceListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// The reset makes views drop their selection and current row, even if the new rows equal the old.
void SourceListModel::replace_rows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void SourceListModel::append_rows(std::vector<Row> rows) {
    if (rows.empty()) {
        return;
    }
    const int first = static_cast<int>(rows_.size());
    // Qt takes the last row inclusively: three rows appended to five are announced as 5 to 7. An
    // empty batch would give a last row before the first, hence the early return.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void SourceListModel::set_kept(int row, bool kept) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        return;
    }
    rows_[static_cast<std::size_t>(row)].kept = kept;
    const QModelIndex cell = index(row, KEEP_COLUMN);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

// Invalid and repeated numbers are dropped first, so the returned count is of rows really removed.
// The flag tells the caller whether views were reset and lost their current row and scroll
// position.
SourceListModel::Removal SourceListModel::remove_rows(std::vector<int> rows) {
    const int count = static_cast<int>(rows_.size());
    std::erase_if(rows, [count](int row) { return row < 0 || row >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) {
        return {};
    }
    // Runs of adjacent rows as (first, last).
    std::vector<std::pair<int, int>> runs;
    // Sorted rows 2, 3 and 7 give the runs (2, 3) and (7, 7), which need two removals instead of
    // three.
    for (const int row : rows) {
        if (!runs.empty() && runs.back().second + 1 == row) {
            runs.back().second = row;
        } else {
            runs.emplace_back(row, row);
        }
    }
    if (runs.size() <= MAX_SEPARATE_REMOVALS) {
        // From the back, so the numbers of the runs still to go stay right.
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            beginRemoveRows(QModelIndex(), run->first, run->second);
            rows_.erase(rows_.begin() + run->first, rows_.begin() + run->second + 1);
            endRemoveRows();
        }
        return {static_cast<int>(rows.size()), false};
    }
    beginResetModel();
    // Survivors slide forward in one pass, keeping their order. Removing 1 and 3 from five rows
    // moves row 2 to 1 and row 4 to 2, leaving `kept` at 3 as the new size.
    std::size_t kept = 0;
    std::size_t next = 0;  // into `rows`
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
            ++next;
            continue;
        }
        // Rows before the first removed one are already in place, and the check avoids moving a
        // row onto itself.
        if (kept != i) {
            rows_[kept] = std::move(rows_[i]);
        }
        ++kept;
    }
    rows_.resize(kept);
    endResetModel();
    return {static_cast<int>(rows.size()), true};
}

}  // namespace vexmoor
