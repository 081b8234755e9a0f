// The restore dialog: its controls, the checks before a run, the listings and the run's pump.
#include "app/restore_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <type_traits>

#include "app/activity_log.h"
#include "app/background_call.h"
#include "app/bindings.h"
#include "app/dialog_frame.h"
#include "app/pump_rules.h"
#include "app/qt_text.h"
#include "app/remote_tree_model.h"
#include "core/constants.h"
#include "core/path_rules.h"
#include "core/text_rules.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "ui/rounded_button.h"
#include "ui/rounded_entry.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

// Runs the restore window on the window's thread and leaves listing and restoring to workers.
// open_with hands in the backend and has the tree listed anew; the model asks request_listing for
// a folder, and the answer goes back to it through set_listing. The tree's current file fills the
// version list, and a row chosen there returns to the model as a pinned version. start_restore
// turns the controls into a RestoreChoice and starts a worker that posts to run_events_. A
// repeating timer, first armed in the constructor, drains that channel through handle until the
// final event reaches end_run, which gives the controls back.
constexpr const char* BACKUP_RUNNING_MESSAGE =
    "A backup is running.\n\nWait for it to finish, or stop it, before restoring files.";
constexpr const char* NOTHING_CHECKED_MESSAGE = "Check at least one file or folder to restore.";
constexpr const char* NO_TARGET_MESSAGE = "Choose the folder to restore to.";
constexpr const char* TARGET_NOT_FULL_MESSAGE =
    "The folder to restore to must be a full path, such as C:\\Restored.";
constexpr const char* TARGET_ON_STORAGE_MESSAGE =
    "The chosen folder is on the mapped Vexmoor Storage drive.\n\nChoose a folder on this PC to "
    "restore to.";
constexpr const char* STOP_QUESTION = "Stop the restore?";

// Returns the widget with its own type, so creation, naming and assignment to a member fit in one
// expression.
template <typename W>
W* named(W* widget, const char* name, const QString& accessible) {
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

QLabel* caption(const QString& text, const char* name, const char* style = nullptr) {
    auto* label = named(new QLabel(text), name, text);
    // Plain text keeps Qt from guessing at rich text, so characters such as "<" show as they are.
    label->setTextFormat(Qt::PlainText);
    if (style != nullptr) {
        ui::set_style_name(label, style);
    }
    return label;
}

// A label that shows a value: assistive tools read the value, the caption is its description.
ui::ValueLabel* value_label(const char* name, const QString& description) {
    auto* label = new ui::ValueLabel(description);
    label->setObjectName(name);
    return label;
}

// Fusion outlines check boxes and radio buttons in the window colour darkened, which on the
// "surface" colour leaves an unticked box unseen; a lighter window colour on these widgets
// alone gives the outline "border"'s contrast on the field.
void outline_indicators(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ui::qcolor(ui::COLORS.muted));
    widget->setPalette(palette);
}

// The same for the tree's check boxes, which the item view draws with its rows' palette.
class OutlinedChecks : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // The colour is set after the base call, so nothing the base fills in can replace it, and on
    // the option's own palette, so the view's palette stays as it was.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->palette.setColor(QPalette::Window, ui::qcolor(ui::COLORS.muted));
    }
};

// The button is made without a parent; the layout it is added to gives it one, and with that an
// owner.
ui::RoundedButton* button(const QString& text, const char* name, int chars,
                          ui::RoundedButton::Command command, bool accent = false) {
    ui::RoundedButtonOptions options;
    options.width = chars;
    if (accent) {
        options.variant = QStringLiteral("accent");
    }
    return named(new ui::RoundedButton(nullptr, text, std::move(command), options), name, text);
}

// Splits a wall-clock time into whole days since 1970-01-01 and the seconds left in the day. For
// 90,000 seconds after the epoch, day is 1 and in_day is 3,600, which gives 1970-01-02 01:00:00.
// floor, unlike a plain cast, rounds down before 1970 too, so in_day never goes negative.
QDateTime to_qt(LocalDateTime when) {
    using namespace std::chrono;
    const auto day = floor<days>(when);
    const auto in_day = duration_cast<seconds>(when - day);
    const QDate date = QDate(1970, 1, 1).addDays(day.time_since_epoch().count());
    return QDateTime(date, QTime(0, 0).addSecs(static_cast<int>(in_day.count())));
}

