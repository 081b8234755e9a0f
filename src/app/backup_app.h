// The application window and controller of the whole UI. Its operations live in one source file
// per concern: backup_app.cpp (state, start-up), run_control.cpp, event_pump.cpp,
// source_list.cpp, sign_in.cpp, login_page.cpp, sections.cpp, menus.cpp (the Settings menu and
// its dialogs, through SettingsMenu), tray.cpp (tray, start with Windows and leaving, through
// DesktopIntegration), scheduler.cpp, drive_and_updates.cpp (the drive buttons and the update
// check, through DriveController and UpdateChecker).
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_seams.h"
#include "app/ui_variable.h"
#include "core/backup_config.h"
#include "core/live_backup_state.h"
#include "core/network_drive_cache.h"
#include "core/network_drives.h"
#include "core/source_list_rules.h"
#include "core/stop_event.h"
#include "core/window_layout.h"
#include "core/worker_events.h"
#include "engine/live_scanner.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeView;

namespace vexmoor {

namespace ui {
class RoundedButton;
class RoundedEntry;
class ScrollPage;
}  // namespace ui

class DesktopIntegration;
class DriveController;
class LoginPage;
class RestoreDialog;
class SettingsMenu;
class UpdateChecker;
struct Preferences;
class SourceListModel;

inline constexpr std::size_t UI_EVENT_DRAIN_LIMIT = 200;
inline constexpr int MAX_ACTIVITY_LINES = 1200;
inline constexpr const char* SINGLE_INSTANCE_MUTEX = "Local\\VexmoorDrive.SingleInstance";
inline constexpr int DRAIN_BUSY_DELAY_MS = 50;
inline constexpr int DRAIN_IDLE_DELAY_MS = 150;
// How long leaving waits for the backup, the live scan and a sign-in to wind down.
inline constexpr std::chrono::milliseconds EXIT_WAIT{2000};

class BackupApp : public QMainWindow {
    Q_OBJECT

  public:
    explicit BackupApp(bool start_minimized = false, AppSeams seams = {});
    ~BackupApp() override;

    // --- run control and the event pump
    BackupConfig read_config_from_ui();
    NetworkDriveInventory get_network_drive_mappings();
    void record_last_backup(const std::string& summary);
    void save_config();
    void start_backup_now();
    void start_backup(const std::string& source = std::string(MANUAL_RUN));
    void stop_backup();
    void drain_events();
    void log_line(const std::string& text);
    [[nodiscard]] bool worker_alive() const;
    // config_data becomes the settings as the window shows them, saved; false when the file
    // could not be written (the failure is logged).
    bool replace_config_from_ui(const char* when);

    // --- source list
    // The list control with its model (sections place it); rows are numbered from 0.
    QTreeView* make_source_list(QWidget* parent);
    void load_folders();
    void insert_source_item(const std::string& path, bool scheduled = false);
    std::pair<bool, std::string> source_row_values(int row) const;
    std::vector<std::string> source_paths_from_ui() const;
    std::vector<std::string> scheduled_source_paths_from_ui() const;
    // Follows a manual run over the rows that are not kept: a row counts as kept when any row
    // with its source identity is (as the saved settings read it).
    RunSourceTracker one_time_source_tracker() const;
    void on_source_item_click(const QPoint& viewport_pos);
    void on_source_drop(const QMimeData* data);
    void configure_source_drop_target(const std::vector<QWidget*>& widgets);
    std::string source_key(const std::string& path) const;
    int add_source_paths(const std::vector<std::string>& paths, const std::string& label,
                         bool scheduled = false);
    void set_source_picker_active(bool active);
    void source_items_changed();
    void add_files();
    void add_folder();
    void remove_folder();
    int remove_one_time_source_items(const std::set<std::string>& only_identities);
    // Removes these rows; the rows left keep their selection, the current row and their place.
    void remove_source_rows(std::vector<int> rows);

    // --- sign-in
    bool credentials_present() const;
    void finish_login(const std::string& username, const std::string& password, bool remember);
    void sign_out();
    bool ensure_logged_in();
    void show_login_page(bool force = false);
    // A login page's request on its worker: leaving waits for it a bounded time. A page opened
    // anew may start one while an older one still runs, so each is kept until it ends.
    void track_sign_in(std::shared_ptr<WorkerHandle> handle);

