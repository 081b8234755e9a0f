// The window's part of the storage drive: the two header buttons, and the drive flows run off the
// window's thread with their questions, steps and boxes brought back to it.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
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

    // A system call without a time-out of its own (cancelling a connection, reading a dead
    // drive's root, starting Explorer) may never return: after this long the window gives the
    // flow up, shows the step's error and takes the button back. Time spent on the flow's
    // questions does not count.
    static constexpr int FLOW_DEADLINE_MS = 5 * 60 * 1000;

  private:
    StorageDriveContext drive_context() const;
    void set_drive_button_letter(const std::string& letter);
    void set_busy(bool busy);
    // A new flow: the button is disabled and the deadline armed. Gives the flow's number.
    std::uint64_t begin_flow(std::string first_step);
    void arm_deadline();
    void disarm_deadline();
    void give_up_flow();
    void show_step(std::uint64_t flow, const std::string& text);
    void map_drive(std::uint64_t flow);
    // The result of flow `flow`; dropped when that flow was given up on.
    void apply(std::uint64_t flow, const DriveFlowResult& result);
    // Ends the current flow: the status line from before it comes back unless somebody else
    // wrote it meanwhile.
    void end_flow(const std::string& status);
    void show_box(DriveBox box, const std::string& text);
    // Runs flow `flow`'s `work` on a worker and applies its result (a failure as an error box)
    // on the window's thread, if this controller still exists then.
    void run_off_thread(std::uint64_t flow, std::function<DriveFlowResult()> work);

    BackupApp& app_;
    ui::RoundedButton* button_ = nullptr;
    std::string mounted_drive_letter_;
    bool busy_ = false;
    std::uint64_t flow_ = 0;  // the current flow's number; a result of another one is late
    std::optional<int> deadline_;
    // Set when the window gives the current flow up; read by the flow on its worker.
    std::shared_ptr<std::atomic<bool>> abandoned_;
    std::string current_step_;
    // The status line from before the flow's steps, and the last text a step put there.
    std::optional<std::string> status_before_;
    std::optional<std::string> status_of_flow_;
};

}  // namespace vexmoor