// Takes the fields as the control shows them, with no time zone conversion; milliseconds are
// dropped.
LocalTimeStamp from_qt(const QDateTime& when) {
    const QDate date = when.date();
    const QTime time = when.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

// The bars run from 0 to 1000, so one step is a tenth of a percent: 37.5 becomes 375. The cast
// cuts off the rest, so 99.99 gives 999 and a bar is not shown full too early.
void set_bar(QProgressBar* bar, double percent) {
    bar->setValue(static_cast<int>(percent * 10.0));
}

}  // namespace

RestoreDialog::RestoreDialog(QWidget* window, Dialogs& dialogs, Timers& timers, Clock& clock,
                             WorkerLauncher& launcher, Hooks hooks)
    : QDialog(window),
      dialogs_(dialogs),
      timers_(timers),
      clock_(clock),
      launcher_(launcher),
      hooks_(std::move(hooks)) {
    setObjectName("restore_dialog");
    build();
    // Starts the chain of single shots; drain_events arms the next one each time, so the pump also
    // turns while no run is active.
    arm_pump(DRAIN_IDLE_DELAY_MS);
}

// Only asks the workers to stop and does not wait for them. alive_ is shared with the pump's timer
// callback, which may still fire after this object is gone and must find false before it touches
// the dialog.
RestoreDialog::~RestoreDialog() {
    *alive_ = false;
    listing_stop_->set();
    run_stop_->set();
}

