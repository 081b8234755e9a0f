// The application window and controller of the whole UI. Its operations live in one source file
// per concern: backup_app.cpp (state, start-up), run_control.cpp, event_pump.cpp,
// source_list.cpp, sign_in.cpp, login_page.cpp, sections.cpp, menus.cpp (the Settings menu and
// its dialogs, through SettingsMenu), tray.cpp (tray, start with Windows and leaving, through
// DesktopIntegration), scheduler.cpp, drive_and_updates.cpp (the drive buttons and the update
// check, through DriveController and UpdateChecker), background_features.cpp (the exclusions
// dialog and the tray messages of a run's end, the settings in BackgroundOptions).
//
// State is private. A concern with state of its own is a class the window owns (a child
// QObject, made in the constructor or on first use) that keeps that state itself and is handed
// what it needs: callbacks or the window's public operations, the seams, and the controls it
// drives. Tests reach the window through its operations, controls found by object name and the
// read-only accessors below.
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

#include "app/activity_log.h"
#include "app/app_seams.h"
#include "app/background_call.h"
#include "app/ui_variable.h"
#include "app/window_variables.h"
#include "core/backup_config.h"
#include "core/live_backup_state.h"
#include "core/network_drive_cache.h"
#include "core/network_drives.h"
#include "core/source_list_rules.h"
#include "core/stop_event.h"
#include "core/window_layout.h"
#include "core/worker_events.h"
#include "engine/live_scanner.h"

class QComboBox;
class QFrame;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QStackedWidget;
class QTreeView;

namespace vexmoor {

namespace ui {
class RoundedButton;
class ScrollPage;
class ValueLabel;
}  // namespace ui

class BackgroundOptions;
class DesktopIntegration;
class DriveController;
class ExclusionsDialog;
class LoginPage;
class RestoreDialog;
class SettingsMenu;
class UpdateChecker;
struct Preferences;
class SourceListModel;

inline constexpr const char* SINGLE_INSTANCE_MUTEX = "Local\\VexmoorDrive.SingleInstance";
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

    // --- source list
    void load_folders();
    void insert_source_item(const std::string& path, bool scheduled = false);
    std::pair<bool, std::string> source_row_values(int row) const;
    std::vector<std::string> source_paths_from_ui() const;
    std::vector<std::string> scheduled_source_paths_from_ui() const;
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
    // Removes the selected rows, files and folders alike.
    void remove_folder();
    int remove_one_time_source_items(const std::set<std::string>& only_identities);

    // --- sign-in
    bool credentials_present() const;
    void finish_login(const std::string& username, const std::string& password, bool remember);
    void sign_out();
    bool ensure_logged_in();
    void show_login_page(bool force = false);
    // A login page's request on its worker: leaving waits for it a bounded time. A page opened
    // anew may start one while an older one still runs, so each is kept until it ends.
    void track_sign_in(std::shared_ptr<WorkerHandle> handle);

    // --- schedule controls, the scheduler and live backup
    void refresh_schedule_controls();
    std::string schedule_time_from_ui() const;
    void on_schedule_timing_changed();
    void cancel_scheduled_run();
    void on_schedule_changed();
    void toggle_schedule();
    void on_live_scan_done(LiveScanDoneEvent payload);
    void schedule_next_run();
    void check_live_changes();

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

    // --- the storage drive and the update check, through their owned parts
    void refresh_drive_button();
    void check_for_updates(bool show_current);
    void handle_drive_button();
    void open_storage_page();

    // --- restore (restore_files.cpp, through RestoreDialog)
    // The header's "Restore Files": needs a signed-in user, then opens the restore dialog.
    void open_restore_dialog();
    // A restore started in the dialog has not ended; a backup waits for it.
    [[nodiscard]] bool restore_running() const;

    // --- look, menus and sections
    void configure_initial_window();
    void configure_style();
    void build_menu();
    void refresh_settings_menu();
    void open_preferences();
    void open_info();
    // The "Exclusions..." button of the source list: the dialog of the user's patterns.
    void open_exclusions();
    // Choosing a run's tray message: the window, scrolled to the activity log.
    void show_activity_log();
    void build_ui();
    void refresh_remote_path();
    std::string entry_value(const TextVariable& variable) const;
    std::optional<std::filesystem::path> asset_path(const std::string& name) const;

