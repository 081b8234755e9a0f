// Threads nobody joins must all run: one started and left at once is the case MinGW's thread
// library got wrong about once in 200 starts under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/background_thread.h"

namespace vexmoor {
namespace {

using namespace std::chrono_literals;

struct Ran {
    std::mutex mutex;
    std::condition_variable signal;
    bool body_ran = false;
};

TEST(BackgroundThread, EveryThreadRunsAndLetsGoOfWhatItHeld) {
    constexpr int starts = 2000;
    int lost = 0;
    for (int i = 0; i < starts && lost == 0; ++i) {
        auto ran = std::make_shared<Ran>();
        start_background_thread([ran] {
            std::lock_guard lock(ran->mutex);
            ran->body_ran = true;
            ran->signal.notify_all();
        });
        std::unique_lock lock(ran->mutex);
        if (!ran->signal.wait_for(lock, 10s, [&] { return ran->body_ran; }))
            ++lost;
        lock.unlock();
        // The thread's copy of the body, with its captures, is gone once the thread ends.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (ran.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(ran.use_count(), 1) << "start " << i;
    }
    EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace vexmoor