// Creates the widgets without parents and lets the layouts adopt them. It ends by setting the idle
// state, which touches most of the controls, so those have to exist by then.
void RestoreDialog::build() {
    QVBoxLayout* rows = dialog_frame(this, "Restore Files", "Restore Files");
    // Kept by the window between openings, and sized by the user: the tree may be long.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Lets the user resize the dialog down to the layout's minimum; a fixed-size constraint would
    // leave the size grip without effect.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setSizeGripEnabled(true);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    rows->addLayout(columns, 1);

    // Left: the tree.
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    left->addWidget(
        caption("Backed-up files", "restore_tree_caption", ui::style_names::PANEL_TITLE));
    // The model gets no listing through this callback until open_with has set backend_, because
    // request_listing returns at once without one.
    model_ = new RemoteTreeModel([this](const std::string& path) { request_listing(path); }, this);
    tree_ = named(new QTreeView, "restore_tree", "Backed-up files");
    tree_->setModel(model_);
    tree_->setUniformRowHeights(true);  // a folder of 50,000 entries stays quick to scroll
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this off, the version column keeps its 150 pixels and the name column takes up the
    // spare width.
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(RemoteTreeModel::NAME_COLUMN, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(RemoteTreeModel::SIZE_COLUMN, QHeaderView::Fixed);
    tree_->header()->setSectionResizeMode(RemoteTreeModel::VERSION_COLUMN, QHeaderView::Fixed);
    tree_->header()->resizeSection(RemoteTreeModel::SIZE_COLUMN, 90);
    tree_->header()->resizeSection(RemoteTreeModel::VERSION_COLUMN, 150);
    tree_->setMinimumSize(420, 180);
    tree_->setItemDelegate(new OutlinedChecks(tree_));
    left->addWidget(tree_, 1);
    columns->addLayout(left, 3);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would be to the wrong object.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { show_versions_of_current(); });
    // A folder is listed when opened, also before the view has laid it out.
    connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        // Asking first keeps a folder with nothing left to fetch from being requested again when
        // it is closed and reopened.
        if (model_->canFetchMore(index)) {
            model_->fetchMore(index);
        }
    });

    // Right: versions, the point in time, where to.
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(caption("Versions", "versions_caption", ui::style_names::PANEL_TITLE));
    versions_ = named(new QListWidget, "versions_list", "Versions");
    versions_->setFixedHeight(112);
    versions_->setMinimumWidth(320);
    right->addWidget(versions_);
    // This signal also fires when code clears or fills the list; on_version_chosen tells those
    // cases apart by filling_versions_ and a negative row.
    connect(versions_, &QListWidget::currentRowChanged, this,
            [this](int row) { on_version_chosen(row); });
    right->addSpacing(8);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(caption("Restore as of", "restore_as_of_caption"), 0, 0, Qt::AlignLeft);
    as_of_ = named(new QDateTimeEdit, "restore_as_of", "Restore as of");
    as_of_->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    as_of_->setCalendarPopup(true);
    grid->addWidget(as_of_, 0, 1);
    // Another time can put another version in force, so the list is rebuilt to move its "(in
    // force)" mark.
    connect(as_of_, &QDateTimeEdit::dateTimeChanged, this, [this] { show_versions_of_current(); });

    original_radio_ = named(new QRadioButton("Original location"), "original_location_radio",
                            "Original location");
    another_radio_ =
        named(new QRadioButton("Another folder"), "another_folder_radio", "Another folder");
    original_radio_->setChecked(true);
    // Both radio buttons go into one layout and so end up with the same parent, which is what
    // makes Qt treat them as exclusive.
    auto* where = new QHBoxLayout;
    where->setSpacing(18);
    where->addWidget(original_radio_);
    where->addWidget(another_radio_);
    where->addStretch(1);
    grid->addLayout(where, 1, 0, 1, 2);
    // One connection is enough: with two exclusive buttons, choosing either one toggles this one.
    connect(another_radio_, &QRadioButton::toggled, this, [this] { refresh_target_controls(); });

    grid->addWidget(caption("Restore to", "restore_to_caption"), 2, 0, Qt::AlignLeft);
    auto* target_row = new QHBoxLayout;
    target_row->setSpacing(8);
    ui::RoundedEntryOptions target_options;
    target_options.width = 20;
    target_entry_ =
        named(new ui::RoundedEntry(nullptr, target_options), "restore_to_entry", "Restore to");
    named(target_entry_->entry(), "restore_to_field", "Restore to");
    target_row->addWidget(target_entry_, 1);
    choose_button_ = button("Choose...", "choose_folder_button", 12, [this] { choose_folder(); });
    target_row->addWidget(choose_button_);
    grid->addLayout(target_row, 2, 1);

    overwrite_check_ = named(new QCheckBox("Overwrite files that differ"), "overwrite_check",
                             "Overwrite files that differ");
    grid->addWidget(overwrite_check_, 3, 0, 1, 2, Qt::AlignLeft);
    for (QWidget* choice :
         std::initializer_list<QWidget*>{original_radio_, another_radio_, overwrite_check_}) {
        outline_indicators(choice);
    }
    grid->setColumnStretch(1, 1);
    right->addLayout(grid);
    right->addStretch(1);
    columns->addLayout(right, 2);

    // The run: buttons, status, two bars, the log.
    rows->addSpacing(12);
    auto* run_row = new QHBoxLayout;
    run_row->setSpacing(8);
    start_button_ = button(
        "Start Restore", "start_restore_button", 16, [this] { start_restore(); }, true);
    stop_button_ = button("Stop Restore", "stop_restore_button", 14, [this] { stop_restore(); });
    open_folder_button_ =
        button("Open Folder", "open_folder_button", 14, [this] { open_target_folder(); });
    close_button_ = button("Close", "close_restore_button", 12, [this] { reject(); });
    run_row->addWidget(start_button_);
    run_row->addWidget(stop_button_);
    run_row->addStretch(1);
    run_row->addWidget(open_folder_button_);
    run_row->addWidget(close_button_);
    rows->addLayout(run_row);
    rows->addSpacing(10);

    status_label_ = value_label("restore_status_label", "Restore status");
    rows->addWidget(status_label_);
    rows->addSpacing(6);
    overall_bar_ = named(new QProgressBar, "restore_overall_progress", "Overall restore progress");
    // The range has to match set_bar, which scales percent by ten.
    overall_bar_->setRange(0, 1000);
    rows->addWidget(overall_bar_);
    rows->addSpacing(8);
    file_label_ = value_label("restore_file_label", "Current file");
    rows->addWidget(file_label_);
    rows->addSpacing(6);
    file_bar_ = named(new QProgressBar, "restore_file_progress", "File restore progress");
    file_bar_->setRange(0, 1000);
    rows->addWidget(file_bar_);
    rows->addSpacing(10);
    log_ = named(new QPlainTextEdit, "restore_log", "Restore activity");
    log_->setReadOnly(true);
    log_->setWordWrapMode(QTextOption::WordWrap);
    // Once the limit is reached, Qt drops the oldest lines as new ones are appended, so a long run
    // does not grow the log without end.
    log_->setMaximumBlockCount(MAX_ACTIVITY_LINES);
    log_->setFont(ui::make_font(ui::UI_FONT));
    // Room for three lines of the log's own font plus 14 pixels; a line spacing of 16 gives 62.
    // The font has to be set first, or the metrics would be those of the default font.
    log_->setFixedHeight(3 * log_->fontMetrics().lineSpacing() + 14);
    rows->addWidget(log_);

    status_label_->set_value("Ready.");
    file_label_->clear_value();
    set_running(false);
    // set_running(false) leaves this button alone, so it is switched off here; it stays off until
    // a run to a chosen folder has finished.
    set_button(open_folder_button_, false);
}

