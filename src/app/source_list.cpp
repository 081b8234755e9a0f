// The source list: rows with Keep marks, pickers, drops, removal.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include "app/backup_app.h"
#include "app/bindings.h"
#include "app/qt_text.h"
#include "core/path_rules.h"
#include "core/text_rules.h"
#include "ui/rounded_button.h"

namespace vexmoor {

void BackupApp::load_folders() {
    folder_list->clear();
    for (const std::string& path : config_data.folders) {
        insert_source_item(path, config_data.source_is_scheduled(path));
    }
}

void BackupApp::insert_source_item(const std::string& path, bool scheduled) {
    auto* item = new QTreeWidgetItem(folder_list);
    item->setText(0, qt_text(scheduled ? SOURCE_KEEP_MARK : SOURCE_ONE_TIME_MARK));
    item->setText(1, qt_text(path));
    item->setTextAlignment(0, Qt::AlignCenter);
}

std::pair<bool, std::string> BackupApp::source_row_values(const QTreeWidgetItem* item) const {
    const std::string mark =
        item->text(0).isEmpty() ? std::string(SOURCE_ONE_TIME_MARK) : std_text(item->text(0));
    return {mark == SOURCE_KEEP_MARK, std_text(item->text(1))};
}

std::vector<std::string> BackupApp::source_paths_from_ui() const {
    std::vector<std::string> paths;
    for (int i = 0; i < folder_list->topLevelItemCount(); ++i) {
        auto [kept, path] = source_row_values(folder_list->topLevelItem(i));
        if (!path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

std::vector<std::string> BackupApp::scheduled_source_paths_from_ui() const {
    std::vector<std::string> paths;
    for (int i = 0; i < folder_list->topLevelItemCount(); ++i) {
        auto [kept, path] = source_row_values(folder_list->topLevelItem(i));
        if (kept && !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    return paths;
}

void BackupApp::on_source_item_click(const QPoint& viewport_pos) {
    const QModelIndex index = folder_list->indexAt(viewport_pos);
    if (!index.isValid() || index.column() != 0) {
        return;
    }
    QTreeWidgetItem* item = folder_list->itemFromIndex(index);
    if (item == nullptr) {
        return;
    }
    const bool kept = source_row_values(item).first;
    item->setText(0, qt_text(kept ? SOURCE_ONE_TIME_MARK : SOURCE_KEEP_MARK));
    if (config_data.schedule_enabled) {
        BackupConfig fresh = read_config_from_ui();
        if (save_config_data(fresh, "after the Keep change")) {
            config_data = std::move(fresh);
        }
    }
    source_items_changed();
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
        status->set(dropped_sources_status(added));
    }
}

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
    std::set<std::string> keys;
    for (const std::string& path : source_paths_from_ui()) {
        keys.insert(source_key(path));
    }
    int added = 0;
    int refused = 0;
    for (const std::string& given : paths) {
        const std::string path = trim_text(given);
        if (path.empty()) {
            continue;
        }
        if (is_vexmoor_storage_path(path, inventory)) {
            ++refused;
            continue;
        }
        if (keys.insert(source_key(path)).second) {
            insert_source_item(path, scheduled);
            ++added;
        }
    }
    if (added > 0) {
        status->set(added_sources_status(added, scheduled, label));
        source_items_changed();
    }
    if (refused > 0) {
        dialogs_.warning(this, std::string(STORAGE_DRIVE_SOURCE_REFUSED_MESSAGE));
    }
    return added;
}

void BackupApp::set_source_picker_active(bool active) {
    source_picker_open = active;
    for (ui::RoundedButton* button : {add_files_button, add_folder_button}) {
        if (button != nullptr) {
            set_button(button, !active);
        }
    }
    if (active) {
        cancel_scheduled_run();
        if (config_data.schedule_enabled && config_data.schedule == LIVE_SCHEDULE) {
            next_run->set("Live backup paused while choosing sources.");
        }
    }
}

void BackupApp::source_items_changed() {
    clear_live_state();
    if (config_data.schedule_enabled) {
        schedule_next_run();
    }
}

void BackupApp::add_files() {
    if (source_picker_open) {
        return;
    }
    set_source_picker_active(true);
    std::vector<std::string> files;
    try {
        files = dialogs_.pick_files(this, "Choose files to back up");
    } catch (...) {
    }
    set_source_picker_active(false);
    const int added = files.empty() ? 0 : add_source_paths(files, "file");
    if (added == 0) {
        source_items_changed();
    }
}

void BackupApp::add_folder() {
    if (source_picker_open) {
        return;
    }
    set_source_picker_active(true);
    std::optional<std::string> folder;
    try {
        folder = dialogs_.pick_folder(this, "Choose a folder or drive to back up");
    } catch (...) {
    }
    set_source_picker_active(false);
    const int added = folder ? add_source_paths({*folder}, "folder") : 0;
    if (added == 0) {
        source_items_changed();
    }
}

void BackupApp::remove_folder() {
    const QList<QTreeWidgetItem*> selected = folder_list->selectedItems();
    for (QTreeWidgetItem* item : selected) {
        delete item;
    }
    if (!selected.isEmpty()) {
        source_items_changed();
    }
}

int BackupApp::remove_one_time_source_items(const std::set<std::string>& only_identities) {
    // Only the run's own one-time sources that it found: rows added during the run, and sources
    // the run passed over as missing or refused, stay for the next run.
    int removed = 0;
    for (int i = folder_list->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = folder_list->topLevelItem(i);
        const auto [kept, path] = source_row_values(item);
        if (!kept && only_identities.contains(source_key(path))) {
            delete item;
            ++removed;
        }
    }
    if (removed > 0) {
        source_items_changed();
        BackupConfig fresh = read_config_from_ui();
        // The list is what it is now; a failed save is logged and the record still follows it.
        save_config_data(fresh, "after removing one-time sources");
        config_data = std::move(fresh);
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
        if (folder_list != nullptr && watched == folder_list->viewport() &&
            event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                on_source_item_click(press->position().toPoint());
            }
            return false;  // the list still selects the row
        }
    } catch (...) {
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace vexmoor