    // --- schedule places (the scheduler fills them in)
    void refresh_schedule_controls();
    std::string schedule_time_from_ui() const;
    void on_schedule_timing_changed();
    void cancel_scheduled_run();
    void on_schedule_changed();
    void toggle_schedule();
    void on_live_scan_done(LiveScanDoneEvent payload);
    void schedule_next_run();
    void clear_live_state();
    void check_live_changes();
    // The minute check of a pending interval or calendar run.
    void check_scheduled_run();
    // Every run's end: live changes stay pending until a clean run has saved them.
    void note_run_end_for_live_backup(bool clean);

    // --- tray, start with Windows, leaving
    std::string startup_command() const;
    bool sync_windows_startup(bool show_errors = true);
    QImage tray_icon_image() const;
    void call_from_tray(std::function<void()> callback);
    bool ensure_tray_icon();
    bool hide_to_tray();
    void show_window();
    void start_hidden_from_startup();
    void on_window_close();
    // Stops everything in order, waits at most EXIT_WAIT for the threads, then ends the loop.
    void exit_application();
    // Started with --start-minimized and the saved option on: no window until asked for.
    [[nodiscard]] bool hidden_start() const;
    // After leaving: whether every background thread had ended in time (teardown is safe).
    [[nodiscard]] bool background_ended() const { return background_ended_; }
    [[nodiscard]] DesktopIntegration* desktop() const { return desktop_; }

    // --- drive and update places (their issue fills them in)
    void refresh_drive_button();
    void check_for_updates(bool show_current);
    void handle_drive_button();
    void open_storage_page();
    // The drive controller and the update checker, made on first use (drive_and_updates.cpp).
    DriveController& drive_controller();
    UpdateChecker& update_checker();

    // --- restore (restore_files.cpp, through RestoreDialog)
    // The header's "Restore Files": needs a signed-in user, then opens the restore dialog.
    void open_restore_dialog();
    // A restore started in the dialog has not ended; a backup waits for it.
    [[nodiscard]] bool restore_running() const;

    // --- look (window geometry, style, pictures)
    void configure_initial_window();
    void configure_style();
    void load_images();

    // --- menus and sections
    void build_menu();
    void refresh_settings_menu();
    void open_preferences();
    void open_info();
    // Save of the preferences dialog: false keeps the dialog open.
    bool save_preferences(const Preferences& chosen);
    [[nodiscard]] SettingsMenu* menus() const { return menus_; }
    void build_ui();
    void refresh_remote_path();
    std::string entry_value(const TextVariable& variable) const;
    std::optional<std::filesystem::path> asset_path(const std::string& name) const;

    // State fields, in the order the constructor sets them.
    BackupConfig config_data;
    std::shared_ptr<WorkerEventChannel> events;
    std::shared_ptr<WorkerHandle> worker;
    std::shared_ptr<StopEvent> stop_event;
    std::optional<Timers::Id> next_run_after_id;
    std::string mounted_drive_letter;
    LiveBackupState live_state;
    std::unique_ptr<LiveScanner> live_scanner;
    // When the armed interval or calendar run is due; the timer only wakes the check.
    std::optional<std::chrono::system_clock::time_point> scheduled_run_due;
    std::string suggested_device_name;
    bool update_check_inflight = false;
    bool update_notice_shown = false;
    bool exiting = false;
    bool start_minimized_requested = false;
    bool session_authenticated = false;
    QPointer<LoginPage> login_page;
    QMenuBar* app_menu = nullptr;
    QMenu* settings_menu = nullptr;
    bool source_picker_open = false;
    std::string active_backup_source;

    // UI variables, in the order the constructor creates them.
    std::unique_ptr<TextVariable> username, password, device_name, destination_root, schedule;
    std::unique_ptr<BoolVariable> schedule_enabled;
    std::unique_ptr<TextVariable> schedule_day, schedule_hour, schedule_minute, schedule_ampm;
    std::unique_ptr<BoolVariable> minimize_to_tray, start_on_windows_startup,
        start_minimized_on_startup, remember_login;
    std::unique_ptr<TextVariable> status, next_run, last_backup;
    std::unique_ptr<NumberVariable> overall_progress, file_progress;
    std::unique_ptr<TextVariable> file_label;