// While a run is going, this only brings the dialog to the front: backend, tree and chosen time
// stay as they are, and the backend passed in is not used.
void RestoreDialog::open_with(std::shared_ptr<RestoreBackend> backend) {
    if (!running()) {
        backend_ = std::move(backend);
        // Listings of the earlier tree are stopped, and their late answers dropped.
        listing_stop_->set();
        // A new event rather than a reset one: workers of the earlier tree hold the old event and
        // must go on seeing it set. This and the new generation come before reload, since the
        // listings it asks for capture both.
        listing_stop_ = std::make_shared<StopEvent>();
        ++generation_;
        as_of_->setDateTime(to_qt(clock_.local_now()));
        // Comes after the new time is set, because that change can refill the list from the
        // earlier tree's current file. Clearing may report row -1, which on_version_chosen
        // ignores.
        versions_->clear();
        // The last run's status, bars and log stay until the next run starts.
        model_->reload();
        QWidget* window = parentWidget();
        if (window != nullptr && !isVisible()) {
            // As large as the window leaves room for, up to a comfortable size.
            const QSize room = window->size() - QSize(40, 40);
            // A window of 1000 by 800 leaves room for 960 by 760, so the dialog opens at 960 by
            // 720. A dialog already on screen skips this and keeps its size.
            resize(std::min(room.width(), 1040), std::min(room.height(), 720));
            centre_over_window(this, window);
        }
    }
    show();
    raise();
    activateWindow();
}

// Lists one folder on a worker and hands the result to the model. The worker's part captures the
// backend, the stop event and the path by value and does not touch the dialog; the answer's part
// does, and checks the generation first.
void RestoreDialog::request_listing(const std::string& remote_path) {
    if (!backend_) {
        return;
    }
    // Finished workers are dropped here, at the next request, so the list does not grow with each
    // folder opened.
    std::erase_if(listing_workers_, [](const auto& worker) { return !worker->alive(); });
    listing_workers_.push_back(run_in_background<FolderListing>(
        launcher_, this,
        [backend = backend_, stop = listing_stop_, path = remote_path] {
            return backend->list_folder(path, *stop);
        },
        [this, path = remote_path,
         generation = generation_](BackgroundOutcome<FolderListing> done) {
            if (generation != generation_) {
                return;  // an answer for a tree that has been listed anew since
            }
            if (!done.ok()) {
                // A failed call carries no listing, so an empty one is made to hold the failure
                // text. The model thus gets an answer either way, and the folder does not stay on
                // "Loading…".
                done.value.emplace();
                done.value->error = done.failure;
            }
            model_->set_listing(path, *done.value);
        },
        [this](const std::string& failure) { log_line(failure); }));
}

