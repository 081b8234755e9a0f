// Run control: settings read from the window, saving, the start and stop of a run, its end.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <exception>

#include "app/background_options.h"
#include "app/backup_app.h"
#include "app/bindings.h"
#include "app/qt_text.h"
#include "core/path_rules.h"
#include "core/remote_path.h"
#include "core/run_texts.h"
#include "core/schedule_rules.h"
#include "core/text_rules.h"
#include "engine/backup_runner.h"
#include "platform/file_system.h"
#include "ui/rounded_button.h"

namespace vexmoor {
namespace {

constexpr std::string_view RESTORE_RUNNING_MESSAGE =
    "A restore is running.\n\nWait for it to finish, or stop it, before starting a backup.";

// YYYY-MM-DDTHH:MM:SS, no fraction, no zone.
std::string iso_local_seconds(LocalDateTime when) {
    using namespace std::chrono;
    // Rounding down to whole days splits the time into a date and the time since midnight. The
    // seconds are rounded down as well, so 07:08:09.7 on 5 March 2024 becomes
    // "2024-03-05T07:08:09".
    const auto day = floor<days>(when);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{floor<seconds>(when - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

NetworkDriveInventory BackupApp::get_network_drive_mappings() {
    return network_mapping_cache_->get(clock_.monotonic_seconds(),
                                       [] { return windows_network_drive_mappings(); });
}

BackupConfig BackupApp::read_config_from_ui() {
    BackupConfig cfg;
    cfg.schedule = is_schedule_name(vars_.schedule->get()) ? vars_.schedule->get() : "Manual only";
    cfg.schedule_day = normalize_schedule_day(vars_.schedule_day->get(), "Monday");
    if (cfg.schedule == WEEKLY_SCHEDULE && cfg.schedule_day == EVERY_DAY_LABEL) {
        cfg.schedule_day = "Monday";
    }
    cfg.storage_url = env_.storage_url;
    cfg.username = trim_text(entry_value(*vars_.username));
    cfg.password = entry_value(*vars_.password);
    const std::string typed_device = entry_value(*vars_.device_name);
    cfg.device_name = safe_segment(typed_device.empty() ? suggested_device_name_ : typed_device,
                                   suggested_device_name_);
    cfg.destination_root =
        safe_segment(entry_value(*vars_.destination_root), DEFAULT_DESTINATION_ROOT);
    cfg.schedule_time = schedule_time_from_ui();
    cfg.schedule_enabled = vars_.schedule_enabled->get() && cfg.schedule != MANUAL_SCHEDULE;
    cfg.minimize_to_tray = vars_.minimize_to_tray->get();
    cfg.start_on_windows_startup = vars_.start_on_windows_startup->get();
    cfg.start_minimized_on_startup = vars_.start_minimized_on_startup->get();
    cfg.remember_login = vars_.remember_login->get();
    cfg.folders = source_paths_from_ui();
    cfg.scheduled_sources = scheduled_source_paths_from_ui();
    cfg.last_backup_at = config_data_.last_backup_at;
    cfg.last_backup_summary = config_data_.last_backup_summary;
    background_->copy_into(cfg);
    return cfg;
}

void BackupApp::write_settings_file(const BackupConfig& config) const {
    if (const auto marks = kept_marks_from_rows(config)) {
        config.save(env_.config_path, *marks);
    } else {
        config.save(env_.config_path);
    }
}

bool BackupApp::save_config_data(const BackupConfig& config, const char* when) {
    try {
        write_settings_file(config);
        return true;
    } catch (const std::exception& error) {
        log_line(std::string("Could not save settings ") + when + ": " +
                 compact_error_text(error.what()));
    } catch (...) {
        log_line(std::string("Could not save settings ") + when + ".");
    }
    return false;
}

bool BackupApp::replace_config_from_ui(const char* when) {
    config_data_ = read_config_from_ui();
    return save_config_data(config_data_, when);
}

void BackupApp::record_last_backup(const std::string& summary) {
    const LocalDateTime now = clock_.local_now();
    config_data_.last_backup_at = iso_local_seconds(now);
    config_data_.last_backup_summary = trim_text(summary);
    vars_.last_backup->set(
        format_last_backup_text(config_data_.last_backup_at, config_data_.last_backup_summary));
    save_config_data(config_data_, "after the backup");
}

void BackupApp::save_config() {
    BackupConfig fresh = read_config_from_ui();
    try {
        write_settings_file(fresh);
    } catch (const std::exception& error) {
        // Asked for by the user: say so, and leave the window and the current record as they are.
        dialogs_.error(this, "Could not save settings to " + path_to_utf8(env_.config_path) +
                                 ".\n\n" + compact_error_text(error.what()));
        return;
    }
    config_data_ = std::move(fresh);
    sync_windows_startup(false);
    log_line("Saved settings to " + path_to_utf8(env_.config_path) + ".");
    refresh_remote_path();
    clear_live_state();
    if (config_data_.schedule_enabled) {
        schedule_next_run();
    } else {
        cancel_scheduled_run();
        vars_.next_run->set("Schedule idle.");
    }
    refresh_schedule_controls();
}

void BackupApp::start_backup_now() {
    start_backup(std::string(MANUAL_RUN));
}

void BackupApp::start_backup(const std::string& source) {
    const bool manual = source != SCHEDULED_RUN;
    // A box below lets the event loop run, and with it timers that may start a run or sign the
    // user out; every check that a box can invalidate is made again after it.
    const auto may_start = [&] {
        if (worker_alive()) {
            return false;
        }
        if (!manual && !config_data_.schedule_enabled) {
            return false;
        }
        return true;
    };
    if (!may_start()) {
        return;
    }
    if (restore_running()) {
        // A scheduled run waits quietly: the restore's end arms the schedule again.
        if (manual) {
            dialogs_.error(this, std::string(RESTORE_RUNNING_MESSAGE));
        }
        return;
    }
    if (!ensure_logged_in()) {
        return;
    }
    BackupConfig cfg = read_config_from_ui();
    BackupConfig run_config = manual ? cfg : cfg.copy_for_schedule();
    // A scheduled run has kept sources only.
    RunSourceTracker one_time = manual ? one_time_source_tracker() : RunSourceTracker();

    const RunSourcesCheck check =
        run_config.folders.empty()
            ? RunSourcesCheck::no_sources
            : check_run_sources(run_config.folders, get_network_drive_mappings());
    if (check == RunSourcesCheck::no_sources) {
        dialogs_.error(
            this, std::string(manual ? NO_SOURCES_MANUAL_MESSAGE : NO_SOURCES_SCHEDULE_MESSAGE));
        return;
    }
    if (check == RunSourcesCheck::all_on_storage_drive) {
        dialogs_.error(this, std::string(ALL_SOURCES_ON_STORAGE_MESSAGE));
        return;
    }
    if (check == RunSourcesCheck::some_on_storage_drive && manual) {
        dialogs_.warning(this, std::string(SOME_SOURCES_ON_STORAGE_MESSAGE));
        if (!may_start() || !session_authenticated_) {
            return;
        }
    }
    if (manual) {
        if (!dialogs_.ask_yes_no(
                this, start_backup_question(run_config.folders.size(), run_config.remote_root()))) {
            return;
        }
        if (!may_start() || !session_authenticated_) {
            return;
        }
    }

    config_data_ = cfg;
    save_config_data(config_data_, "before the backup");

    active_backup_source_ = source;
    stop_event_->clear();
    run_sources_ = std::move(one_time);

    set_run_buttons(true);
    vars_.overall_progress->set(0);
    vars_.file_progress->set(0);
    vars_.status->set("Starting backup...");
    vars_.file_label->set("");

    // The worker owns what it touches: the channel and the stop flag outlive the window.
    BackupRunnerOptions options;
    options.manifest_path = env_.state_path;
    options.ca_file = env_.ca_file;
    options.upload_budget = background_->upload_budget();  // its rate may change during the run
    auto runner =
        std::make_shared<BackupRunner>(run_config, run_config.username, run_config.password,
                                       *events_, *stop_event_, std::move(options));
    worker_ = launcher_.start([runner, events_ = events_, stop = stop_event_] { runner->run(); });
}

void BackupApp::set_run_buttons(bool running) {
    set_button(start_button_, !running,
               running ? QStringLiteral("Backup Running") : QStringLiteral("Start Backup Now"));
    set_button(stop_button_, running);
}

void BackupApp::stop_backup() {
    stop_event_->set();
    vars_.status->set(std::string(STOP_REQUESTED_TEXT));
}

void BackupApp::end_run(const std::optional<DoneEvent>& done, const std::string& error_text) {
    if (done) {
        const std::string line = backup_complete_text(*done);
        log_line(line);
        vars_.status->set(line);
        if (active_backup_source_ == MANUAL_RUN && done->failed == 0) {
            const int removed =
                remove_one_time_source_items(run_sources_.found_one_time_identities());
            if (removed > 0) {
                log_line(removed_one_time_sources_text(removed));
            }
        }
        record_last_backup(backup_counts_summary(*done));
    } else {
        const std::string line = backup_error_text(error_text);
        log_line(line);
        vars_.status->set(line);
        record_last_backup("error: " + compact_error_text(error_text, 120));
    }
    notify_run_end(done, error_text);
    note_run_end_for_live_backup(done && done->failed == 0);
    reset_run_controls();
}

void BackupApp::reset_run_controls() {
    active_backup_source_.clear();
    run_sources_ = RunSourceTracker();
    set_run_buttons(false);
    schedule_next_run();
}

}  // namespace vexmoor
