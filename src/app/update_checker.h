// The window's part of the update check: one check at a time on a worker, its outcome shown on
// the window's thread.
#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "update/update_info.h"

namespace vexmoor {

class BackupApp;

class UpdateChecker : public QObject {
    Q_OBJECT

  public:
    explicit UpdateChecker(BackupApp& app);

    // show_current: the user asked, so every outcome also gets a box.
    void check_for_updates(bool show_current);
    void on_update_check_done(const std::optional<UpdateInfo>& info, bool show_current,
                              const std::optional<std::string>& error);

    // A check is under way; a second one is not started meanwhile.
    [[nodiscard]] bool check_inflight() const { return check_inflight_; }
    // The newer-version question was asked in this process; it is not asked again.
    [[nodiscard]] bool notice_shown() const { return notice_shown_; }

  private:
    BackupApp& app_;
    bool check_inflight_ = false;
    bool notice_shown_ = false;
};

}  // namespace vexmoor
