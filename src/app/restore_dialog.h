// The restore dialog: the tree of backed-up files, a file's versions, the point in time, where
// files go, and the run with its status, two bars and log. Listings are background calls that
// hand their answer back to the dialog; the run posts to its own event channel, which a pump
// drains as the window drains its own.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_seams.h"
#include "app/restore_backend.h"
#include "core/network_drives.h"
#include "core/stop_event.h"

class QDateTimeEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QCheckBox;
class QTreeView;

namespace vexmoor {

namespace ui {
class RoundedButton;
class RoundedEntry;
class ValueLabel;
}  // namespace ui

class RemoteTreeModel;

class RestoreDialog : public QDialog {
    Q_OBJECT

  public:
    // What the dialog asks of the window.
    struct Hooks {
        std::function<bool()> backup_running;
        std::function<NetworkDriveInventory()> drive_inventory;
        std::function<void()> run_ended;  // after a run's last event
    };

    RestoreDialog(QWidget* window, Dialogs& dialogs, Timers& timers, Clock& clock,
                  WorkerLauncher& launcher, Hooks hooks);
    ~RestoreDialog() override;

    // Shows the dialog. Unless a restore runs, it starts anew on `backend`: the tree is listed
    // again from the top and "Restore as of" is now.
    void open_with(std::shared_ptr<RestoreBackend> backend);
    // A run started here has not ended (its last event not yet taken, or its thread still on).
    [[nodiscard]] bool running() const;
    // Leaving the program or signing out: stops the run and the listings, closes without asking.
    void stop_and_close();
    // Every thread started here that may still run, for leaving's bounded wait.
    [[nodiscard]] std::vector<std::shared_ptr<WorkerHandle>> workers() const;

    void start_restore();
    void stop_restore();
    void choose_folder();
    void open_target_folder();
    void drain_events();
    // What the controls ask for now.
    [[nodiscard]] RestoreChoice choice_from_controls() const;
    [[nodiscard]] RemoteTreeModel* tree_model() const { return model_; }

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build();
    void request_listing(const std::string& remote_path);
    void show_versions_of_current();
    void on_version_chosen(int row);
    void refresh_target_controls();
    void handle(RestoreEventPayload& payload);
    void end_run(const std::string& line, bool finished);
    void set_running(bool running);
    void log_line(const std::string& line);
    void flush_log();
    // Closing while a run goes on asks first; true when the dialog may go.
    bool may_close();
    [[nodiscard]] std::optional<std::filesystem::path> chosen_target() const;
    void arm_pump(int delay_ms);

    Dialogs& dialogs_;
    Timers& timers_;
    Clock& clock_;
    WorkerLauncher& launcher_;
    Hooks hooks_;

    std::shared_ptr<RestoreBackend> backend_;
    // The run's own event channel; it outlives the dialog with the worker that holds it.
    std::shared_ptr<RestoreEventChannel> run_events_ = std::make_shared<RestoreEventChannel>();
    std::shared_ptr<StopEvent> listing_stop_ = std::make_shared<StopEvent>();
    std::shared_ptr<StopEvent> run_stop_ = std::make_shared<StopEvent>();
    std::shared_ptr<WorkerHandle> run_worker_;
    std::vector<std::shared_ptr<WorkerHandle>> listing_workers_;
    std::uint64_t generation_ = 0;  // which tree a listing was asked for
    bool run_active_ = false;
    bool filling_versions_ = false;
    std::optional<std::filesystem::path> run_target_;
    std::vector<std::string> pending_log_;
    // Timer callbacks armed through the seam check this before touching the dialog.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    RemoteTreeModel* model_ = nullptr;
    QTreeView* tree_ = nullptr;
    QListWidget* versions_ = nullptr;
    QDateTimeEdit* as_of_ = nullptr;
    QRadioButton* original_radio_ = nullptr;
    QRadioButton* another_radio_ = nullptr;
    ui::RoundedEntry* target_entry_ = nullptr;
    ui::RoundedButton* choose_button_ = nullptr;
    QCheckBox* overwrite_check_ = nullptr;
    ui::RoundedButton* start_button_ = nullptr;
    ui::RoundedButton* stop_button_ = nullptr;
    ui::RoundedButton* open_folder_button_ = nullptr;
    ui::RoundedButton* close_button_ = nullptr;
    ui::ValueLabel* status_label_ = nullptr;
    QProgressBar* overall_bar_ = nullptr;
    ui::ValueLabel* file_label_ = nullptr;
    QProgressBar* file_bar_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace vexmoor
