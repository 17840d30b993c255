// The host GS queue: hand-over threshold, read-backs, back-pressure and stop.
#include "SdlHostFixture.h"

#include "graphics/Vif1Worker.h"

#include <thread>

namespace {

using host_test::SdlHostFixture;
using namespace kelvanegs;

class HostGsQueueTest : public SdlHostFixture {
protected:
    void SetUp() override { makeHost(); }

    // GIF packets whose records fill the queue to exactly `bytes`.
    void fillQueue(std::size_t bytes)
    {
        // 4080 bytes of payload and 16 of record header make a round 4096 bytes in the queue.
        std::vector<std::uint8_t> packet(4080);
        // Stops early enough to leave at least 32 bytes, a header and one quadword, for the last
        // packet. For 49120, eleven full records leave 4064, so the last payload is 4048 bytes.
        // The total has to be a multiple of 16 and at least 32.
        while (bytes >= 4096 + 32) {
            host->queueGifPacket(3, packet.data(), 4080);
            bytes -= 4096;
        }
        host->queueGifPacket(3, packet.data(), std::uint32_t(bytes - 16));
    }
};

TEST_F(HostGsQueueTest, GifPacketsHandOverAtThreshold)
{
    std::uint8_t packet[16] = {};
    fillQueue(49120);
    EXPECT_EQ(host->handedOverBytes(), 0u);
    // 49120 + 16 + 16 reaches the threshold exactly, so the comparison has to include equality.
    host->queueGifPacket(3, packet, 16);  // 49,152: handed over
    EXPECT_EQ(host->handedOverBytes(), 49152u);
    EXPECT_EQ(host->queuedBytes(), 0u);

    fillQueue(49088);
    host->queueGifPacket(3, packet, 16);  // 49,120: stays
    EXPECT_EQ(host->queuedBytes(), 49120u);
    // Unchanged from the first half: the count is a running total, and the second batch is 32
    // bytes short of a hand-over.
    EXPECT_EQ(host->handedOverBytes(), 49152u);
}

TEST_F(HostGsQueueTest, ReadVramOfTwentyBytesReadsTwoQuadwords)
{
    std::uint8_t buffer[24];
    std::memset(buffer, 0x11, sizeof(buffer));
    std::uint32_t result = 0;
    // readVram blocks until the renderer has answered, so it needs a thread of its own while this
    // one plays the host's part.
    std::thread game([&] { result = host->readVram(buffer, 20); });
    // The small record is handed over at once, far below the threshold. Running the frame before
    // that would find nothing to drain.
    while (host->handedOverBytes() == 0)
        std::this_thread::yield();
    EXPECT_TRUE(host->runFrame());
    game.join();
    EXPECT_EQ(result, 20u);
    ASSERT_EQ(bridge->readQuadwords, std::vector<std::uint32_t>{2});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(buffer[i], 0xA5) << i;
    EXPECT_EQ(buffer[20], 0x11);  // nothing past the caller's bytes
}

TEST_F(HostGsQueueTest, StopEndsReadBackWithZeroAndLaterDrainLeavesCallerMemory)
{
    std::vector<std::uint8_t> buffer(32, 0x11);
    // Starts at a value readVram cannot return by accident, so the 0 checked below must come from
    // the stopped call.
    std::uint32_t result = 99;
    std::thread game([&] { result = host->readVram(buffer.data(), 32); });
    while (host->handedOverBytes() == 0)
        std::this_thread::yield();
    host->shutdown();  // sets the stopping flag and wakes the waiter
    game.join();
    EXPECT_EQ(result, 0u);
    // The record is still queued: draining it fills the request's own buffer.
    host->runFrame();
    EXPECT_EQ(bridge->readQuadwords, std::vector<std::uint32_t>{2});
    // readVram has already returned, so its caller may have given the memory up. A late drain must
    // not write there, and the pattern shows that it did not.
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(32, 0x11));
}

TEST_F(HostGsQueueTest, ThirdVblankWaitsForDrain)
{
    std::atomic<int> queued{0};
    std::thread game([&] {
        for (int i = 0; i < 3; ++i) {
            host->queueFrame(0);
            queued.fetch_add(1);
        }
    });
    // The third call counts its V-blank before it waits. That is why 3 can be pending while two
    // calls have returned.
    while (host->pendingVblankCount() < 3)
        std::this_thread::yield();
    EXPECT_EQ(queued.load(), 2);  // the third V-blank holds the game thread
    EXPECT_TRUE(host->runFrame());
    game.join();
    EXPECT_EQ(queued.load(), 3);
    // One runFrame drains all three V-blanks, not one per call.
    EXPECT_EQ(host->frameCounter(), 3u);
    EXPECT_EQ(host->pendingVblankCount(), 0u);
}

TEST_F(HostGsQueueTest, VblanksOnWorkerHoldGameThreadUntilDrain)
{
    // With the worker running, the V-blanks travel through it, and the game thread must still be
    // held at the third. It is stopped after the game thread has joined, so nothing is queued to a
    // stopped worker.
    Vif1Worker::start(&runtime.memory);
    std::atomic<int> queued{0};
    std::thread game([&] {
        for (int i = 0; i < 3; ++i) {
            host->queueFrame(0);
            queued.fetch_add(1);
        }
    });
    while (host->pendingVblankCount() < 3)
        std::this_thread::yield();
    EXPECT_EQ(queued.load(), 2);
    EXPECT_TRUE(host->runFrame());
    game.join();
    Vif1Worker::stop();
    EXPECT_EQ(host->frameCounter(), 3u);
}

TEST_F(HostGsQueueTest, StopEndsBackPressureWait)
{
    std::thread game([&] {
        for (int i = 0; i < 3; ++i)
            host->queueFrame(0);
    });
    while (host->pendingVblankCount() < 3)
        std::this_thread::yield();
    // No frame is run in this test, so the stop is the one thing that can release the waiting game
    // thread.
    host->shutdown();
    game.join();  // returns: the stop ended the wait
    EXPECT_TRUE(host->isStopping());
}

TEST_F(HostGsQueueTest, RecordsDrainInOrder)
{
    std::uint8_t packet[32] = {};
    host->queueGifPacket(1, packet, 32);
    host->queueGifPacket(2, packet, 16);
    host->queueFrame(0);
    EXPECT_TRUE(host->runFrame());
    // Packets for different paths and the V-blank keep the order in which they were queued.
    EXPECT_EQ(bridge->calls, (std::vector<std::string>{"gif1", "gif2", "vsync"}));
    EXPECT_EQ(bridge->gifQuadwords, (std::vector<std::uint32_t>{2, 1}));
}

} // namespace
