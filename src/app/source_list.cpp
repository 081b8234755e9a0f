// The source list: rows with Keep marks, pickers, drops, removal.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <unordered_set>

#include "app/backup_app.h"
#include "app/bindings.h"
#include "app/qt_text.h"
#include "app/source_list_model.h"
#include "core/failure_text.h"
#include "core/path_rules.h"
#include "core/text_rules.h"
#include "ui/rounded_button.h"
#include "ui/style.h"

namespace vexmoor {

QTreeView* BackupApp::make_source_list(QWidget* parent) {
    auto* view = new QTreeView(parent);
    source_rows_ = new SourceListModel(view);
    view->setModel(source_rows_);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row is one line high: the view never measures the rows it does not show.
    view->setUniformRowHeights(true);
    view->header()->setStretchLastSection(true);
    view->header()->setSectionResizeMode(SourceListModel::KEEP_COLUMN, QHeaderView::Fixed);
    view->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setColumnWidth(SourceListModel::KEEP_COLUMN, 84);
    view->header()->setMinimumSectionSize(72);
    ui::set_style_name(view, ui::style_names::SOURCE);
    view->viewport()->installEventFilter(this);
    return view;
}

void BackupApp::load_folders() {
    const std::unordered_set<std::string> kept = config_data_.kept_identities();
    std::vector<SourceListModel::Row> rows;
    rows.reserve(config_data_.folders.size());
    for (const std::string& path : config_data_.folders) {
        SourceListModel::Row row = SourceListModel::make_row(path, false);
        row.kept = kept.contains(row.identity);
        rows.push_back(std::move(row));
    }
    source_rows_->replace_rows(std::move(rows));
}

void BackupApp::insert_source_item(const std::string& path, bool scheduled) {
    std::vector<SourceListModel::Row> row;
    row.push_back(SourceListModel::make_row(path, scheduled));
    source_rows_->append_rows(std::move(row));
}

std::pair<bool, std::string> BackupApp::source_row_values(int row) const {
    const auto& rows = source_rows_->rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        return {false, std::string()};
    }
    const SourceListModel::Row& values = rows[static_cast<std::size_t>(row)];
    return {values.kept, values.path};
}

std::vector<std::string> BackupApp::source_paths_from_ui() const {
    std::vector<std::string> paths;
    paths.reserve(source_rows_->rows().size());
    for (const SourceListModel::Row& row : source_rows_->rows()) {
        if (!row.path.empty()) {
            paths.push_back(row.path);
        }
    }
    return paths;
}

std::vector<std::string> BackupApp::scheduled_source_paths_from_ui() const {
    std::vector<std::string> paths;
    for (const SourceListModel::Row& row : source_rows_->rows()) {
        if (row.kept && !row.path.empty()) {
            paths.push_back(row.path);
        }
    }
    return paths;
}

RunSourceTracker BackupApp::one_time_source_tracker() const {
    std::unordered_set<std::string_view> kept;
    for (const SourceListModel::Row& row : source_rows_->rows()) {
        if (row.kept && !row.path.empty()) {
            kept.insert(row.identity);
        }
    }
    std::vector<std::string> paths;
    std::vector<std::string> identities;
    for (const SourceListModel::Row& row : source_rows_->rows()) {
        if (!row.path.empty() && !kept.contains(row.identity)) {
            paths.push_back(row.path);
            identities.push_back(row.identity);
        }
    }
    return RunSourceTracker(paths, std::move(identities), native_path_syntax());
}

std::optional<std::vector<bool>> BackupApp::kept_marks_from_rows(const BackupConfig& config) const {
    // The rows know their identities: when the record's lists are the rows' own, its Keep marks
    // (kept when any row of the same identity is) follow without folding a path again.
    const std::vector<SourceListModel::Row>& rows = source_rows_->rows();
    std::unordered_set<std::string_view> kept;
    std::size_t folder = 0;
    std::size_t scheduled = 0;
    for (const SourceListModel::Row& row : rows) {
        if (row.path.empty()) {
            continue;
        }
        if (folder >= config.folders.size() || config.folders[folder] != row.path) {
            return std::nullopt;
        }
        ++folder;
        if (row.kept) {
            if (scheduled >= config.scheduled_sources.size() ||
                config.scheduled_sources[scheduled] != row.path) {
                return std::nullopt;
            }
            ++scheduled;
            kept.insert(row.identity);
        }
    }
    if (folder != config.folders.size() || scheduled != config.scheduled_sources.size()) {
        return std::nullopt;
    }
    std::vector<bool> marks;
    marks.reserve(folder);
    for (const SourceListModel::Row& row : rows) {
        if (!row.path.empty()) {
            marks.push_back(kept.contains(row.identity));
        }
    }
    return marks;
}