// Rebuilds the version list for the current file; for a folder or no current row, versions gives
// null and the list stays empty. Runs when the current row or the chosen time changes.
void RestoreDialog::show_versions_of_current() {
    // The current cell can be in any column, while the entry's data is asked for through the
    // first.
    const QModelIndex current = tree_->currentIndex().siblingAtColumn(0);
    // Clearing the list and setting its row below both emit currentRowChanged. Without this flag,
    // on_version_chosen would take them for the user's choice and pin a version, which also checks
    // the file.
    filling_versions_ = true;
    versions_->clear();
    if (const VersionedFile* file = model_->versions(current)) {
        const std::vector<FileVersion>& versions = file->versions;
        // Points into file->versions, so it can be compared by address with the elements below;
        // that works because versions is a reference and not a copy. Null matches no row, and then
        // nothing is marked.
        const FileVersion* in_force = version_at(*file, from_qt(as_of_->dateTime()));
        auto* as_of_item = new QListWidgetItem("As of the chosen time");
        // Stands for "no pinned version"; the other rows hold an index into versions, which is
        // never negative.
        as_of_item->setData(Qt::UserRole, -1);
        versions_->addItem(as_of_item);
        // Newest first, as people look for "the one before".
        std::vector<std::size_t> order(versions.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Sorts indexes and not the versions, since the model knows a version by its place in its
        // own order. Two versions with the same time fall back to the higher index first.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const auto ta = version_time(versions[a]);
            const auto tb = version_time(versions[b]);
            if (ta && tb && *ta != *tb) {
                return *ta > *tb;
            }
            return a > b;
        });
        const std::optional<std::size_t> pinned = model_->pinned_version(current);
        // Row 0 is the "as of" row, so it is selected when nothing is pinned. With versions from
        // 10:00 (index 0) and 12:00 (index 1), row 1 shows index 1 and row 2 shows index 0; a pin
        // on index 0 therefore selects row 2.
        int pinned_row = 0;
        for (const std::size_t i : order) {
            const auto when = version_time(versions[i]);
            std::string text = (when ? format_local_time(*when) : std::string("first version")) +
                               "   " + format_bytes(versions[i].entry.size);
            if (in_force == &versions[i]) {
                text += "   (in force)";
            }
            auto* item = new QListWidgetItem(qt_text(text));
            item->setData(Qt::UserRole, static_cast<int>(i));
            versions_->addItem(item);
            if (pinned && *pinned == i) {
                pinned_row = versions_->count() - 1;
            }
        }
        versions_->setCurrentRow(pinned_row);
    }
    filling_versions_ = false;
}

// Passes the user's choice on to the model. The row number is of no use there because the list is
// sorted differently, so the index comes from the item's data, with -1 turned into no value.
void RestoreDialog::on_version_chosen(int row) {
    if (filling_versions_ || row < 0) {
        return;
    }
    const QModelIndex current = tree_->currentIndex().siblingAtColumn(0);
    const int version = versions_->item(row)->data(Qt::UserRole).toInt();
    model_->set_pinned_version(current,
                               version < 0 ? std::nullopt : std::optional<std::size_t>(version));
}

void RestoreDialog::refresh_target_controls() {
    // Choosing a folder also chooses "Another folder", so the picker is there with either choice;
    // only the field waits for "Another folder". The button is switched through its own state,
    // which is what it draws and what a click obeys.
    target_entry_->setEnabled(another_radio_->isChecked() && !run_active_);
    set_button(choose_button_, !run_active_);
}

// No value means the original location. "Another folder" with a blank field gives an empty path
// instead, which start_restore has to tell apart and refuse; otherwise a missing folder would pass
// for a choice.
std::optional<std::filesystem::path> RestoreDialog::chosen_target() const {
    if (!another_radio_->isChecked()) {
        return std::nullopt;
    }
    return utf8_to_path(trim_text(std_text(target_entry_->entry()->text())));
}

// A snapshot of the controls by value, so the worker that receives it needs nothing from the
// widgets.
RestoreChoice RestoreDialog::choice_from_controls() const {
    RestoreChoice choice;
    choice.selections = restore_selections(model_->selection());
    choice.as_of = from_qt(as_of_->dateTime());
    choice.target_folder = chosen_target();
    choice.overwrite = overwrite_check_->isChecked();
    return choice;
}

// A cancelled picker and one that failed both leave folder empty, and then neither the field nor
// the radio buttons change.
void RestoreDialog::choose_folder() {
    std::optional<std::string> folder;
    try {
        folder = dialogs_.pick_folder(this, "Choose a folder to restore to");
    } catch (...) {
        log_line("The folder picker could not be opened.");
    }
    if (folder) {
        target_entry_->entry()->setText(qt_text(*folder));
        // Toggles the radio button if it was off, which runs refresh_target_controls and so
        // enables the field just filled.
        another_radio_->setChecked(true);
    }
}

