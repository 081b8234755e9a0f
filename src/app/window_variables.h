// The window's UI variables: the observable values its controls show and edit, made from the
// loaded configuration in the order the window creates them.
#pragma once

#include <memory>

#include "app/ui_variable.h"

namespace vexmoor {

struct BackupConfig;

struct UiVariables {
    // The values the configuration gives, with "Ready.", "Schedule idle.", empty progress and
    // the last backup as text.
    static UiVariables from_config(const BackupConfig& config);

    std::unique_ptr<TextVariable> username, password, device_name, destination_root, schedule;
    std::unique_ptr<BoolVariable> schedule_enabled;
    std::unique_ptr<TextVariable> schedule_day, schedule_hour, schedule_minute, schedule_ampm;
    std::unique_ptr<BoolVariable> minimize_to_tray, start_on_windows_startup,
        start_minimized_on_startup, remember_login;
    std::unique_ptr<TextVariable> status, next_run, last_backup;
    std::unique_ptr<NumberVariable> overall_progress, file_progress;
    std::unique_ptr<TextVariable> file_label;
};

}  // namespace vexmoor
