// What the window asks of the outside world, passed in so that tests can answer instead:
// message boxes and pickers, the clock, one-shot timers, the worker launcher and the environment.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/restore_backend.h"
#include "core/schedule_rules.h"
#include "platform/platform.h"

class QImage;
class QMenu;
class QString;
class QWidget;

namespace vexmoor {

// Message boxes (caption APP_NAME, modal to the window) and the two pickers.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void information(QWidget* parent, const std::string& text) = 0;
    virtual void warning(QWidget* parent, const std::string& text) = 0;
    virtual void error(QWidget* parent, const std::string& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const std::string& text) = 0;
    // Several existing files; empty when cancelled.
    virtual std::vector<std::string> pick_files(QWidget* parent, const std::string& title) = 0;
    // One folder; no value when cancelled.
    virtual std::optional<std::string> pick_folder(QWidget* parent, const std::string& title) = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalDateTime local_now() = 0;
    // The current instant; schedules compare with it, so sleep and clock changes are noticed.
    virtual std::chrono::system_clock::time_point system_now() {
        return std::chrono::system_clock::now();
    }
    // Seconds on a clock that wall-clock changes do not move.
    virtual double monotonic_seconds() = 0;
};

// One-shot timers on the window's thread. Timers with the same delay fire in the order armed.
class Timers {
  public:
    using Id = int;
    virtual ~Timers() = default;
    // `name` says what the timer is for (tests read it; the real timers ignore it).
    virtual Id single_shot(int delay_ms, const std::string& name, std::function<void()> action) = 0;
    virtual void cancel(Id id) = 0;
};

// A background thread that nobody joins: its owner asks whether it still runs.
class WorkerHandle {
  public:
    virtual ~WorkerHandle() = default;
    [[nodiscard]] virtual bool alive() const = 0;
    // Waits at most `timeout` for the thread to end; true when it has ended.
    virtual bool wait_for(std::chrono::milliseconds timeout) = 0;
};

class WorkerLauncher {
  public:
    virtual ~WorkerLauncher() = default;
    // `body` must not throw; it may outlive the window, so it owns everything it touches.
    virtual std::shared_ptr<WorkerHandle> start(std::function<void()> body) = 0;
};

// The notification-area icon. The real one is Qt's system tray icon; tests stand in for it.
class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // A notification area is there to hold an icon now (on Linux: a tray host runs).
    [[nodiscard]] virtual bool available() const = 0;
    // Shows the icon with its picture, hover text and context menu (the caller keeps the menu).
    virtual void show(const QImage& image, const QString& tooltip, QMenu* menu) = 0;
    // Takes the icon away; nothing happens when none is shown.
    virtual void remove() = 0;
    // A message from the shown icon (a balloon or toast on Windows); false when none can be
    // shown (no icon, or a notification area without messages). `failure` picks a warning look.
    virtual bool show_message(const QString& title, const QString& text, bool failure) {
        (void)title;
        (void)text;
        (void)failure;
        return false;
    }
    // What choosing a shown message does; set once, before any message.
    virtual void on_message_clicked(std::function<void()> action) { (void)action; }
};

// Where things are: files, the storage service, pictures.
struct Environment {
    std::filesystem::path config_path;
    std::filesystem::path state_path;  // the manifest
    std::string storage_url;
    std::string ca_file;  // trusted for the storage service; empty: the system store only
    std::string update_url;
    std::vector<std::filesystem::path> asset_dirs;  // searched in order
    std::filesystem::path executable_path;

    // This build's settings and this user's application data folder.
    static Environment from_build();
};

// Everything BackupApp is handed; an empty member gets the real implementation.
struct AppSeams {
    Environment environment;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<WorkerLauncher> launcher;
    std::shared_ptr<TrayIcon> tray;
    // The single-instance lock main() took; leaving the program lets go of it first, so a new
    // copy may start while this one winds down.
    std::shared_ptr<InstanceLock> instance_lock;
    // Makes the restore dialog's link to this device's backups for the signed-in account.
    RestoreBackendFactory restore_backend;
};

// The real implementations.
std::shared_ptr<Dialogs> make_qt_dialogs();
std::shared_ptr<Clock> make_system_clock();
std::shared_ptr<Timers> make_qt_timers();
std::shared_ptr<WorkerLauncher> make_thread_launcher();
std::shared_ptr<TrayIcon> make_system_tray_icon();

}  // namespace vexmoor