// Checks in order and stops at the first problem, so one message is shown at a time. Nothing about
// the previous run is changed until the last check has passed.
void RestoreDialog::start_restore() {
    if (running() || !backend_) {
        return;
    }
    // The hooks may be unset, so each is tested before it is called; without this one, no backup
    // is taken to be running.
    if (hooks_.backup_running && hooks_.backup_running()) {
        dialogs_.error(this, BACKUP_RUNNING_MESSAGE);
        return;
    }
    RestoreChoice request = choice_from_controls();
    if (request.selections.empty()) {
        dialogs_.error(this, NOTHING_CHECKED_MESSAGE);
        return;
    }
    if (request.target_folder) {
        const std::string text = path_to_utf8(*request.target_folder);
        // Tested before the other two checks, so that a blank field gets its own message and not
        // the one about full paths.
        if (text.empty()) {
            dialogs_.error(this, NO_TARGET_MESSAGE);
            return;
        }
        // Asked for at each start, since drives can be mapped or removed while the dialog is open.
        const NetworkDriveInventory drives =
            hooks_.drive_inventory ? hooks_.drive_inventory() : NetworkDriveInventory{};
        if (is_vexmoor_storage_path(text, drives)) {
            dialogs_.error(this, TARGET_ON_STORAGE_MESSAGE);
            return;
        }
        if (!is_full_path(text, native_path_syntax())) {
            dialogs_.error(this, TARGET_NOT_FULL_MESSAGE);
            return;
        }
    }
    // A box above let the event loop run; a backup may have started meanwhile.
    if (hooks_.backup_running && hooks_.backup_running()) {
        return;
    }

    // Kept apart from the field, so that "Open Folder" goes to where this run wrote even if the
    // field is edited afterwards. The copy is made before request is moved into the worker.
    run_target_ = request.target_folder;
    // A new event for each run, because the last one may still be set from an earlier stop and
    // would end this run at once.
    run_stop_ = std::make_shared<StopEvent>();
    // run_active_ has to be true before the run's final event is handled, as end_run ignores that
    // event otherwise.
    set_running(true);
    set_bar(overall_bar_, 0);
    set_bar(file_bar_, 0);
    status_label_->set_value("Starting restore...");
    file_label_->clear_value();
    run_worker_ = launcher_.start(
        [backend = backend_, events = run_events_, stop = run_stop_, request = std::move(request)] {
            // Any exception becomes an ErrorEvent, so that end_run is still reached; without a
            // final event the controls would stay disabled.
            try {
                backend->run(request, *events, *stop);
            } catch (const std::exception& error) {
                events->post(ErrorEvent{error.what()});
            } catch (...) {
                events->post(ErrorEvent{"The restore failed."});
            }
        });
}

// Only sends the request. run_active_ stays true, and with it the controls stay off, until the
// worker's final event has come through the pump.
void RestoreDialog::stop_restore() {
    if (!run_active_) {
        return;
    }
    run_stop_->set();
    status_label_->set_value("Stop requested. Waiting for current file request to finish...");
}

void RestoreDialog::open_target_folder() {
    if (!run_target_) {
        return;
    }
    const SystemOutcome opened = current_platform().open_folder(path_to_utf8(*run_target_));
    if (!opened) {
        dialogs_.error(this, "Could not open the folder:\n" + opened.error);
    }
}

// Arms one shot. The callback holds its own share of alive_ and reads it before using this, so a
// shot that outlives the dialog does nothing.
void RestoreDialog::arm_pump(int delay_ms) {
    timers_.single_shot(delay_ms, "restore_drain_events", [this, alive = alive_] {
        if (*alive) {
            drain_events();
        }
    });
}

// One turn of the pump: takes a limited batch so that a flood of events cannot hold up the window,
// handles it, and arms the next turn with a delay that depends on how many events were taken.
void RestoreDialog::drain_events() {
    std::size_t taken = 0;
    try {
        std::vector<RestoreEventPayload> batch = run_events_->take_up_to(UI_EVENT_DRAIN_LIMIT);
        taken = batch.size();
        for (RestoreEventPayload& event : batch) {
            // Caught per event, so one that cannot be shown does not cost the rest of the batch,
            // which may include the final event.
            try {
                handle(event);
            } catch (const std::exception& error) {
                log_line(std::string("Could not show a restore event: ") + error.what());
            }
        }
        // Log lines are gathered over the batch and appended together, which is cheaper than
        // updating the text widget for each event.
        flush_log();
    } catch (...) {
        // The waiting lines may be what failed, so they are dropped before log_line tries to
        // append again.
        pending_log_.clear();
        log_line("Could not show the restore's progress.");
    }
    // Stands after both handlers, so the pump goes on after a failed turn; without a new shot, no
    // later event would be shown.
    arm_pump(next_drain_delay_ms(taken));
}

