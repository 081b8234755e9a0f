// The window's part of the storage drive: buttons, off-thread flows, questions and boxes.
#include "app/drive_controller.h"

#include <QPointer>
#include <future>

#include "app/background_call.h"
#include "app/backup_app.h"
#include "app/bindings.h"
#include "core/text_rules.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

class WindowFlowHost : public DriveFlowHost {
  public:
    using Ask = std::function<bool(const std::string&)>;
    using Step = std::function<void(const std::string&)>;

    WindowFlowHost(QPointer<DriveController> controller, Ask ask, Step step, FailureReport report)
        : controller_(controller.data()),
          ask_(std::move(ask)),
          step_(std::move(step)),
          report_(std::move(report)) {}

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
        // A question that fails to be asked counts as No (the Keeper answers when it goes).
        post_to_window(
            controller_,
            [ask = ask_, keeper, text] {
                const bool yes = ask(text);
                keeper->kept = true;
                keeper->promise->set_value(yes);
            },
            report_);
        keeper.reset();  // only the queued call holds it now
        return result.get();
    }

    void show_step(const std::string& text) override {
        post_to_window(
            controller_, [step = step_, text] { step(text); }, report_);
    }

  private:
    QPointer<QObject> controller_;  // made on the window's thread, read over there
    Ask ask_;
    Step step_;
    FailureReport report_;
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
    app_.run_in_background<DriveFlowResult>(
        this, std::move(work), [this](BackgroundOutcome<DriveFlowResult> outcome) {
            if (outcome.ok()) {
                apply(*outcome.value);
                return;
            }
            DriveFlowResult failed;
            failed.box = DriveBox::error;
            failed.box_text = "Could not mount Vexmoor Drive:\n" + outcome.failure;
            apply(failed);
        });
}

void DriveController::refresh_drive_button() {
    if (!current_platform().is_windows()) {
        set_drive_button_letter({});
        return;
    }
    app_.run_in_background<std::string>(
        this,
        [context = drive_context()] { return StorageDrive(context).current_webdav_drive_letter(); },
        [this](BackgroundOutcome<std::string> outcome) {
            if (!outcome.ok()) {
                app_.log_line("Could not read the mapped drive: " + outcome.failure);
            }
            set_drive_button_letter(outcome.value.value_or(std::string()));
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
    struct Mounted {
        std::string letter;
        std::optional<DriveFlowResult> opened;
    };
    app_.run_in_background<Mounted>(
        this,
        [context = drive_context()] {
            Mounted mounted;
            mounted.letter = StorageDrive(context).current_webdav_drive_letter();
            if (!mounted.letter.empty())
                mounted.opened = open_mounted_drive_steps(mounted.letter);
            return mounted;
        },
        [this](BackgroundOutcome<Mounted> outcome) {
            if (outcome.ok() && outcome.value->opened) {
                DriveFlowResult result = *outcome.value->opened;
                result.button_letter = outcome.value->letter;
                apply(result);
            } else {
                // No drive to open, or none could be read: the mapping flow looks afresh and
                // reports what goes wrong there.
                map_drive();
            }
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
        },
        app_.failure_report());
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
