// The window's one way of running work off its thread: value or failure text back on the
// window's thread, nothing for a receiver that has gone, and no failure lost.
#include "app/background_call.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "gui/support/app_fakes.h"
#include "gui/support/gui_test_support.h"

namespace vexmoor {
namespace {

TEST(BackgroundCall, ValueOrFailureTextReachesALiveReceiverOnly) {
    test::ManualLauncher launcher;
    auto receiver = std::make_unique<QObject>();
    std::vector<std::string> answers;
    std::vector<std::string> reported;
    const FailureReport report = [&](const std::string& text) { reported.push_back(text); };
    const auto note = [&](BackgroundOutcome<int> outcome) {
        answers.push_back(outcome.ok() ? std::to_string(*outcome.value)
                                       : "failed: " + outcome.failure);
    };
    run_in_background<int>(
        launcher, receiver.get(), [] { return 7; }, note, report);
    run_in_background<int>(
        launcher, receiver.get(), []() -> int { throw BackupError("Storage is full."); }, note,
        report);
    run_in_background<int>(
        launcher, receiver.get(), []() -> int { throw 42; }, note, report);
    run_in_background<int>(
        launcher, receiver.get(), [] { return 1; },
        [](BackgroundOutcome<int>) { throw std::runtime_error("the answer could not be shown"); },
        report);
    ASSERT_EQ(launcher.bodies.size(), 4U);
    for (auto& body : launcher.bodies) {
        body();  // as the worker would, off the window's thread's turn
    }
    EXPECT_TRUE(answers.empty());  // nothing before the window's loop runs
    test::settle();
    EXPECT_EQ(answers, (std::vector<std::string>{"7", "failed: Storage is full.",
                                                 "failed: Unknown error."}));
    EXPECT_EQ(reported, (std::vector<std::string>{"the answer could not be shown"}));

    // A receiver that has gone gets nothing.
    run_in_background<int>(
        launcher, receiver.get(), [] { return 8; }, note, report);
    launcher.bodies.back()();
    receiver.reset();
    test::settle();
    EXPECT_EQ(answers.size(), 3U);
}

}  // namespace
}  // namespace vexmoor