// Takes the payload by non-const reference so that log lines can be moved out of it instead of
// copied.
void RestoreDialog::handle(RestoreEventPayload& payload) {
    std::visit(
        [this](auto& event) {
            using T = std::decay_t<decltype(event)>;
            if constexpr (std::is_same_v<T, LogEvent>) {
                for (std::string& line : event.lines) {
                    pending_log_.push_back(std::move(line));
                }
            } else if constexpr (std::is_same_v<T, OverallEvent>) {
                status_label_->set_value(qt_text(event.label));
                // With no total known the overall bar stays where it is, whereas the file bar
                // below goes back to 0, as it would otherwise show the previous file's progress.
                if (event.total > 0) {
                    set_bar(overall_bar_, percent_of(event.current, event.total));
                }
            } else if constexpr (std::is_same_v<T, FileEvent>) {
                file_label_->set_value(
                    qt_text(file_progress_text(event.name, event.current, event.total)));
                set_bar(file_bar_, event.total > 0 ? percent_of(event.current, event.total) : 0.0);
            } else if constexpr (std::is_same_v<T, RestoreDoneEvent>) {
                end_run("Restore complete. Restored " + std::to_string(event.restored) +
                            "; skipped " + std::to_string(event.skipped) + "; failed " +
                            std::to_string(event.failed) + ".",
                        true);
            } else if constexpr (std::is_same_v<T, ErrorEvent>) {
                end_run("Restore error: " + event.message, false);
            }
        },
        payload);
}

// Closes a run once: a second final event finds run_active_ false and changes nothing. finished is
// true only for a completed run, so "Open Folder" stays off after an error.
void RestoreDialog::end_run(const std::string& line, bool finished) {
    if (!run_active_) {
        return;
    }
    flush_log();  // the run's lines before its summary
    log_line(line);
    status_label_->set_value(qt_text(line));
    set_running(false);
    // With the original location there is no single folder to open, so the button also needs a run
    // target.
    set_button(open_folder_button_, finished && run_target_.has_value());
    if (hooks_.run_ended) {
        hooks_.run_ended();
    }
}

// Switches the controls between idle and running. run_active_ is set first because
// refresh_target_controls, called at the end, reads it.
void RestoreDialog::set_running(bool running) {
    run_active_ = running;
    set_button(start_button_, !running,
               running ? QStringLiteral("Restore Running") : QStringLiteral("Start Restore"));
    set_button(stop_button_, running);
    if (running) {
        set_button(open_folder_button_, false);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             tree_, versions_, as_of_, original_radio_, another_radio_, overwrite_check_}) {
        control->setEnabled(!running);
    }
    refresh_target_controls();
}

// Both parts are needed. The worker can have ended while its final event still waits in the
// channel, and it can be alive for a moment after that event was handled; a new run must wait for
// both.
bool RestoreDialog::running() const {
    return run_active_ || (run_worker_ && run_worker_->alive());
}

// Queues the line behind those already waiting and flushes them together, which keeps the log in
// order.
void RestoreDialog::log_line(const std::string& line) {
    pending_log_.push_back(line);
    flush_log();
}

void RestoreDialog::flush_log() {
    append_log_lines(log_, pending_log_);
}

// Asks only while a run is active. After a yes, the run is told to stop but is not waited for; the
// dialog can go because closing hides it without deleting it, and the pump goes on to receive the
// final event.
bool RestoreDialog::may_close() {
    if (!run_active_) {
        return true;
    }
    if (!dialogs_.ask_yes_no(this, STOP_QUESTION)) {
        return false;
    }
    stop_restore();
    return true;
}

void RestoreDialog::reject() {
    try {
        if (may_close()) {
            QDialog::reject();
        }
    } catch (...) {
        // An exception must not pass into Qt's event handling, and a question that cannot be shown
        // should not leave a dialog that cannot be closed.
        QDialog::reject();
    }
}

// Sends the title bar's close button through reject, so it asks the same question as "Close". The
// event is ignored because reject hides the dialog itself, or leaves it open if the answer is no.
void RestoreDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

// Closes without asking by calling QDialog::reject directly and so passing by may_close. It does
// not wait for the workers; their handles come from workers().
void RestoreDialog::stop_and_close() {
    run_stop_->set();
    listing_stop_->set();
    QDialog::reject();
}

// Returns a copy of the handles, which the caller can keep while the dialog's own list changes.
// Finished listings can be among them, since they are only dropped at the next request.
std::vector<std::shared_ptr<WorkerHandle>> RestoreDialog::workers() const {
    std::vector<std::shared_ptr<WorkerHandle>> all = listing_workers_;
    if (run_worker_) {
        all.push_back(run_worker_);
    }
    return all;
}

}  // namespace vexmoor
