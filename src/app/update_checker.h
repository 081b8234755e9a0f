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

  private:
    BackupApp& app_;
};

}  // namespace vexmoor
