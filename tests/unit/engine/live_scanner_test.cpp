// The live scanner's thread: one event per finished scan, none for a cancelled one, the
// comparison with the baseline made on the scan's thread, failures as short texts.
#include "engine/live_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vexmoor {
namespace {

using namespace std::chrono_literals;

const LiveSnapshot ONE_FILE{{"/data/a.txt", {100, 5}}};
const LiveSnapshot FILE_CHANGED{{"/data/a.txt", {200, 5}}};

BackupConfig kept(std::string folder) {
    BackupConfig cfg;
    cfg.folders = {folder};
    cfg.scheduled_sources = {folder};
    return cfg;
}

// Takes the one event the channel should get, waiting for the scan thread.
std::optional<LiveScanDoneEvent> next_event(WorkerEventChannel& channel, LiveScanner& scanner) {
    EXPECT_TRUE(scanner.wait_until_idle(10s));
    auto event = channel.take();
    if (!event)
        return std::nullopt;
    return std::get<LiveScanDoneEvent>(event->payload);
}

// A scan that blocks until it is released or cancelled.
struct Gate {
    std::atomic<bool> released{false};
    std::atomic<bool> saw_cancel{false};

    LiveScanner::ScanFunction scan(LiveSnapshot result) {
        return [this, result](const BackupConfig&, const StopEvent& cancel) {
            while (!released && !cancel.is_set())
                std::this_thread::sleep_for(1ms);
            saw_cancel = cancel.is_set();
            // A walk that ignored its cancellation would still hand back what it saw.
            return std::optional<LiveSnapshot>(result);
        };
    }
};

TEST(LiveScanner, PostsOneSnapshotComparedWithTheBaseline) {
    auto channel = std::make_shared<WorkerEventChannel>();
    std::string scanned_folder;
    LiveScanner scanner(channel, [&](const BackupConfig& cfg, const StopEvent&) {
        scanned_folder = cfg.folders.at(0);
        return std::optional<LiveSnapshot>(FILE_CHANGED);
    });

    ASSERT_TRUE(scanner.start(kept("/data"), nullptr));
    auto first = next_event(*channel, scanner);
    ASSERT_TRUE(first);
    EXPECT_EQ(scanned_folder, "/data");
    EXPECT_EQ(*first->snapshot, FILE_CHANGED);
    EXPECT_FALSE(first->differs);  // nothing to differ from
    EXPECT_TRUE(scanner.is_current(*first));
    EXPECT_EQ(channel->size(), 0u);

    const auto baseline = std::make_shared<const LiveSnapshot>(ONE_FILE);
    ASSERT_TRUE(scanner.start(kept("/data"), baseline));
    auto second = next_event(*channel, scanner);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->differs);
    EXPECT_EQ(second->compared_with, baseline);
    EXPECT_FALSE(scanner.is_current(*first));  // an older scan's result

    const auto same = std::make_shared<const LiveSnapshot>(FILE_CHANGED);
    ASSERT_TRUE(scanner.start(kept("/data"), same));
    auto third = next_event(*channel, scanner);
    ASSERT_TRUE(third);
    EXPECT_FALSE(third->differs);
}

TEST(LiveScanner, OneScanAtATimeAndACancelledScanPostsNothing) {
    auto channel = std::make_shared<WorkerEventChannel>();
    Gate gate;
    LiveScanner scanner(channel, gate.scan(ONE_FILE));

    ASSERT_TRUE(scanner.start(kept("/data"), nullptr));
    EXPECT_TRUE(scanner.running());
    EXPECT_FALSE(scanner.start(kept("/data"), nullptr));

    scanner.cancel();
    ASSERT_TRUE(scanner.wait_until_idle(10s));
    EXPECT_TRUE(gate.saw_cancel);
    EXPECT_FALSE(scanner.running());
    EXPECT_EQ(channel->size(), 0u);

    // The cancellation belonged to that scan: the next one runs to the end and posts.
    gate.released = true;
    ASSERT_TRUE(scanner.start(kept("/data"), nullptr));
    auto event = next_event(*channel, scanner);
    ASSERT_TRUE(event);
    EXPECT_FALSE(gate.saw_cancel);
    EXPECT_EQ(*event->snapshot, ONE_FILE);
    EXPECT_TRUE(scanner.is_current(*event));

    // Cancelled after it posted: the result is no longer current.
    scanner.cancel();
    EXPECT_FALSE(scanner.is_current(*event));
}

TEST(LiveScanner, AFailureBecomesAShortErrorText) {
    auto channel = std::make_shared<WorkerEventChannel>();
    LiveScanner scanner(channel,
                        [](const BackupConfig&, const StopEvent&) -> std::optional<LiveSnapshot> {
                            throw std::runtime_error("<html><body>drive   gone\n" +
                                                     std::string(400, 'x') + "</body></html>");
                        });
    ASSERT_TRUE(scanner.start(kept("/data"), nullptr));
    auto event = next_event(*channel, scanner);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->snapshot);
    EXPECT_EQ(event->error.substr(0, 12), "drive gone x");
    EXPECT_EQ(event->error.size(), 220u);

    LiveScanner silent(
        channel,
        [](const BackupConfig&, const StopEvent&) -> std::optional<LiveSnapshot> { throw 42; });
    ASSERT_TRUE(silent.start(kept("/data"), nullptr));
    auto odd = next_event(*channel, silent);
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->error.empty());
}

TEST(LiveScanner, DestroyingTheScannerCancelsItsScan) {
    auto channel = std::make_shared<WorkerEventChannel>();
    auto gate = std::make_shared<Gate>();
    {
        LiveScanner scanner(channel, gate->scan(ONE_FILE));
        ASSERT_TRUE(scanner.start(kept("/data"), nullptr));
    }
    for (int i = 0; i < 10000 && !gate->saw_cancel; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(gate->saw_cancel);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(channel->size(), 0u);
}

}  // namespace
}  // namespace vexmoor
