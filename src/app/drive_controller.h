// The window's part of the storage drive: the two header buttons, and the drive flows run off the
// window's thread with their questions, steps and boxes brought back to it.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "drive/drive_flows.h"

namespace vexmoor {

namespace ui {
class RoundedButton;
}

class BackupApp;

class DriveController : public QObject {
    Q_OBJECT

  public:
    explicit DriveController(BackupApp& app);

    // The header button this controller keeps up to date ("Mount" or "Open Vexmoor Drive").
    void show_on(ui::RoundedButton* button) { button_ = button; }

    // Reads the mapped letter off the window's thread and sets the button from it.
    void refresh_drive_button();
    // Opens the mapped drive, or maps it when there is none.
    void handle_drive_button();
    void open_storage_page();

    // A drive flow is under way (the drive button is disabled meanwhile).
    [[nodiscard]] bool busy() const { return busy_; }
    // The letter of the mapped storage drive as last read; empty when none is mapped.
    [[nodiscard]] const std::string& mounted_drive_letter() const { return mounted_drive_letter_; }

  private:
    StorageDriveContext drive_context() const;
    void set_drive_button_letter(const std::string& letter);
    void set_busy(bool busy);
    void map_drive();
    void apply(const DriveFlowResult& result);
    // Runs a drive flow on a worker and applies its result (a failure as an error box) on the
    // window's thread, if this controller still exists then.
    void run_off_thread(std::function<DriveFlowResult()> work);

    BackupApp& app_;
    ui::RoundedButton* button_ = nullptr;
    std::string mounted_drive_letter_;
    bool busy_ = false;
    // The status line from before the flow's steps, put back when the flow ends without one.
    std::optional<std::string> status_before_;
};

}  // namespace vexmoor
