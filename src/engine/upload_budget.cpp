// The shared token bucket of the upload speed limit.
#include "engine/upload_budget.h"

#include <algorithm>
#include <thread>

#include "core/stop_event.h"

namespace vexmoor {
namespace {

class SteadyBudgetTime : public BudgetTime {
  public:
    Clock::time_point now() override { return Clock::now(); }
    void sleep_for(Clock::duration wait) override { std::this_thread::sleep_for(wait); }
};

}  // namespace

std::shared_ptr<BudgetTime> steady_budget_time() {
    return std::make_shared<SteadyBudgetTime>();
}

UploadBudget::UploadBudget(std::int64_t bytes_per_second, std::shared_ptr<BudgetTime> time)
    : rate_(std::max<std::int64_t>(0, bytes_per_second)),
      time_(time ? std::move(time) : steady_budget_time()) {}

void UploadBudget::set_rate(std::int64_t bytes_per_second) noexcept {
    rate_.store(std::max<std::int64_t>(0, bytes_per_second));
}

std::int64_t UploadBudget::rate() const noexcept {
    return rate_.load();
}

void UploadBudget::take(std::size_t bytes, const StopEvent* stop) {
    using namespace std::chrono;
    for (;;) {
        const std::int64_t rate = rate_.load();
        if (rate <= 0 || (stop != nullptr && stop->is_set())) {
            return;
        }
        BudgetTime::Clock::duration wait{};
        {
            std::lock_guard lock(mutex_);
            const auto now = time_->now();
            const double burst =
                static_cast<double>(std::max(rate / BURST_PARTS_OF_A_SECOND, MIN_BURST_BYTES));
            if (bucket_rate_ <= 0) {
                tokens_ = burst;  // a limit newly set starts with a full bucket
            } else {
                const double elapsed = duration<double>(now - last_).count();
                tokens_ = std::min(burst, tokens_ + elapsed * static_cast<double>(rate));
            }
            bucket_rate_ = rate;
            last_ = now;
            if (tokens_ > 0.0) {
                // A piece larger than what is left is let through and paid back by the waits of
                // whoever comes next, so the rate holds over time whatever the piece sizes.
                tokens_ -= static_cast<double>(bytes);
                return;
            }
            const duration<double> debt{-tokens_ / static_cast<double>(rate)};
            wait = std::min<BudgetTime::Clock::duration>(
                duration_cast<BudgetTime::Clock::duration>(debt) + microseconds(1), WAIT_STEP);
        }
        time_->sleep_for(wait);
    }
}

}  // namespace vexmoor
