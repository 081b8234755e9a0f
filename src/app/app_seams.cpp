// The real seams: Qt message boxes and pickers, the system clocks, Qt timers, plain threads.
#include "app/app_seams.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "core/app_paths.h"
#include "core/constants.h"
#include "core/failure_text.h"
#include "platform/background_thread.h"
#include "platform/file_system.h"

namespace vexmoor {
namespace {

// For the seams below the window, which have no activity log to write to: a failure that a
// callback or a thread body let escape goes to the program's error stream.
void report_escaped_failure(const char* where) {
    std::fprintf(stderr, "Vexmoor Drive: %s failed: %s\n", where, current_failure_text().c_str());
}

QString qt_text(const std::string& text) {
    return QString::fromUtf8(text.data(), text.size());
}

// Window-modal boxes: the rest of the program (timers, the event pump) goes on meanwhile.
int show_box(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
             QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QString::fromUtf8(APP_NAME.data(), APP_NAME.size()), qt_text(text),
                    buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    return box.exec();
}

class QtDialogs : public Dialogs {
  public:
    void information(QWidget* parent, const std::string& text) override {
        show_box(parent, QMessageBox::Information, text, QMessageBox::Ok);
    }
    void warning(QWidget* parent, const std::string& text) override {
        show_box(parent, QMessageBox::Warning, text, QMessageBox::Ok);
    }
    void error(QWidget* parent, const std::string& text) override {
        show_box(parent, QMessageBox::Critical, text, QMessageBox::Ok);
    }
    bool ask_yes_no(QWidget* parent, const std::string& text) override {
        return show_box(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }
    std::vector<std::string> pick_files(QWidget* parent, const std::string& title) override {
        std::vector<std::string> files;
        for (const QString& file : QFileDialog::getOpenFileNames(parent, qt_text(title))) {
            files.push_back(QDir::toNativeSeparators(file).toStdString());
        }
        return files;
    }
    std::optional<std::string> pick_folder(QWidget* parent, const std::string& title) override {
        const QString folder = QFileDialog::getExistingDirectory(parent, qt_text(title));
        if (folder.isEmpty()) {
            return std::nullopt;
        }
        // Qt's pickers answer with "/" everywhere; the list shows what Explorer shows.
        return QDir::toNativeSeparators(folder).toStdString();
    }
};

class SystemClock : public Clock {
  public:
    LocalDateTime local_now() override { return current_local_date_time(); }
    double monotonic_seconds() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class QtTimers : public Timers {
  public:
    ~QtTimers() override {
        for (auto& [id, timer] : timers_) {
            delete timer;
        }
    }
    Id single_shot(int delay_ms, const std::string&, std::function<void()> action) override {
        const Id id = ++last_id_;
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        // Precise timers keep the arming order for equal delays.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, action = std::move(action)] {
            forget(id);
            try {
                action();
            } catch (...) {
                // A timer callback never lets an exception into the event loop.
                report_escaped_failure("a timer");
            }
        });
        timers_[id] = timer;
        timer->start(delay_ms);
        return id;
    }
    void cancel(Id id) override { forget(id); }

  private:
    void forget(Id id) {
        const auto found = timers_.find(id);
        if (found != timers_.end()) {
            found->second->stop();
            found->second->deleteLater();
            timers_.erase(found);
        }
    }