    // --- state, read-only: what tests and the owned parts look at
    [[nodiscard]] const BackupConfig& config_data() const { return config_data_; }
    [[nodiscard]] bool session_authenticated() const { return session_authenticated_; }
    [[nodiscard]] bool exiting() const { return exiting_; }
    // "manual" or "schedule" while a run started here lasts, empty otherwise.
    [[nodiscard]] const std::string& active_backup_source() const { return active_backup_source_; }
    // The login page while it is shown.
    [[nodiscard]] LoginPage* login_page() const;
    [[nodiscard]] bool source_picker_open() const { return source_picker_open_; }
    // The channel the backup worker and the live scan post to; the stop flag they read.
    [[nodiscard]] const std::shared_ptr<WorkerEventChannel>& events() const { return events_; }
    [[nodiscard]] const std::shared_ptr<StopEvent>& stop_event() const { return stop_event_; }
    [[nodiscard]] LiveScanner& live_scanner() const { return *live_scanner_; }
    // The observable values behind the controls; writing one is what editing its control does.
    [[nodiscard]] UiVariables& variables() { return vars_; }
    [[nodiscard]] const UiVariables& variables() const { return vars_; }
    // Started with --start-minimized and the saved option on: no window until asked for.
    [[nodiscard]] bool hidden_start() const;
    // After leaving: whether every background thread had ended in time (teardown is safe).
    [[nodiscard]] bool background_ended() const { return background_ended_; }
    [[nodiscard]] const AppSeams& seams() const { return seams_; }
    [[nodiscard]] std::shared_ptr<NetworkDriveCache> network_drive_cache() const {
        return network_mapping_cache_;
    }
    // The failure notice, exclusion and upload limit settings as the window holds them.
    [[nodiscard]] const BackgroundOptions& background_options() const { return *background_; }
    // The longest pass of the event pump so far, in milliseconds (benchmarks read it).
    [[nodiscard]] double longest_drain_pass_ms() const { return longest_drain_pass_ms_; }

    // --- background calls of the window and its parts
    // Runs `work` off the window's thread; `then` gets its value or its failure text on the
    // window's thread while `receiver` (the window, a part or a dialog of it) exists. A failure
    // inside `then` is logged.
    template <typename T>
    std::shared_ptr<WorkerHandle> run_in_background(
        QObject* receiver, std::function<T()> work,
        std::function<void(BackgroundOutcome<T>)> then) {
        return vexmoor::run_in_background<T>(launcher_, receiver, std::move(work), std::move(then),
                                             failure_report());
    }
    // Puts a failure that has no other place into the activity log; for calls that come back to
    // the window's thread while the window exists.
    [[nodiscard]] FailureReport failure_report();

    // --- the parts the window owns (each a child QObject made on first use)
    DriveController& drive_controller();
    UpdateChecker& update_checker();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void arm_startup_timers();
    void load_images();
    void build_sections(ui::ScrollPage* page);
    QTreeView* make_source_list(QWidget* parent);

    // Save of the exclusions dialog: false (after a box naming the line) keeps it open.
    bool save_exclusions(const std::string& text);

    // Run control.
    // The tray message of a run's end, when run_end_notice asks for one.
    void notify_run_end(const std::optional<DoneEvent>& done, const std::string& error_text);
    void end_run(const std::optional<DoneEvent>& done, const std::string& error_text);
    void reset_run_controls();
    void set_run_buttons(bool running);
    // config_data becomes the settings as the window shows them, saved; false when the file
    // could not be written (the failure is logged).
    bool replace_config_from_ui(const char* when);
    bool save_config_data(const BackupConfig& config, const char* when);
    // Writes config.json; the Keep marks come from the rows when the record lists them.
    void write_settings_file(const BackupConfig& config) const;
    std::optional<std::vector<bool>> kept_marks_from_rows(const BackupConfig& config) const;
    bool save_preferences(const Preferences& chosen);

