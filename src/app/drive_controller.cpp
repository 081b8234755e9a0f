// The window's part of the storage drive: buttons, off-thread flows, questions and boxes.
#include "app/drive_controller.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <future>

#include "app/backup_app.h"
#include "app/bindings.h"
#include "core/text_rules.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// Hands a call to the window's thread; it runs only if `target` still exists by then.
template <typename Action>
void on_window_thread(QPointer<DriveController> target, Action action) {
    if (QCoreApplication* qapp = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            qapp,
            [target, action = std::move(action)]() mutable {
                if (target) {
                    try {
                        action(*target);
                    } catch (...) {
                    }
                }
            },
            Qt::QueuedConnection);
    }
}

// The flow's host on a worker: steps and questions go to the window's thread. A question waits
// for its answer there; a window that has gone answers No.
class WindowFlowHost : public DriveFlowHost {
  public:
    using Ask = std::function<bool(const std::string&)>;
    using Step = std::function<void(const std::string&)>;

    WindowFlowHost(QPointer<DriveController> controller, Ask ask, Step step)
        : controller_(controller), ask_(std::move(ask)), step_(std::move(step)) {}

    bool ask_yes_no(const std::string& text) override {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> result = answer->get_future();
        // The promise is kept either by the window or, when the call never runs, by its end.
        struct Keeper {
            explicit Keeper(std::shared_ptr<std::promise<bool>> kept_promise)
                : promise(std::move(kept_promise)) {}
            Keeper(const Keeper&) = delete;
            Keeper& operator=(const Keeper&) = delete;
            ~Keeper() {
                if (!kept)
                    promise->set_value(false);
            }
            std::shared_ptr<std::promise<bool>> promise;
            bool kept = false;
        };
        auto keeper = std::make_shared<Keeper>(answer);
        if (QCoreApplication* qapp = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                qapp,
                [controller = controller_, ask = ask_, keeper, text] {
                    bool yes = false;
                    if (controller) {
                        try {
                            yes = ask(text);
                        } catch (...) {
                        }
                    }
                    keeper->kept = true;
                    keeper->promise->set_value(yes);
                },
                Qt::QueuedConnection);
        }
        keeper.reset();  // only the queued call holds it now
        return result.get();
    }

    void show_step(const std::string& text) override {
        on_window_thread(controller_, [step = step_, text](DriveController&) { step(text); });
    }

  private:
    QPointer<DriveController> controller_;
    Ask ask_;
    Step step_;
};

}  // namespace

DriveController::DriveController(BackupApp& app) : QObject(&app), app_(app) {
    setObjectName("drive_controller");
}

StorageDriveContext DriveController::drive_context() const {
    StorageDriveContext context;
    context.storage_url = app_.seams().environment.storage_url;
    context.ca_file = app_.seams().environment.ca_file;
    context.cache = app_.network_drive_cache();
    return context;
}

void DriveController::set_drive_button_letter(const std::string& letter) {
    mounted_drive_letter_ = letter;
    if (button_ != nullptr) {
        set_button(button_, !busy_,
                   letter.empty() ? QStringLiteral("Mount Vexmoor Drive")
                                  : QStringLiteral("Open Vexmoor Drive"));
    }
}

void DriveController::set_busy(bool busy) {
    busy_ = busy;
    if (button_ != nullptr)
        set_button(button_, !busy);
}

void DriveController::run_off_thread(std::function<DriveFlowResult()> work) {
    QPointer<DriveController> self(this);
    app_.seams().launcher->start([self, work = std::move(work)] {
        DriveFlowResult result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result.box = DriveBox::error;
            result.box_text = std::string("Could not mount Vexmoor Drive:\n") + error.what();
        } catch (...) {
            result.box = DriveBox::error;
            result.box_text = "Could not mount Vexmoor Drive.";
        }
        on_window_thread(self, [result](DriveController& controller) { controller.apply(result); });
    });
}

void DriveController::refresh_drive_button() {
    if (!current_platform().is_windows()) {
        set_drive_button_letter({});
        return;
    }
    QPointer<DriveController> self(this);
    app_.seams().launcher->start([self, context = drive_context()] {
        std::string letter;
        try {
            letter = StorageDrive(context).current_webdav_drive_letter();
        } catch (...) {
        }
        on_window_thread(self, [letter](DriveController& controller) {
            controller.set_drive_button_letter(letter);
        });
    });
}

void DriveController::handle_drive_button() {
    if (busy_)
        return;
    if (!current_platform().is_windows()) {
        app_.seams().dialogs->error(&app_, DRIVE_MAPPING_WINDOWS_ONLY);
        return;
    }
    set_busy(true);
    QPointer<DriveController> self(this);
    app_.seams().launcher->start([self, context = drive_context()] {
        std::string letter;
        std::optional<DriveFlowResult> opened;
        try {
            letter = StorageDrive(context).current_webdav_drive_letter();
            if (!letter.empty())
                opened = open_mounted_drive_steps(letter);
        } catch (...) {
            letter.clear();
        }
        on_window_thread(self, [letter, opened](DriveController& controller) {
            if (opened) {
                DriveFlowResult result = *opened;
                result.button_letter = letter;
                controller.apply(result);
            } else {
                controller.map_drive();
            }
        });
    });
}

void DriveController::map_drive() {
    if (!app_.ensure_logged_in()) {
        set_busy(false);
        return;
    }
    status_before_ = app_.variables().status->get();
    const UiVariables& vars = app_.variables();
    const std::string username = trim_text(app_.entry_value(*vars.username));
    const std::string password = app_.entry_value(*vars.password);
    QPointer<DriveController> self(this);
    auto host = std::make_shared<WindowFlowHost>(
        self,
        [self](const std::string& text) {
            return self && self->app_.seams().dialogs->ask_yes_no(&self->app_, text);
        },
        [self](const std::string& text) {
            if (self)
                self->app_.variables().status->set(text);
        });
    run_off_thread([context = drive_context(), username, password, host] {
        StorageDrive drive(context);
        return map_drive_steps(drive, username, password, *host);
    });
}

void DriveController::apply(const DriveFlowResult& result) {
    set_busy(false);
    if (result.button_letter)
        set_drive_button_letter(*result.button_letter);
    if (!result.status.empty()) {
        app_.variables().status->set(result.status);
    } else if (status_before_) {
        app_.variables().status->set(*status_before_);
    }
    status_before_.reset();
    Dialogs& dialogs = *app_.seams().dialogs;
    switch (result.box) {
        case DriveBox::information:
            dialogs.information(&app_, result.box_text);
            break;
        case DriveBox::warning:
            dialogs.warning(&app_, result.box_text);
            break;
        case DriveBox::error:
            dialogs.error(&app_, result.box_text);
            break;
        case DriveBox::none:
            break;
    }
}

void DriveController::open_storage_page() {
    const std::string& url = app_.seams().environment.storage_url;
    const SystemOutcome opened = current_platform().open_url(url);
    if (opened) {
        app_.variables().status->set("Opened Vexmoor Storage in browser.");
        return;
    }
    app_.seams().dialogs->warning(
        &app_, "Vexmoor Storage could not be opened in the browser:\n" + url +
                   (opened.error.empty() ? std::string() : "\n\n" + opened.error));
}

}  // namespace vexmoor