void BackupApp::on_source_item_click(const QPoint& viewport_pos) {
    const QModelIndex index = folder_list_->indexAt(viewport_pos);
    if (!index.isValid() || index.column() != SourceListModel::KEEP_COLUMN) {
        return;
    }
    const auto [kept, path] = source_row_values(index.row());
    source_rows_->set_kept(index.row(), !kept);
    if (config_data_.schedule_enabled) {
        // As at every other save, the record follows the window even when the file could not
        // be written (the failure is logged), so the schedule sees the new mark.
        config_data_ = read_config_from_ui();
        save_config_data(config_data_, "after the Keep change");
    }
    source_items_changed();
}

void BackupApp::remove_source_rows(std::vector<int> rows) {
    if (rows.empty()) {
        return;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QItemSelectionModel* selection = folder_list_->selectionModel();
    // Survivors keep their selection, the current row and the top row in view; a row's new
    // number is its old one less the removed rows before it.
    const auto renumbered = [&rows](int row) {
        return row -
               static_cast<int>(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
    };
    const auto removed = [&rows](int row) {
        return std::binary_search(rows.begin(), rows.end(), row);
    };
    std::vector<int> selected;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (!removed(row)) {
                selected.push_back(row);
            }
        }
    }
    const int current = selection->currentIndex().row();
    const QModelIndex top = folder_list_->indexAt(QPoint(1, 1));
    // Without its ranges first, the selection would follow each removal through all of them.
    selection->clearSelection();

    const SourceListModel::Removal removal = source_rows_->remove_rows(rows);
    if (source_rows_->rowCount() == 0) {
        return;
    }
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    QItemSelection survivors;
    const int last_column = SourceListModel::PATH_COLUMN;
    for (std::size_t i = 0; i < selected.size();) {
        std::size_t j = i;
        while (j + 1 < selected.size() && selected[j + 1] == selected[j] + 1) {
            ++j;
        }
        survivors.append(
            QItemSelectionRange(source_rows_->index(renumbered(selected[i]), 0),
                                source_rows_->index(renumbered(selected[j]), last_column)));
        i = j + 1;
    }
    selection->select(survivors, QItemSelectionModel::Select);
    if (!removal.reset) {
        return;  // the view kept its current row and its place itself
    }
    const int last = source_rows_->rowCount() - 1;
    if (current >= 0) {
        selection->setCurrentIndex(source_rows_->index(std::min(renumbered(current), last), 0),
                                   QItemSelectionModel::NoUpdate);
    }
    if (top.isValid()) {
        folder_list_->scrollTo(source_rows_->index(std::min(renumbered(top.row()), last), 0),
                               QAbstractItemView::PositionAtTop);
    }
}

void BackupApp::on_source_drop(const QMimeData* data) {
    std::vector<std::string> paths;
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                paths.push_back(std_text(url.toLocalFile()));
            }
        }
    } else if (data != nullptr && data->hasText()) {
        paths = parse_dropped_source_paths(std_text(data->text()));
    }
    const int added = add_source_paths(paths, "item", false);
    if (added > 0) {
        vars_.status->set(dropped_sources_status(added));
    }
}

// The property set here is how eventFilter recognises a drop target. Installing the filter again
// on the list's viewport is harmless, since Qt keeps a single entry for the same filter object.
void BackupApp::configure_source_drop_target(const std::vector<QWidget*>& widgets) {
    for (QWidget* widget : widgets) {
        if (widget == nullptr) {
            continue;
        }
        // A list view takes its drag events on its viewport.
        QWidget* target = widget;
        if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            target = view->viewport();
            view->setAcceptDrops(true);
        }
        target->setAcceptDrops(true);
        target->setProperty("vexmoor_source_drop", true);
        target->installEventFilter(this);
    }
}

std::string BackupApp::source_key(const std::string& path) const {
    return source_identity(path);
}

