// BackupApp: state fields, UI variables, the constructor and its start-up timers.
#include "app/backup_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <chrono>
#include <filesystem>

#include "app/desktop_integration.h"
#include "app/login_page.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "core/schedule_rules.h"
#include "core/source_paths.h"

namespace vexmoor {
namespace {

template <typename T>
std::shared_ptr<T> or_default(std::shared_ptr<T> given, std::shared_ptr<T> (*make)()) {
    return given ? std::move(given) : make();
}

AppSeams with_defaults(AppSeams seams) {
    if (seams.environment.config_path.empty()) {
        seams.environment = Environment::from_build();
    }
    seams.dialogs = or_default(std::move(seams.dialogs), &make_qt_dialogs);
    seams.clock = or_default(std::move(seams.clock), &make_system_clock);
    seams.timers = or_default(std::move(seams.timers), &make_qt_timers);
    seams.launcher = or_default(std::move(seams.launcher), &make_thread_launcher);
    seams.tray = or_default(std::move(seams.tray), &make_system_tray_icon);
    if (!seams.restore_backend) {
        seams.restore_backend = &make_storage_restore_backend;
    }
    return seams;
}

}  // namespace

BackupApp::BackupApp(bool start_minimized, AppSeams seams)
    : seams_(with_defaults(std::move(seams))),
      env_(seams_.environment),
      dialogs_(*seams_.dialogs),
      clock_(*seams_.clock),
      timers_(*seams_.timers),
      launcher_(*seams_.launcher) {
    setObjectName("backup_app");
    setWindowTitle(qt_text(std::string(APP_NAME) + " v" + build_settings::VERSION));
    configure_initial_window();

    config_data = BackupConfig::load(env_.config_path);

    events = std::make_shared<WorkerEventChannel>();
    stop_event = std::make_shared<StopEvent>();
    // The scan thread may outlive the window: it holds the cache itself and reads the monotonic
    // clock directly (the window's clock seam belongs to the window).
    live_scanner = std::make_unique<LiveScanner>(events, [cache = network_mapping_cache] {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        return cache->get(now, [] { return windows_network_drive_mappings(); });
    });
    suggested_device_name = default_device_name();
    start_minimized_requested = start_minimized;

    const BackupConfig& c = config_data;
    const ScheduleTimeParts time = split_schedule_time(c.schedule_time);
    username = std::make_unique<TextVariable>("username", c.username);
    password = std::make_unique<TextVariable>("password", c.password);
    device_name = std::make_unique<TextVariable>("device_name", c.device_name);
    destination_root = std::make_unique<TextVariable>("destination_root", c.destination_root);
    schedule = std::make_unique<TextVariable>("schedule", c.schedule);
    schedule_enabled = std::make_unique<BoolVariable>("schedule_enabled", c.schedule_enabled);
    schedule_day = std::make_unique<TextVariable>("schedule_day",
                                                  normalize_schedule_day(c.schedule_day, "Monday"));
    schedule_hour = std::make_unique<TextVariable>("schedule_hour", time.hour);
    schedule_minute = std::make_unique<TextVariable>("schedule_minute", time.minute);
    schedule_ampm = std::make_unique<TextVariable>("schedule_ampm", time.ampm);
    minimize_to_tray = std::make_unique<BoolVariable>("minimize_to_tray", c.minimize_to_tray);
    start_on_windows_startup =
        std::make_unique<BoolVariable>("start_on_windows_startup", c.start_on_windows_startup);
    start_minimized_on_startup =
        std::make_unique<BoolVariable>("start_minimized_on_startup", c.start_minimized_on_startup);
    remember_login = std::make_unique<BoolVariable>("remember_login", c.remember_login);
    status = std::make_unique<TextVariable>("status", "Ready.");
    next_run = std::make_unique<TextVariable>("next_run", "Schedule idle.");
    last_backup = std::make_unique<TextVariable>(
        "last_backup", format_last_backup_text(c.last_backup_at, c.last_backup_summary));
    overall_progress = std::make_unique<NumberVariable>("overall_progress", 0.0);
    file_progress = std::make_unique<NumberVariable>("file_progress", 0.0);
    file_label = std::make_unique<TextVariable>("file_label", "");

    desktop_ = new DesktopIntegration(*this, seams_.tray, timers_,
                                      {[this] { show_window(); }, [this] { exit_application(); },
                                       [this] {
                                           // The notification area went away with the window in it:
                                           // bring the window back.
                                           show_window();
                                           status->set("The notification area is gone; " +
                                                       std::string(APP_NAME) + " is shown again.");
                                       }});

    load_images();
    configure_style();
    build_menu();
    build_ui();
    load_folders();
    // The close request goes through closeEvent to on_window_close.
    arm_startup_timers();
}

BackupApp::~BackupApp() {
    // Controls must not write UI variables while the window takes them down.
    for (QObject* child : findChildren<QObject*>()) {
        child->blockSignals(true);
    }
    if (stop_event && worker_alive()) {
        stop_event->set();
    }
    // It uses the timers, which go with the members, before QObject would delete it.
    delete desktop_;
    desktop_ = nullptr;
}

bool BackupApp::hidden_start() const {
    return start_minimized_requested && config_data.start_minimized_on_startup;
}

void BackupApp::arm_startup_timers() {
    const bool hidden_start = this->hidden_start();
    if (hidden_start) {
        session_authenticated = credentials_present();
        refresh_settings_menu();
    }
    timers_.single_shot(350, "refresh_drive_button", [this] { refresh_drive_button(); });
    if (!hidden_start) {
        timers_.single_shot(150, "show_login_page", [this] { show_login_page(false); });
    }
    if (config_data.start_on_windows_startup) {
        timers_.single_shot(600, "sync_windows_startup", [this] { sync_windows_startup(false); });
    }
    if (hidden_start) {
        timers_.single_shot(250, "start_hidden_from_startup",
                            [this] { start_hidden_from_startup(); });
    }
    if (config_data.schedule_enabled && session_authenticated) {
        timers_.single_shot(250, "schedule_next_run", [this] { schedule_next_run(); });
    }
    timers_.single_shot(3500, "check_for_updates", [this] { check_for_updates(false); });
    timers_.single_shot(150, "drain_events", [this] { drain_events(); });
}

bool BackupApp::worker_alive() const {
    return worker && worker->alive();
}

void BackupApp::closeEvent(QCloseEvent* event) {
    // The window is never closed by the window manager: it hides, or the program leaves in order.
    event->ignore();
    try {
        on_window_close();
    } catch (...) {
    }
}

std::optional<std::filesystem::path> BackupApp::asset_path(const std::string& name) const {
    for (const std::filesystem::path& dir : env_.asset_dirs) {
        std::error_code ec;
        const std::filesystem::path candidate = dir / name;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vexmoor
