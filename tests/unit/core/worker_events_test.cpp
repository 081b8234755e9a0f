// Tests of the worker event channel: kinds, order, batches and several producers at once.
#include "core/worker_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vexmoor {
namespace {

// The kind follows from the payload type alone; the field values play no part in it.
TEST(WorkerEvent, NamesItsKind) {
    const struct {
        WorkerEventPayload payload;
        const char* kind;
    } cases[] = {
        {LogEvent{{"UPLOADED: a"}}, "log"},
        {OverallEvent{1, 2, "Scanning"}, "overall"},
        {FileEvent{"/a", 3, 4}, "file"},
        {DoneEvent{1, 2, 3}, "done"},
        {ErrorEvent{"Backup stopped."}, "error"},
        {LiveScanDoneEvent{LiveSnapshot{}, ""}, "live_scan_done"},
        {SourceSkippedEvent{"/gone", SourceSkipReason::missing}, "source_skipped"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkerEvent{c.payload}.kind(), c.kind);
    }
}

// Four events go in and come out in three steps: one by take, two by a limited batch, and the last
// by a batch whose limit exceeds what is left.
TEST(WorkerEventChannel, FirstInFirstOut) {
    WorkerEventChannel channel;
    // Taking from an empty channel returns at once. If it waited, this single-threaded test would
    // hang.
    EXPECT_FALSE(channel.take().has_value());
    EXPECT_TRUE(channel.take_up_to(10).empty());

    channel.post(LogEvent{{"one"}});
    channel.post(OverallEvent{5, 10, "Uploading"});
    // The first number is too large for a double to hold exactly, so the comparison below would
    // show a lossy conversion.
    LiveSnapshot snapshot{{"C:\\a.txt", {1700000000123456789, 42}}};
    channel.post(LiveScanDoneEvent{snapshot, ""});
    channel.post(DoneEvent{1, 2, 0});
    EXPECT_EQ(channel.size(), 4U);

    const auto first = channel.take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::get<LogEvent>(first->payload).lines, std::vector<std::string>{"one"});

    // A limit of 0 takes nothing and drops nothing: the next batch still begins with the overall
    // event.
    EXPECT_TRUE(channel.take_up_to(0).empty());
    const auto batch = channel.take_up_to(2);
    ASSERT_EQ(batch.size(), 2U);
    EXPECT_EQ(batch[0].kind(), "overall");
    EXPECT_EQ(std::get<OverallEvent>(batch[0].payload).total, 10);
    const auto& live = std::get<LiveScanDoneEvent>(batch[1].payload);
    ASSERT_TRUE(live.snapshot.has_value());
    EXPECT_EQ(*live.snapshot, snapshot);

    const auto rest = channel.take_up_to(200);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(rest[0].kind(), "done");
    EXPECT_EQ(channel.size(), 0U);
}

// Several producers post while one consumer drains in batches, as the UI timer does. Every
// event arrives once, and each producer's events arrive in the order posted.
TEST(WorkerEventChannel, ManyProducersOneConsumer) {
    constexpr int PRODUCERS = 4;
    constexpr int EVENTS_EACH = 20000;
    WorkerEventChannel channel;
    std::atomic<int> producers_done{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p) {
        producers.emplace_back([&channel, &producers_done, p] {
            for (int i = 0; i < EVENTS_EACH; ++i) {
                // The name carries the producer's number and current its sequence number, which is
                // all the consumer needs to check the order.
                channel.post(FileEvent{std::to_string(p), i, EVENTS_EACH});
            }
            // Counted only after the last post, so a count of 4 means that nothing more will
            // arrive.
            producers_done.fetch_add(1);
        });
    }

    std::vector<std::int64_t> next(PRODUCERS, 0);
    int received = 0;
    bool in_order = true;
    while (received < PRODUCERS * EVENTS_EACH) {
        const auto batch = channel.take_up_to(200);
        if (batch.empty()) {
            // Ends the loop if events were lost, which would otherwise spin forever. The size is
            // read again because a producer may have posted after the empty batch was taken.
            if (producers_done.load() == PRODUCERS && channel.size() == 0)
                break;
            std::this_thread::yield();
            continue;
        }
        for (const auto& event : batch) {
            const auto& file = std::get<FileEvent>(event.payload);
            const int producer = std::stoi(file.name);
            // One wrong number leaves in_order false for good. Moving next on to the received
            // number keeps the check going from there.
            in_order = in_order && file.current == next[producer];
            next[producer] = file.current + 1;
            ++received;
        }
    }
    // Joined before any result is checked, since destroying a joinable thread ends the program.
    for (auto& producer : producers)
        producer.join();

    EXPECT_TRUE(in_order);
    EXPECT_EQ(received, PRODUCERS * EVENTS_EACH);
    for (int p = 0; p < PRODUCERS; ++p)
        EXPECT_EQ(next[p], EVENTS_EACH) << p;
    EXPECT_FALSE(channel.take().has_value());
}

}  // namespace
}  // namespace vexmoor