int BackupApp::add_source_paths(const std::vector<std::string>& paths, const std::string& label,
                                bool scheduled) {
    const NetworkDriveInventory inventory = get_network_drive_mappings();
    const std::vector<SourceListModel::Row>& listed = source_rows_->rows();
    // Views into the rows' identities: neither the list nor `fresh` (reserved in full) moves
    // its rows until the new ones are appended at the end.
    std::vector<SourceListModel::Row> fresh;
    fresh.reserve(paths.size());
    std::unordered_set<std::string_view> keys;
    keys.reserve(listed.size() + paths.size());
    for (const SourceListModel::Row& row : listed) {
        if (!row.path.empty()) {
            keys.insert(row.identity);
        }
    }
    int refused = 0;
    for (const std::string& given : paths) {
        std::string path = trim_text(given);
        if (path.empty()) {
            continue;
        }
        if (is_vexmoor_storage_path(path, inventory)) {
            ++refused;
            continue;
        }
        fresh.push_back(SourceListModel::make_row(std::move(path), scheduled));
        if (!keys.insert(fresh.back().identity).second) {
            fresh.pop_back();  // already listed, or twice in this call
        }
    }
    const int added = static_cast<int>(fresh.size());
    source_rows_->append_rows(std::move(fresh));
    if (added > 0) {
        vars_.status->set(added_sources_status(added, scheduled, label));
        source_items_changed();
    }
    if (refused > 0) {
        dialogs_.warning(this, std::string(STORAGE_DRIVE_SOURCE_REFUSED_MESSAGE));
    }
    return added;
}

void BackupApp::set_source_picker_active(bool active) {
    source_picker_open_ = active;
    for (ui::RoundedButton* button : {add_files_button_, add_folder_button_}) {
        if (button != nullptr) {
            set_button(button, !active);
        }
    }
    if (active) {
        cancel_scheduled_run();
        if (config_data_.schedule_enabled && config_data_.schedule == LIVE_SCHEDULE) {
            vars_.next_run->set("Live backup paused while choosing sources.");
        }
    }
}

void BackupApp::source_items_changed() {
    clear_live_state();
    if (config_data_.schedule_enabled) {
        schedule_next_run();
    }
}

void BackupApp::add_files() {
    if (source_picker_open_) {
        return;
    }
    set_source_picker_active(true);
    std::vector<std::string> files;
    try {
        files = dialogs_.pick_files(this, "Choose files to back up");
    } catch (...) {
        log_line("Could not choose files: " + current_failure_text());
    }
    set_source_picker_active(false);
    const int added = files.empty() ? 0 : add_source_paths(files, "file");
    if (added == 0) {
        source_items_changed();
    }
}

void BackupApp::add_folder() {
    if (source_picker_open_) {
        return;
    }
    set_source_picker_active(true);
    std::optional<std::string> folder;
    try {
        folder = dialogs_.pick_folder(this, "Choose a folder or drive to back up");
    } catch (...) {
        log_line("Could not choose a folder: " + current_failure_text());
    }
    set_source_picker_active(false);
    const int added = folder ? add_source_paths({*folder}, "folder") : 0;
    if (added == 0) {
        source_items_changed();
    }
}

void BackupApp::remove_folder() {
    std::vector<int> rows;
    for (const QItemSelectionRange& range : folder_list_->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    if (rows.empty()) {
        return;
    }
    remove_source_rows(std::move(rows));
    source_items_changed();
}

int BackupApp::remove_one_time_source_items(const std::set<std::string>& only_identities) {
    // Only the run's own one-time sources that it found: rows added during the run, and sources
    // the run passed over as missing or refused, stay for the next run.
    std::vector<int> rows;
    const auto& listed = source_rows_->rows();
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (!listed[i].kept && only_identities.contains(listed[i].identity)) {
            rows.push_back(static_cast<int>(i));
        }
    }
    const int removed = static_cast<int>(rows.size());
    if (removed > 0) {
        remove_source_rows(std::move(rows));
        source_items_changed();
        BackupConfig fresh = read_config_from_ui();
        // The list is what it is now; a failed save is logged and the record still follows it.
        save_config_data(fresh, "after removing one-time sources");
        config_data_ = std::move(fresh);
    }
    return removed;
}

bool BackupApp::eventFilter(QObject* watched, QEvent* event) {
    try {
        const bool drop_target = watched->property("vexmoor_source_drop").toBool();
        if (drop_target) {
            if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (drag->mimeData()->hasUrls() || drag->mimeData()->hasText()) {
                    drag->acceptProposedAction();
                    return true;
                }
            } else if (event->type() == QEvent::Drop) {
                auto* drop = static_cast<QDropEvent*>(event);
                on_source_drop(drop->mimeData());
                drop->acceptProposedAction();
                return true;
            }
        }
        // A second press soon after the first arrives as a double-click: it toggles again.
        if (folder_list_ != nullptr && watched == folder_list_->viewport() &&
            (event->type() == QEvent::MouseButtonPress ||
             event->type() == QEvent::MouseButtonDblClick)) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                on_source_item_click(press->position().toPoint());
            }
            return false;  // the list still selects the row
        }
    } catch (...) {
        log_line("Could not take the drop or click on the source list: " + current_failure_text());
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace vexmoor