    // The event pump.
    void handle_event(WorkerEvent& event);
    // Log lines of one pump pass go into the view in one append: one layout and one scroll for
    // up to 200 lines instead of one each.
    void flush_log_lines();

    // Source list. Rows are numbered from 0.
    // Follows a manual run over the rows that are not kept: a row counts as kept when any row
    // with its source identity is (as the saved settings read it).
    RunSourceTracker one_time_source_tracker() const;
    // Removes these rows; the rows left keep their selection, the current row and their place.
    void remove_source_rows(std::vector<int> rows);

    // Scheduler and live backup.
    void clear_live_state();
    // The minute check of a pending interval or calendar run.
    void check_scheduled_run();
    // Every run's end: live changes stay pending until a clean run has saved them.
    void note_run_end_for_live_backup(bool clean);

    AppSeams seams_;
    Environment& env_;
    Dialogs& dialogs_;
    Clock& clock_;
    Timers& timers_;
    WorkerLauncher& launcher_;

    // State fields, in the order the constructor sets them.
    BackupConfig config_data_;
    std::shared_ptr<WorkerEventChannel> events_;
    std::shared_ptr<WorkerHandle> worker_;
    std::shared_ptr<StopEvent> stop_event_;
    std::optional<Timers::Id> next_run_after_id_;
    LiveBackupState live_state_;
    std::unique_ptr<LiveScanner> live_scanner_;
    // When the armed interval or calendar run is due; the timer only wakes the check.
    std::optional<std::chrono::system_clock::time_point> scheduled_run_due_;
    std::string suggested_device_name_;
    bool exiting_ = false;
    bool start_minimized_requested_ = false;
    bool session_authenticated_ = false;
    QPointer<LoginPage> login_page_;
    bool source_picker_open_ = false;
    std::string active_backup_source_;
    // The network drive inventory, shared with the live scan's thread, which may outlive the
    // window.
    std::shared_ptr<NetworkDriveCache> network_mapping_cache_ =
        std::make_shared<NetworkDriveCache>();

    UiVariables vars_;

    QPixmap logo_image_;
    QPixmap background_image_;

    // Controls the operations change after build_ui made them.
    ui::RoundedButton* schedule_button_ = nullptr;
    QLabel* schedule_timing_label_ = nullptr;
    QFrame* schedule_timing_frame_ = nullptr;
    QLabel* schedule_day_label_ = nullptr;
    QComboBox* schedule_day_combo_ = nullptr;
    QComboBox* schedule_hour_combo_ = nullptr;
    QComboBox* schedule_minute_combo_ = nullptr;
    QComboBox* schedule_ampm_combo_ = nullptr;
    ui::ValueLabel* remote_path_label_ = nullptr;
    QTreeView* folder_list_ = nullptr;
    SourceListModel* source_rows_ = nullptr;  // folder_list_'s model
    ui::RoundedButton* add_files_button_ = nullptr;
    ui::RoundedButton* add_folder_button_ = nullptr;
    ui::RoundedButton* start_button_ = nullptr;
    ui::RoundedButton* stop_button_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* main_page_ = nullptr;
    InitialWindow initial_window_;

    // The one-time sources of the run going on, and which of them it reported as not found.
    RunSourceTracker run_sources_;
    std::vector<std::string> pending_log_lines_;
    std::vector<std::shared_ptr<WorkerHandle>> sign_in_workers_;
    DesktopIntegration* desktop_ = nullptr;
    SettingsMenu* menus_ = nullptr;
    // Failure notices, the user's patterns and the upload limit, with their upload budget.
    std::unique_ptr<BackgroundOptions> background_;
    QPointer<ExclusionsDialog> exclusions_dialog_;
    DriveController* drive_controller_ = nullptr;
    RestoreDialog* restore_dialog_ = nullptr;
    UpdateChecker* update_checker_ = nullptr;
    bool background_ended_ = false;
    double longest_drain_pass_ms_ = 0.0;
};

}  // namespace vexmoor
