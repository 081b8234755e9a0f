// Work off the window's thread: run it on a worker, then hand its value, or the text of its
// failure, back to the window's thread, to an object that may have gone away meanwhile.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/app_seams.h"
#include "core/failure_text.h"

namespace vexmoor {

// What a background call ended with: its value, or failure_text of what it raised.
template <typename T>
struct BackgroundOutcome {
    std::optional<T> value;
    std::string failure;

    [[nodiscard]] bool ok() const { return value.has_value(); }
};

// Where a failure goes that would otherwise be lost: one line for the activity log.
using FailureReport = std::function<void(const std::string&)>;

// Runs `call` on the window's thread once the current event is done, only if `receiver` still
// exists then; callable from any thread. A failure inside `call` goes to `report`, never into
// the event loop.
void post_to_window(QPointer<QObject> receiver, std::function<void()> call, FailureReport report);

// Runs `work` on a worker from `launcher`; its outcome reaches `then` on the window's thread
// while `receiver` exists (a window or a dialog that has closed meanwhile gets nothing). `work`
// owns what it touches: it may outlive the receiver.
template <typename T>
std::shared_ptr<WorkerHandle> run_in_background(WorkerLauncher& launcher, QObject* receiver,
                                                std::function<T()> work,
                                                std::function<void(BackgroundOutcome<T>)> then,
                                                FailureReport report) {
    QPointer<QObject> guard(receiver);
    return launcher.start([guard, work = std::move(work), then = std::move(then),
                           report = std::move(report)]() mutable {
        auto outcome = std::make_shared<BackgroundOutcome<T>>();
        try {
            outcome->value.emplace(work());
        } catch (...) {
            outcome->failure = current_failure_text();
        }
        post_to_window(
            guard, [then = std::move(then), outcome] { then(std::move(*outcome)); },
            std::move(report));
    });
}

}  // namespace vexmoor
