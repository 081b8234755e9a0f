// The window's part of the storage drive: buttons, off-thread flows, questions and boxes.
#include "app/drive_controller.h"

#include <QPointer>
#include <atomic>
#include <future>
#include <memory>
#include <utility>

#include "app/background_call.h"
#include "app/backup_app.h"
#include "app/bindings.h"
#include "core/text_rules.h"
#include "platform/platform.h"

namespace vexmoor {
namespace {

// The flow's host on a worker: steps and questions go to the window's thread. A question waits
// for its answer there; a window that has gone answers No.
class WindowFlowHost : public DriveFlowHost {
  public:
    using Ask = std::function<bool(const std::string&)>;
    using Step = std::function<void(const std::string&)>;

    WindowFlowHost(QPointer<DriveController> controller, Ask ask, Step step,
                   std::shared_ptr<const std::atomic<bool>> abandoned, FailureReport report)
        : controller_(controller.data()),
          ask_(std::move(ask)),
          step_(std::move(step)),
          abandoned_(std::move(abandoned)),
          report_(std::move(report)) {}

    // Blocks the worker until the question is answered. The answer comes through a promise shared
    // with the call queued for the window, so this must not run on the window's thread: that
    // thread would wait here and never reach the question.
    bool ask_yes_no(const std::string& text) override {
        auto answer = std::make_shared<std::promise<bool>>();
        std::future<bool> result = answer->get_future();
        // The promise is kept either by the window or, when the call never runs, by its end.
        struct Keeper {
            explicit Keeper(std::shared_ptr<std::promise<bool>> kept_promise)
                : promise(std::move(kept_promise)) {}
            // A copy would have a destructor of its own and answer the same promise again, and a
            // second set_value throws.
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
                // When this throws, kept is still false, and the answer No is given as the last
                // holder of the Keeper lets go.
                const bool yes = ask(text);
                keeper->kept = true;
                keeper->promise->set_value(yes);
            },
            report_);
        // Without this the worker's own reference would keep the Keeper alive during the wait
        // below, and a queued call that is dropped without running would leave the worker waiting
        // for ever.
        keeper.reset();  // only the queued call holds it now
        return result.get();
    }

    void show_step(const std::string& text) override {
        post_to_window(
            controller_, [step = step_, text] { step(text); }, report_);
    }

    [[nodiscard]] bool abandoned() const override { return abandoned_->load(); }

  private:
    QPointer<QObject> controller_;  // made on the window's thread, read over there
    Ask ask_;
    Step step_;
    std::shared_ptr<const std::atomic<bool>> abandoned_;
    FailureReport report_;
};

constexpr const char* MOUNT_FAILED = "Could not mount Vexmoor Drive:\n";

}  // namespace

DriveController::DriveController(BackupApp& app) : QObject(&app), app_(app) {
    setObjectName("drive_controller");
}

// Built on the window's thread and captured by the workers' lambdas, which take their settings
// from it instead of reaching into app_.
StorageDriveContext DriveController::drive_context() const {
    StorageDriveContext context;
    context.storage_url = app_.seams().environment.storage_url;
    context.ca_file = app_.seams().environment.ca_file;
    context.cache = app_.network_drive_cache();
    return context;
}

// The letter is remembered even when no button has been set. The button's state comes from busy_,
// so a letter that arrives during a flow changes the caption without enabling the button.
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

// The number returned goes into the flow's callbacks, which compare it with flow_ to learn whether
// their flow is still the current one.
std::uint64_t DriveController::begin_flow(std::string first_step) {
    ++flow_;
    set_busy(true);
    // A new flag for each flow: the worker of a flow given up on keeps its own, which stays true,
    // while this one starts at false.
    abandoned_ = std::make_shared<std::atomic<bool>>(false);
    current_step_ = std::move(first_step);
    // Kept for end_flow to put back. status_of_flow_ stays empty until show_step writes the flow's
    // first line.
    status_before_ = app_.variables().status->get();
    status_of_flow_.reset();
    arm_deadline();
    return flow_;
}

