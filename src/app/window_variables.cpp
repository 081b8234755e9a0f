// The window's UI variables made from the loaded configuration.
#include "app/window_variables.h"

#include "core/backup_config.h"
#include "core/schedule_rules.h"

namespace vexmoor {

// Builds the whole set of observable values from one configuration. Most settings are copied as
// they are, while the time is split into its parts, the day is normalized and the last backup
// becomes a text. Status, next run and progress start from fixed values. Each variable sits behind
// a unique_ptr because UiVariable can be neither copied nor moved; the struct can still be
// returned and the variables keep their addresses.
UiVariables UiVariables::from_config(const BackupConfig& c) {
    const ScheduleTimeParts time = split_schedule_time(c.schedule_time);
    UiVariables v;
    // The constructor stores the initial value without calling observers, so a control attached
    // later has to read it with get().
    v.username = std::make_unique<TextVariable>("username", c.username);
    v.password = std::make_unique<TextVariable>("password", c.password);
    v.device_name = std::make_unique<TextVariable>("device_name", c.device_name);
    v.destination_root = std::make_unique<TextVariable>("destination_root", c.destination_root);
    v.schedule = std::make_unique<TextVariable>("schedule", c.schedule);
    v.schedule_enabled = std::make_unique<BoolVariable>("schedule_enabled", c.schedule_enabled);
    v.schedule_day = std::make_unique<TextVariable>(
        "schedule_day", normalize_schedule_day(c.schedule_day, "Monday"));
    v.schedule_hour = std::make_unique<TextVariable>("schedule_hour", time.hour);
    v.schedule_minute = std::make_unique<TextVariable>("schedule_minute", time.minute);
    v.schedule_ampm = std::make_unique<TextVariable>("schedule_ampm", time.ampm);
    v.minimize_to_tray = std::make_unique<BoolVariable>("minimize_to_tray", c.minimize_to_tray);
    v.start_on_windows_startup =
        std::make_unique<BoolVariable>("start_on_windows_startup", c.start_on_windows_startup);
    v.start_minimized_on_startup =
        std::make_unique<BoolVariable>("start_minimized_on_startup", c.start_minimized_on_startup);
    v.remember_login = std::make_unique<BoolVariable>("remember_login", c.remember_login);
    v.status = std::make_unique<TextVariable>("status", "Ready.");
    v.next_run = std::make_unique<TextVariable>("next_run", "Schedule idle.");
    v.last_backup = std::make_unique<TextVariable>(
        "last_backup", format_last_backup_text(c.last_backup_at, c.last_backup_summary));
    v.overall_progress = std::make_unique<NumberVariable>("overall_progress", 0.0);
    v.file_progress = std::make_unique<NumberVariable>("file_progress", 0.0);
    v.file_label = std::make_unique<TextVariable>("file_label", "");
    // Every pointer of the struct is set by now. A variable added to the struct needs its line
    // here too, or it stays null.
    return v;
}

}  // namespace vexmoor