    Id last_id_ = 0;
    std::map<Id, QTimer*> timers_;
};

// Shared between the thread and its handle, so either may go first.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

class ThreadHandle : public WorkerHandle {
  public:
    explicit ThreadHandle(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
    bool alive() const override {
        std::lock_guard lock(state_->mutex);
        return !state_->done;
    }
    bool wait_for(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(state_->mutex);
        return state_->ended.wait_for(lock, timeout, [this] { return state_->done; });
    }

  private:
    std::shared_ptr<ThreadState> state_;
};

class ThreadLauncher : public WorkerLauncher {
  public:
    std::shared_ptr<WorkerHandle> start(std::function<void()> body) override {
        auto state = std::make_shared<ThreadState>();
        start_background_thread([state, body = std::move(body)]() mutable {
            try {
                body();
            } catch (...) {
                // Bodies report their own failures; nothing may end the process from here.
                report_escaped_failure("a background task");
            }
            // What the body holds goes before the thread counts as ended: whoever waited for
            // it may then take down the rest of the program.
            try {
                body = nullptr;
            } catch (...) {
                report_escaped_failure("ending a background task");
            }
            std::lock_guard lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
        return std::make_shared<ThreadHandle>(state);
    }
};

// Qt's icon in the notification area: the system tray on Windows, a tray host's embedded icon
// or a status-notifier item on Linux.
class SystemTrayIcon : public TrayIcon {
  public:
    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show(const QImage& image, const QString& tooltip, QMenu* menu) override {
        if (!icon_) {
            icon_ = std::make_unique<QSystemTrayIcon>();
        }
        if (!icon_connected_) {
            // Qt emits it on the window's thread; the action is the window's own.
            QObject::connect(icon_.get(), &QSystemTrayIcon::messageClicked, [this] {
                try {
                    if (message_clicked_) {
                        message_clicked_();
                    }
                } catch (...) {
                }
            });
            icon_connected_ = true;
        }
        icon_->setIcon(QIcon(QPixmap::fromImage(image)));
        icon_->setToolTip(tooltip);
        icon_->setContextMenu(menu);
        icon_->show();
    }
    void remove() override {
        if (icon_) {
            icon_->hide();
            icon_.reset();
            icon_connected_ = false;
        }
    }
    bool show_message(const QString& title, const QString& text, bool failure) override {
        if (!icon_ || !icon_->isVisible() || !QSystemTrayIcon::supportsMessages()) {
            return false;
        }
        icon_->showMessage(title, text,
                           failure ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
                           MESSAGE_MS);
        return true;
    }
    void on_message_clicked(std::function<void()> action) override {
        message_clicked_ = std::move(action);
    }

  private:
    static constexpr int MESSAGE_MS = 10000;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool icon_connected_ = false;
    std::function<void()> message_clicked_;
};

}  // namespace

Environment Environment::from_build() {
    Environment env;
    env.config_path = CONFIG_PATH();
    env.state_path = STATE_PATH();
    env.storage_url = build_settings::STORAGE_URL;
    env.ca_file = build_settings::STORAGE_CA_FILE;
    env.update_url = build_settings::UPDATE_URL;
    // Through UTF-8 by the platform's rule: on Windows a std::string path would go through the
    // ANSI code page and lose a program folder named outside it.
    const bool have_app = QCoreApplication::instance() != nullptr;
    const std::filesystem::path program_dir =
        have_app ? utf8_to_path(QCoreApplication::applicationDirPath().toStdString())
                 : std::filesystem::path();
    env.executable_path = have_app
                              ? utf8_to_path(QCoreApplication::applicationFilePath().toStdString())
                              : std::filesystem::path();
    env.asset_dirs.push_back(program_dir / "assets");
#ifdef VEXMOOR_SOURCE_ASSETS_DIR
    // A build run from its build tree finds the pictures in the source tree.
    env.asset_dirs.push_back(VEXMOOR_SOURCE_ASSETS_DIR);
#endif
    return env;
}

std::shared_ptr<Dialogs> make_qt_dialogs() {
    return std::make_shared<QtDialogs>();
}
std::shared_ptr<Clock> make_system_clock() {
    return std::make_shared<SystemClock>();
}
std::shared_ptr<Timers> make_qt_timers() {
    return std::make_shared<QtTimers>();
}
std::shared_ptr<WorkerLauncher> make_thread_launcher() {
    return std::make_shared<ThreadLauncher>();
}
std::shared_ptr<TrayIcon> make_system_tray_icon() {
    return std::make_shared<SystemTrayIcon>();
}

}  // namespace vexmoor