// Cancels an earlier timer first, so at most one is pending, and starts the whole time afresh,
// also after a question. The timer holds a QPointer and does nothing when the controller has gone.
void DriveController::arm_deadline() {
    disarm_deadline();
    QPointer<DriveController> self(this);
    deadline_ = app_.seams().timers->single_shot(FLOW_DEADLINE_MS, "drive_flow_deadline", [self] {
        if (self)
            self->give_up_flow();
    });
}

void DriveController::disarm_deadline() {
    if (deadline_) {
        app_.seams().timers->cancel(*deadline_);
        deadline_.reset();
    }
}

void DriveController::give_up_flow() {
    // This timer has just fired, so its number is dropped here; otherwise end_flow would go on to
    // cancel it.
    deadline_.reset();
    if (!busy_)
        return;
    // The worker cannot be stopped from here. The flag is what it can read to learn that nobody
    // waits for it any more.
    if (abandoned_)
        abandoned_->store(true);
    ++flow_;  // what the abandoned call hands back later is late and dropped
    const std::string step = current_step_;
    end_flow({});
    refresh_drive_button();  // the button follows what is mapped now
    // The box comes last, when the flow has ended and the button is free again. The minutes follow
    // the constant: 300000 / 60000 gives 5.
    show_box(DriveBox::error, MOUNT_FAILED + std::string("Windows did not answer within ") +
                                  std::to_string(FLOW_DEADLINE_MS / 60000) +
                                  " minutes at this step: " + step);
}

void DriveController::show_step(std::uint64_t flow, const std::string& text) {
    if (flow != flow_)
        return;  // a flow given up on writes nothing
    // Kept for the message of give_up_flow, which names the step that hung. The same text in
    // status_of_flow_ lets end_flow recognise the flow's own line.
    current_step_ = text;
    status_of_flow_ = text;
    app_.variables().status->set(text);
}

void DriveController::end_flow(const std::string& status) {
    disarm_deadline();
    set_busy(false);
    TextVariable& status_line = *app_.variables().status;
    // A status passed in wins. Otherwise, if the line read "A" before the flow and the flow last
    // wrote "B", "A" comes back only while the line still reads "B"; a "C" written by another part
    // of the window stays.
    if (!status.empty()) {
        status_line.set(status);
    } else if (status_before_ && status_of_flow_ && status_line.get() == *status_of_flow_) {
        status_line.set(*status_before_);  // only a line the flow itself wrote is replaced
    }
    status_before_.reset();
    status_of_flow_.reset();
}

void DriveController::show_box(DriveBox box, const std::string& text) {
    Dialogs& dialogs = *app_.seams().dialogs;
    switch (box) {
        case DriveBox::information:
            dialogs.information(&app_, text);
            break;
        case DriveBox::warning:
            dialogs.warning(&app_, text);
            break;
        case DriveBox::error:
            dialogs.error(&app_, text);
            break;
        case DriveBox::none:
            break;
    }
}

// Success and failure both go through apply, so a failure that arrives after its flow was given up
// on is dropped like any other late result and shows no box.
void DriveController::run_off_thread(std::uint64_t flow, std::function<DriveFlowResult()> work) {
    app_.run_in_background<DriveFlowResult>(
        this, std::move(work), [this, flow](BackgroundOutcome<DriveFlowResult> outcome) {
            if (outcome.ok()) {
                apply(flow, *outcome.value);
                return;
            }
            DriveFlowResult failed;
            failed.box = DriveBox::error;
            failed.box_text = MOUNT_FAILED + outcome.failure;
            apply(flow, failed);
        });
}

