// BackupApp: state fields, UI variables, the constructor and its start-up timers.
#include "app/backup_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <chrono>
#include <filesystem>

#include "app/background_options.h"
#include "app/desktop_integration.h"
#include "app/login_page.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "core/schedule_rules.h"
#include "core/source_paths.h"

namespace vexmoor {
namespace {

// Takes the window from its settings to a running state. Missing services get their real
// implementations, the saved configuration is loaded, the UI variables are filled, and the
// pictures, menu and pages are built after them. Start-up work that should wait for the event loop
// is left to one-shot timers, and whether the start is hidden decides which of them are armed. On
// the way out, a close request is turned into a call of the window's own handler, and the
// destructor silences the controls and signals a running worker before the members go.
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

    std::string ignored_settings;
    config_data_ = BackupConfig::load(env_.config_path, &ignored_settings);
    background_ = std::make_unique<BackgroundOptions>(config_data_);

    events_ = std::make_shared<WorkerEventChannel>();
    stop_event_ = std::make_shared<StopEvent>();
    // The scan thread may outlive the window: it holds the cache itself and reads the monotonic
    // clock directly (the window's clock seam belongs to the window).
    live_scanner_ = std::make_unique<LiveScanner>(events_, [cache = network_mapping_cache_] {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        return cache->get(now, [] { return windows_network_drive_mappings(); });
    });
    suggested_device_name_ = default_device_name();
    start_minimized_requested_ = start_minimized;

    vars_ = UiVariables::from_config(config_data_);

    desktop_ =
        new DesktopIntegration(*this, seams_.tray, timers_,
                               {[this] { show_window(); }, [this] { exit_application(); },
                                [this] {
                                    // The notification area went away with the window in it:
                                    // bring the window back.
                                    show_window();
                                    vars_.status->set("The notification area is gone; " +
                                                      std::string(APP_NAME) + " is shown again.");
                                },
                                [this] { show_activity_log(); }, failure_report()});

    load_images();
    configure_style();
    build_menu();
    build_ui();
    load_folders();
    if (!ignored_settings.empty()) {
        log_line(ignored_settings);  // once: the next save writes the defaults in their place
    }
    // The close request goes through closeEvent to on_window_close.
    arm_startup_timers();
}

BackupApp::~BackupApp() {
    // Controls must not write UI variables while the window takes them down.
    for (QObject* child : findChildren<QObject*>()) {
        child->blockSignals(true);
    }
    if (stop_event_ && worker_alive()) {
        stop_event_->set();
    }
    // It uses the timers, which go with the members, before QObject would delete it.
    delete desktop_;
    desktop_ = nullptr;
}

bool BackupApp::hidden_start() const {
    return start_minimized_requested_ && config_data_.start_minimized_on_startup;
}

void BackupApp::arm_startup_timers() {
    const bool hidden_start = this->hidden_start();
    if (hidden_start) {
        session_authenticated_ = credentials_present();
        refresh_settings_menu();
    }
    timers_.single_shot(350, "refresh_drive_button", [this] { refresh_drive_button(); });
    if (!hidden_start) {
        timers_.single_shot(150, "show_login_page", [this] { show_login_page(false); });
    }
    if (config_data_.start_on_windows_startup) {
        timers_.single_shot(600, "sync_windows_startup", [this] { sync_windows_startup(false); });
    }
    if (hidden_start) {
        timers_.single_shot(250, "start_hidden_from_startup",
                            [this] { start_hidden_from_startup(); });
    }
    if (config_data_.schedule_enabled && session_authenticated_) {
        timers_.single_shot(250, "schedule_next_run", [this] { schedule_next_run(); });
    }
    timers_.single_shot(3500, "check_for_updates", [this] { check_for_updates(false); });
    timers_.single_shot(150, "drain_events", [this] { drain_events(); });
}

FailureReport BackupApp::failure_report() {
    QPointer<BackupApp> self(this);
    return [self](const std::string& text) {
        if (self && self->log_ != nullptr) {
            self->log_line("ERROR: " + text);
        }
    };
}

bool BackupApp::worker_alive() const {
    return worker_ && worker_->alive();
}

void BackupApp::closeEvent(QCloseEvent* event) {
    // The window is never closed by the window manager: it hides, or the program leaves in order.
    event->ignore();
    try {
        on_window_close();
    } catch (...) {
        failure_report()(current_failure_text());
    }
}

// The first directory holding the file wins: with directories A and B and the picture only in B,
// the result is the path in B. The error_code overload does not throw, so a missing or unreadable
// directory just moves the search on.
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
