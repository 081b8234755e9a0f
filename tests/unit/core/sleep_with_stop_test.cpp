// Tests of the interruptible wait. Bounds are generous: they catch hangs, not speed.
#include "core/sleep_with_stop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "core/errors.h"
#include "core/stop_event.h"

namespace vexmoor {
namespace {

using Clock = std::chrono::steady_clock;

// Checks that the wait lasts its full delay, that a set stop flag ends it with a BackupError, and
// that no delay means no stop check. Times come from the steady clock, which changes to the system
// time don't move.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(SleepWithStop, NoDelayReturnsAtOnceEvenWhenStopped) {
    StopEvent stop;
    stop.set();
    // Without a positive delay the flag is not consulted, so the set stop doesn't throw. NaN
    // counts as no delay.
    for (const double delay : {0.0, -3.0, std::nan("")}) {
        EXPECT_NO_THROW(sleep_with_stop(delay, &stop)) << delay;
    }
}

TEST(SleepWithStop, WaitsTheWholeDelayWithoutAStop) {
    StopEvent stop;
    const auto start = Clock::now();
    sleep_with_stop(0.3, &stop);
    EXPECT_GE(seconds_since(start), 0.3);

    const auto again = Clock::now();
    sleep_with_stop(0.05, nullptr);
    EXPECT_GE(seconds_since(again), 0.05);
}

TEST(SleepWithStop, AFlagSetBeforehandStopsAtOnce) {
    StopEvent stop;
    stop.set();
    const auto start = Clock::now();
    // Handlers are tried in order, so the narrower type must come first to be told apart.
    try {
        sleep_with_stop(10.0, &stop);
        FAIL() << "no stop";
    } catch (const StorageAuthError&) {
        FAIL() << "wrong failure type";
    } catch (const BackupError& error) {
        EXPECT_STREQ(error.what(), "Backup stopped.");
    }
    EXPECT_LT(seconds_since(start), 5.0);
}

TEST(SleepWithStop, AFlagSetDuringTheWaitStopsIt) {
    // With infinity, only the stop can end the wait.
    for (const double delay : {10.0, std::numeric_limits<double>::infinity()}) {
        StopEvent stop;
        const auto start = Clock::now();
        std::thread setter([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            stop.set();
        });
        EXPECT_THROW(sleep_with_stop(delay, &stop), BackupError);
        const double elapsed = seconds_since(start);
        // Joined after the time is taken and before stop, which the thread uses, goes out of
        // scope.
        setter.join();
        EXPECT_GE(elapsed, 0.4);
        EXPECT_LT(elapsed, 5.0) << "the stop was not seen within its step";
    }
}

}  // namespace
}  // namespace vexmoor
