// The upload speed limit: one token bucket that every file in flight draws its chunk bodies
// from, so the limit holds for the whole run and not per connection.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vexmoor {

class StopEvent;

// The clock the bucket reads and the wait it makes; tests hand in a clock they move themselves.
class BudgetTime {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~BudgetTime() = default;
    virtual Clock::time_point now() = 0;
    virtual void sleep_for(Clock::duration wait) = 0;
};

// The steady clock and a real sleep.
std::shared_ptr<BudgetTime> steady_budget_time();

class UploadBudget {
  public:
    // The longest single wait: a changed rate or a stop is seen within this.
    static constexpr std::chrono::milliseconds WAIT_STEP{50};
    // What may go out at once after a pause: this share of a second's rate, at least
    // MIN_BURST_BYTES, so that pacing stays even without tiny waits.
    static constexpr std::int64_t BURST_PARTS_OF_A_SECOND = 20;
    static constexpr std::int64_t MIN_BURST_BYTES = 16 * 1024;

    explicit UploadBudget(std::int64_t bytes_per_second = 0,
                          std::shared_ptr<BudgetTime> time = steady_budget_time());

    // Any thread, at any time: the next wait of every sender reads it. 0 or less: no limit.
    void set_rate(std::int64_t bytes_per_second) noexcept;
    [[nodiscard]] std::int64_t rate() const noexcept;

    // Waits until `bytes` may be sent, then counts them. Returns at once without a limit, and
    // as soon as `stop` is set (the rest of a request then goes out unpaced: a stop never cuts
    // a request short).
    void take(std::size_t bytes, const StopEvent* stop);

  private:
    std::atomic<std::int64_t> rate_;
    std::shared_ptr<BudgetTime> time_;
    std::mutex mutex_;
    double tokens_ = 0.0;           // bytes that may go out now; below 0 while in debt
    std::int64_t bucket_rate_ = 0;  // the rate the tokens were last counted at
    BudgetTime::Clock::time_point last_;
};

}  // namespace vexmoor