    QPixmap logo_image;
    QPixmap background_image;

    // Controls other parts change.
    ui::RoundedButton* drive_button = nullptr;
    ui::RoundedButton* storage_button = nullptr;
    QComboBox* schedule_combo = nullptr;
    ui::RoundedButton* schedule_button = nullptr;
    QLabel* schedule_timing_label = nullptr;
    QFrame* schedule_timing_frame = nullptr;
    QLabel* schedule_day_label = nullptr;
    QComboBox* schedule_day_combo = nullptr;
    QLabel* schedule_time_label = nullptr;
    QComboBox* schedule_hour_combo = nullptr;
    QLabel* schedule_time_separator = nullptr;
    QComboBox* schedule_minute_combo = nullptr;
    QComboBox* schedule_ampm_combo = nullptr;
    QLabel* remote_path_label = nullptr;
    QTreeView* folder_list = nullptr;
    SourceListModel* source_rows = nullptr;  // folder_list's model
    QWidget* folder_card_body = nullptr;
    ui::RoundedButton* add_files_button = nullptr;
    ui::RoundedButton* add_folder_button = nullptr;
    ui::RoundedButton* remove_button = nullptr;
    ui::RoundedButton* save_settings_button = nullptr;
    ui::RoundedButton* start_button = nullptr;
    ui::RoundedButton* stop_button = nullptr;
    QPlainTextEdit* log = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* main_page = nullptr;
    ui::ScrollPage* scroll_page = nullptr;
    ui::RoundedEntry* destination_entry = nullptr;
    ui::RoundedEntry* device_entry = nullptr;
    InitialWindow initial_window;

    [[nodiscard]] const AppSeams& seams() const { return seams_; }
    [[nodiscard]] std::shared_ptr<NetworkDriveCache> network_drive_cache() const {
        return network_mapping_cache;
    }
    [[nodiscard]] int drain_pass_count() const { return drain_passes_; }
    // The longest pass of the event pump so far, in milliseconds (benchmarks read it).
    [[nodiscard]] double longest_drain_pass_ms() const { return longest_drain_pass_ms_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void arm_startup_timers();
    void end_run(const std::optional<DoneEvent>& done, const std::string& error_text);
    void reset_run_controls();
    void set_run_buttons(bool running);
    bool save_config_data(const BackupConfig& config, const char* when);
    // Writes config.json; the Keep marks come from the rows when the record lists them.
    void write_settings_file(const BackupConfig& config) const;
    std::optional<std::vector<bool>> kept_marks_from_rows(const BackupConfig& config) const;
    void handle_event(WorkerEvent& event);
    // Log lines of one pump pass go into the view in one append: one layout and one scroll for
    // up to 200 lines instead of one each.
    void flush_log_lines();
    std::vector<std::string> pending_log_lines_;
    void build_sections();

    AppSeams seams_;
    Environment& env_;
    Dialogs& dialogs_;
    Clock& clock_;
    Timers& timers_;
    WorkerLauncher& launcher_;

    // The network drive inventory, shared with the live scanner.
    // Shared with the live scan's thread, which may outlive the window.
    std::shared_ptr<NetworkDriveCache> network_mapping_cache =
        std::make_shared<NetworkDriveCache>();

    // The one-time sources of the run going on, and which of them it reported as not found.
    RunSourceTracker run_sources_;
    std::vector<std::shared_ptr<WorkerHandle>> sign_in_workers_;
    DesktopIntegration* desktop_ = nullptr;
    SettingsMenu* menus_ = nullptr;
    bool background_ended_ = false;
    DriveController* drive_controller_ = nullptr;
    RestoreDialog* restore_dialog_ = nullptr;
    UpdateChecker* update_checker_ = nullptr;
    int drain_passes_ = 0;
    double longest_drain_pass_ms_ = 0.0;
};

}  // namespace vexmoor