void DriveController::refresh_drive_button() {
    // Without Windows there is no letter to read, so the button gets its "Mount" caption at once
    // and no worker is started.
    if (!current_platform().is_windows()) {
        set_drive_button_letter({});
        return;
    }
    app_.run_in_background<std::string>(
        this,
        [context = drive_context()] { return StorageDrive(context).current_webdav_drive_letter(); },
        [this](BackgroundOutcome<std::string> outcome) {
            // A failed read is logged and then treated as no drive: value_or gives an empty letter
            // where no value came back, and the button offers to mount.
            if (!outcome.ok()) {
                app_.log_line("Could not read the mapped drive: " + outcome.failure);
            }
            set_drive_button_letter(outcome.value.value_or(std::string()));
        });
}

// Two stages under one flow number. A worker first looks for a mapped letter and opens that drive;
// when there is none, or the look itself fails, the window's thread goes on to map_drive with the
// same number.
void DriveController::handle_drive_button() {
    if (busy_)
        return;
    if (!current_platform().is_windows()) {
        app_.seams().dialogs->error(&app_, DRIVE_MAPPING_WINDOWS_ONLY);
        return;
    }
    const std::uint64_t flow = begin_flow("Opening Vexmoor Drive in File Explorer...");
    // What the first stage brings back. opened has a value just when a letter was found, so its
    // absence is the sign to map a drive.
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
        [this, flow](BackgroundOutcome<Mounted> outcome) {
            // apply checks the flow number itself, so a late result may go straight to it. The
            // other branch must check first, or a flow given up on would start mapping after all.
            if (outcome.ok() && outcome.value->opened) {
                DriveFlowResult result = *outcome.value->opened;
                result.button_letter = outcome.value->letter;
                apply(flow, result);
            } else if (flow == flow_) {
                // No drive to open, or none could be read: the mapping flow looks afresh and
                // reports what goes wrong there.
                map_drive(flow);
            }
        });
}

// Runs on the window's thread with the flow already begun, so each way out has to end it: the
// early return calls end_flow, and the worker's result does so through apply.
void DriveController::map_drive(std::uint64_t flow) {
    if (!app_.ensure_logged_in()) {
        // No step has written to the status line yet, so this only stops the deadline and frees
        // the button.
        end_flow({});
        return;
    }
    current_step_ = "Checking Vexmoor Storage for WebDAV...";
    const UiVariables& vars = app_.variables();
    // Blanks around the username are dropped; the password is taken exactly as typed, since blanks
    // may belong to it.
    const std::string username = trim_text(app_.entry_value(*vars.username));
    const std::string password = app_.entry_value(*vars.password);
    QPointer<DriveController> self(this);
    auto host = std::make_shared<WindowFlowHost>(
        self,
        [self, flow](const std::string& text) {
            // A question of a flow given up on is answered No without being shown; while one
            // is shown the deadline waits.
            if (!self || flow != self->flow_)
                return false;
            self->disarm_deadline();
            const bool yes = self->app_.seams().dialogs->ask_yes_no(&self->app_, text);
            // The window may have closed while the question was open, so self is tested again
            // before it is used. A flow that still runs gets the full time anew.
            if (self && flow == self->flow_)
                self->arm_deadline();
            return yes;
        },
        [self, flow](const std::string& text) {
            if (self)
                self->show_step(flow, text);
        },
        abandoned_, app_.failure_report());
    // The host is held by shared pointer in the callable, so it lives as long as the steps that
    // use it, even when the controller goes first.
    run_off_thread(flow, [context = drive_context(), username, password, host] {
        StorageDrive drive(context);
        return map_drive_steps(drive, username, password, *host);
    });
}

void DriveController::apply(std::uint64_t flow, const DriveFlowResult& result) {
    if (flow != flow_) {
        refresh_drive_button();  // a late result: only the button learns what is mapped now
        return;
    }
    // Set while busy_ is still true, so the caption changes on a disabled button; end_flow then
    // enables it, and the box follows once all state is settled.
    if (result.button_letter)
        set_drive_button_letter(*result.button_letter);
    end_flow(result.status);
    show_box(result.box, result.box_text);
}

// Not a flow: it runs on the window's thread and touches neither busy_ nor flow_, so it works
// while a drive is being mapped. On failure the box shows the address for the user to copy, with
// the system's error below it if there is one.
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
