// The shared upload budget on a clock the test moves: the rate it holds, for one sender and for
// several drawing on it in turn, a change of rate at once, no limit, and a stop.
#include "engine/upload_budget.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/stop_event.h"

namespace vexmoor {
namespace {

using namespace std::chrono;

// Time moves only when the bucket waits.
class SteppedTime : public BudgetTime {
  public:
    Clock::time_point now() override { return at; }
    void sleep_for(Clock::duration wait) override {
        at += wait;
        ++sleeps;
        if (during_sleep) {
            during_sleep();
        }
    }
    double seconds() const { return duration<double>(at - start).count(); }

    Clock::time_point start = Clock::time_point{} + hours(1);
    Clock::time_point at = start;
    int sleeps = 0;
    std::function<void()> during_sleep;
};

constexpr std::int64_t MB = 1024 * 1024;
constexpr std::size_t PIECE = 64 * 1024;

// Seconds of stepped time for `total` bytes in pieces, handed out round robin by `senders`
// users of one budget.
double seconds_for(UploadBudget& budget, SteppedTime& time, std::int64_t total, int senders) {
    const double before = time.seconds();
    std::int64_t sent = 0;
    for (int turn = 0; sent < total; turn = (turn + 1) % senders) {
        budget.take(PIECE, nullptr);  // every sender draws on the same bucket
        sent += PIECE;
    }
    return time.seconds() - before;
}

TEST(UploadBudget, HoldsItsRateWhoeverDrawsOnIt) {
    for (const std::int64_t rate : {2 * MB, 20 * MB}) {
        for (const int senders : {1, 8}) {
            auto time = std::make_shared<SteppedTime>();
            UploadBudget budget(rate, time);
            const std::int64_t total = 40 * MB;
            const double seconds = seconds_for(budget, *time, total, senders);
            // The first burst (a twentieth of a second's worth) goes out at once, the rest at
            // the rate, give or take the piece that went out last.
            const double burst = static_cast<double>(rate / UploadBudget::BURST_PARTS_OF_A_SECOND);
            const double expected =
                (static_cast<double>(total) - burst) / static_cast<double>(rate);
            EXPECT_NEAR(seconds, expected, static_cast<double>(PIECE) / static_cast<double>(rate))
                << rate << " B/s, " << senders;
        }
    }
}

TEST(UploadBudget, ARateChangedMidwayCountsFromTheNextWait) {
    auto time = std::make_shared<SteppedTime>();
    UploadBudget budget(1 * MB, time);
    const double slow = seconds_for(budget, *time, 4 * MB, 1);
    budget.set_rate(4 * MB);
    const double fast = seconds_for(budget, *time, 4 * MB, 1);
    EXPECT_NEAR(slow, 4.0, 0.15);
    EXPECT_NEAR(fast, 1.0, 0.05);

    // A change while a sender waits shortens that very wait.
    budget.set_rate(MB / 10);
    seconds_for(budget, *time, MB, 1);  // deep in debt at 0.1 MB/s
    time->during_sleep = [&budget] { budget.set_rate(100 * MB); };
    const int sleeps_before = time->sleeps;
    budget.take(PIECE, nullptr);
    EXPECT_LE(time->sleeps - sleeps_before, 2);
}

TEST(UploadBudget, NoLimitAndAStopNeverWait) {
    auto time = std::make_shared<SteppedTime>();
    UploadBudget none(0, time);
    EXPECT_EQ(seconds_for(none, *time, 100 * MB, 8), 0.0);
    EXPECT_EQ(time->sleeps, 0);

    UploadBudget slow(MB / 10, time);
    StopEvent stop;
    seconds_for(slow, *time, MB, 1);
    stop.set();
    const int sleeps_before = time->sleeps;
    slow.take(PIECE, &stop);
    EXPECT_EQ(time->sleeps, sleeps_before);
    // A stop set while a sender waits ends the wait at its next step.
    stop.clear();
    time->during_sleep = [&stop] { stop.set(); };
    slow.take(PIECE, &stop);
    EXPECT_EQ(time->sleeps, sleeps_before + 1);
}

}  // namespace
}  // namespace vexmoor
