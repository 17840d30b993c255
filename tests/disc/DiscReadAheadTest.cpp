// The read-ahead: sequential reads served from its slots and counted as hits,
// the runs it loads and the one it drops for the next, a reader waiting for a
// slot being loaded, and an image destroyed while its worker loads.
#include "DiscTestFiles.h"
#include "disc/DiscImage.h"
#include "disc/DiscReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace disc_test;

// Sectors whose bytes tell their number; reads from the gated sector on wait
// until the gate opens.
class GatedFrames : public DiscImage::FrameSource {
public:
    GatedFrames(uint32_t frames, uint32_t gatedFrom) : gatedFrom_(gatedFrom)
    {
        frameSize = kCdSectorBytes;
        frameCount = frames;
    }
    bool readFrame(uint32_t index, uint8_t* buffer) override { return readFrames(index, 1, buffer); }
    bool readFrames(uint32_t first, uint32_t count, uint8_t* buffer) override
    {
        std::unique_lock lock(mutex);
        calls.emplace_back(first, count);
        if (first >= gatedFrom_) {
            waiting = true;
            changed.notify_all();
            changed.wait(lock, [this] { return open; });
            waiting = false;
        }
        for (uint32_t i = 0; i < count; ++i)
            std::fill_n(buffer + size_t(i) * kCdSectorBytes, kCdSectorBytes, uint8_t(first + i));
        ++*finishedLoads;
        return first + count <= frameCount;
    }
    void waitUntilBlocked()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting; });
    }
    void openGate()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    bool waiting = false;
    bool open = false;
    // Outlives the frame source, which goes with its image.
    std::shared_ptr<std::atomic<int>> finishedLoads = std::make_shared<std::atomic<int>>(0);

private:
    uint32_t gatedFrom_;
};

using Loads = std::vector<std::pair<uint32_t, uint32_t>>;

// What the frame source was asked for since the last look, once the worker is idle.
Loads takeLoads(DiscImage& image, GatedFrames& frames)
{
    image.readAhead().waitIdle();
    std::lock_guard lock(frames.mutex);
    return std::exchange(frames.calls, {});
}

TEST(DiscReadAhead, SequentialReadsAreServedFromRunsLoadedAhead)
{
    auto owned = std::make_unique<GatedFrames>(1000, UINT32_MAX);
    GatedFrames& frames = *owned;
    DiscImage image(std::move(owned), 0);
    takeCdReadStats();

    Bytes out(128 * kCdSectorBytes);
    // Not sequential, and its end lies in no slot: nothing is fetched.
    ASSERT_TRUE(image.readSectors(300, 4, out.data()));
    EXPECT_EQ(takeLoads(image, frames), (Loads{{300, 4}}));

    // The ring of request ends starts at 0, so a read from sector 0 counts as
    // sequential; each run read from the cache loads the next one.
    ASSERT_TRUE(image.readSectors(0, 16, out.data()));
    EXPECT_EQ(takeLoads(image, frames), (Loads{{0, 16}, {16, 128}}));
    for (uint32_t next = 16; next <= 400; next += 128) {
        SCOPED_TRACE(next);
        ASSERT_TRUE(image.readSectors(next, 128, out.data()));
        EXPECT_EQ(out[127 * kCdSectorBytes], uint8_t(next + 127));
        EXPECT_EQ(takeLoads(image, frames), (Loads{{next + 128, 128}})) << "served from the cache";
    }
    const CdReadStats stats = takeCdReadStats();
    EXPECT_EQ(stats.reads, 6u);
    EXPECT_EQ(stats.readAheadHits, 4u);
    EXPECT_EQ(takeCdReadStats().reads, 0u);

    // Four slots: the run at 528 took the place of the least recently used
    // one, the first; the others are still held.
    ASSERT_TRUE(image.readSectors(16, 16, out.data()));
    EXPECT_EQ(takeLoads(image, frames), (Loads{{16, 16}}));
    ASSERT_TRUE(image.readSectors(144, 16, out.data()));
    EXPECT_EQ(out[0], uint8_t(144));
    EXPECT_EQ(takeLoads(image, frames), Loads{});
    EXPECT_EQ(takeCdReadStats().readAheadHits, 1u);

    // Starting inside a ready slot but running past its end is a miss, even
    // with the rest in the next slot.
    ASSERT_TRUE(image.readSectors(600, 100, out.data()));
    EXPECT_EQ(out[99 * kCdSectorBytes], uint8_t(699));
    EXPECT_EQ(takeCdReadStats().readAheadHits, 0u);
}

TEST(DiscReadAhead, PrefetchesStopAtTheLastFrame)
{
    auto owned = std::make_unique<GatedFrames>(100, UINT32_MAX);
    GatedFrames& frames = *owned;
    DiscImage image(std::move(owned), 0);
    Bytes out(84 * kCdSectorBytes);
    ASSERT_TRUE(image.readSectors(0, 16, out.data()));
    EXPECT_EQ(takeLoads(image, frames), (Loads{{0, 16}, {16, 84}}));
    takeCdReadStats();
    ASSERT_TRUE(image.readSectors(16, 84, out.data()));  // sequential, ending at the last frame
    EXPECT_EQ(takeLoads(image, frames), Loads{});
    EXPECT_EQ(takeCdReadStats().readAheadHits, 1u);
}

TEST(DiscReadAhead, AReaderOfASlotBeingLoadedIsServedFromIt)
{
    auto owned = std::make_unique<GatedFrames>(400, 16);
    GatedFrames& frames = *owned;
    DiscImage image(std::move(owned), 0);
    Bytes first(16 * kCdSectorBytes);
    ASSERT_TRUE(image.readSectors(0, 16, first.data()));
    frames.waitUntilBlocked();  // the worker is loading 16 +128

    takeCdReadStats();
    Bytes second(16 * kCdSectorBytes);
    bool ok = false;
    std::thread reader([&] { ok = image.readSectors(20, 16, second.data()); });
    frames.openGate();
    reader.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(second[0], 20);
    EXPECT_EQ(second[15 * kCdSectorBytes], 35);
    EXPECT_EQ(takeCdReadStats().readAheadHits, 1u);
    image.readAhead().waitIdle();
    std::lock_guard lock(frames.mutex);
    const std::vector<std::pair<uint32_t, uint32_t>> calls(frames.calls.begin(), frames.calls.begin() + 2);
    EXPECT_EQ(calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 16}, {16, 128}}));
}

TEST(DiscReadAhead, DestroyingTheImageWaitsForTheLoadInProgress)
{
    auto owned = std::make_unique<GatedFrames>(400, 16);
    GatedFrames& frames = *owned;
    const auto finishedLoads = frames.finishedLoads;
    auto image = std::make_unique<DiscImage>(std::move(owned), 0);
    Bytes out(16 * kCdSectorBytes);
    ASSERT_TRUE(image->readSectors(0, 16, out.data()));
    frames.waitUntilBlocked();
    std::thread destroyer([&] { image.reset(); });
    frames.openGate();
    destroyer.join();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(finishedLoads->load(), 2);  // the direct read and the worker's load
}

}  // namespace
