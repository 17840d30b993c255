// The ring heap: placement, quarter counting, ring replacement and release,
// and the GS thread allocating while other threads free.
#include "Assertions.h"
#include "Renderers/SW/GSRingHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the heap's bookkeeping by allocating blocks of chosen sizes and comparing ring offsets,
// per-quarter counts and the ring's use count with worked-out values. The figures depend on the
// layout seen here: blocks start at offset 64, each preceded by an 8-byte ring pointer, and the
// third Allocate argument reserves 8 more bytes before the aligned data. Callers free with size
// plus those 8 bytes, while the use count moves by size plus 16. The heap itself holds one use of
// its current ring, so an idle ring reads 1. Order matters within a test, as each placement
// follows from the earlier ones.
uint64_t Quarter(const GSRingHeap::Ring* ring, int q)
{
    // The four counters share one 64-bit word, 16 bits each, with quarter 0 lowest.
    return (ring->quarterUse.load() >> (16 * q)) & 0xFFFF;
}

uint64_t Offset(const GSRingHeap::Ring* ring, const void* p)
{
    return static_cast<uint64_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(ring));
}

TEST(GSRingHeap, FirstBlockOfAFreshRing)
{
    GSRingHeap heap;
    const auto* ring = heap.CurrentRing();
    void* block = heap.Allocate(1088, 31, 8);
    // The data must be 32-byte aligned: 64 + 16 = 80 rounds up to 96, so the returned pointer, 8
    // bytes earlier, is at 88. The end is 96 + 1088 = 1184.
    EXPECT_EQ(Offset(ring, block), 88u);
    EXPECT_EQ(ring->nextOffset, 1184u);
    EXPECT_EQ(ring->quarterUse.load(), 1u);
    EXPECT_EQ(ring->useCount.load(), 1u + 1104u);
    GSRingHeap::Free(block, 1096);
    EXPECT_EQ(ring->quarterUse.load(), 0u);
    EXPECT_EQ(ring->useCount.load(), 1u);
}

TEST(GSRingHeap, HalfARingFitsAndOneByteMoreDoublesIt)
{
    GSRingHeap heap;
    const auto* first = heap.CurrentRing();
    // With its 16 bytes of overhead this takes exactly 32768, half of the 64 KiB ring.
    void* half = heap.Allocate(32768 - 16, 0, 8);
    EXPECT_EQ(heap.CurrentRing(), first);
    void* more = heap.Allocate(32768 - 15, 0, 8);
    ASSERT_NE(heap.CurrentRing(), first);
    EXPECT_EQ(heap.CurrentRing()->size, 128u * 1024);
    EXPECT_EQ(heap.CurrentRing()->quarterShift, 15u);
    GSRingHeap::Free(half, 32768 - 8);  // releases the first ring
    GSRingHeap::Free(more, 32768 - 7);
    EXPECT_EQ(heap.CurrentRing()->useCount.load(), 1u);
}

TEST(GSRingHeap, WrapsAfterTheHeaderAndABlockedQuarterStartsALargerRing)
{
    GSRingHeap heap;
    const auto* ring = heap.CurrentRing();
    void* a = heap.Allocate(30000, 31, 8);  // quarters 0-1
    // The ring pointer lands at 30096, in quarter 1, and the data runs from 30112 to 60112, past
    // 49152 where quarter 3 begins.
    void* b = heap.Allocate(30000, 31, 8);  // quarters 1-3
    EXPECT_EQ(ring->quarterUse.load(), 1u + (2ull << 16) + (1ull << 32) + (1ull << 48));
    GSRingHeap::Free(a, 30008);
    EXPECT_EQ(Quarter(ring, 0), 0u);
    EXPECT_EQ(Quarter(ring, 1), 1u);

    // Data at 60128 would end at 66128, beyond 65536, so placement restarts behind the header;
    // that works because freeing a emptied quarter 0.
    void* c = heap.Allocate(6000, 31, 8);  // would cross the end
    EXPECT_EQ(heap.CurrentRing(), ring);
    EXPECT_EQ(Offset(ring, c), 88u);
    EXPECT_EQ(ring->nextOffset, 96u + 6000);

    // Data from 6112 to 26112 would enter quarter 1 at 16384.
    void* d = heap.Allocate(20000, 31, 8);  // needs quarter 1, still held by b
    ASSERT_NE(heap.CurrentRing(), ring);
    EXPECT_EQ(heap.CurrentRing()->quarterShift, 15u);
    GSRingHeap::Free(b, 30008);
    GSRingHeap::Free(c, 6008);
    GSRingHeap::Free(d, 20008);
}

TEST(GSRingHeap, FreesLowerEveryQuarterTheBlockTouched)
{
    GSRingHeap heap;
    const auto* ring = heap.CurrentRing();
    void* small = heap.Allocate(1088, 31, 8);
    void* big = heap.Allocate(32768 - 200 - 16, 31, 8);  // quarters 0 to 2
    EXPECT_EQ(ring->quarterUse.load(), 2u + (1ull << 16) + (1ull << 32));
    GSRingHeap::Free(big, 32768 - 200 - 8);
    EXPECT_EQ(ring->quarterUse.load(), 1u);
    // Freeing big does not move the next offset back, so this block continues from 33768 and ends
    // at 53792.
    void* two = heap.Allocate(20000, 31, 8);  // after big's end: quarters 2-3
    EXPECT_EQ(ring->quarterUse.load(), 1u + (1ull << 32) + (1ull << 48));
    GSRingHeap::Free(two, 20008);
    GSRingHeap::Free(small, 1096);
    EXPECT_EQ(ring->quarterUse.load(), 0u);
    EXPECT_EQ(ring->useCount.load(), 1u);
}

TEST(GSRingHeap, ABlockStartingOnAQuarterBoundaryIsCountedOnce)
{
    GSRingHeap heap;
    const auto* ring = heap.CurrentRing();
    // 64 + 16 + 16304 = 16384, so the next block begins exactly on the boundary and must not count
    // in quarter 0.
    void* a = heap.Allocate(16304, 0, 8);  // ends at quarter 1
    ASSERT_EQ(ring->nextOffset, 16384u);
    void* b = heap.Allocate(100, 0, 8);  // its ring pointer starts quarter 1
    EXPECT_EQ(Offset(ring, b) - 8, 16384u);
    EXPECT_EQ(Quarter(ring, 1), 1u);
    GSRingHeap::Free(b, 108);
    GSRingHeap::Free(a, 16312);
    EXPECT_EQ(ring->quarterUse.load(), 0u);
    EXPECT_EQ(ring->useCount.load(), 1u);
}

TEST(GSRingHeap, AFullQuarterCounterStartsANewRingWithoutCarrying)
{
    GSRingHeap heap;
    // Half of an 8 MiB ring is too small for 5 MiB, hence 16 MiB with 4 MiB quarters. The next
    // offset stays just past 5 MiB after the free, inside quarter 1.
    void* big = heap.Allocate(5u << 20, 31, 8);  // a 16 MiB ring
    const auto* ring = heap.CurrentRing();
    ASSERT_EQ(ring->quarterShift, 22u);
    GSRingHeap::Free(big, (5u << 20) + 8);
    std::vector<void*> blocks;
    // Empty blocks take 16 bytes each, so all 65535 need just under 1 MiB and stay within quarter
    // 1 while filling its counter.
    for (int i = 0; i < 0xFFFF; i++)
        blocks.push_back(heap.Allocate(0, 0, 8));
    EXPECT_EQ(heap.CurrentRing(), ring);
    EXPECT_EQ(Quarter(ring, 1), 0xFFFFu);
    // One more count would overflow 16 bits and carry into quarter 2's counter.
    void* last = heap.Allocate(0, 0, 8);
    EXPECT_NE(heap.CurrentRing(), ring);
    EXPECT_EQ(Quarter(ring, 1), 0xFFFFu);
    EXPECT_EQ(Quarter(ring, 2), 0u);
    GSRingHeap::Free(last, 8);
    for (void* b : blocks)
        GSRingHeap::Free(b, 8);
}

TEST(GSRingHeap, RingsStopGrowingAt64MiB)
{
    GSRingHeap heap;
    // The 16 overhead bytes push this past half of a 32 MiB ring, so the ring is 64 MiB.
    void* a = heap.Allocate(16u << 20, 31, 8);
    const auto* ring = heap.CurrentRing();
    ASSERT_EQ(ring->quarterShift, 24u);
    void* b = heap.Allocate(30u << 20, 31, 8);
    EXPECT_EQ(heap.CurrentRing(), ring);
    testing::internal::CaptureStderr();
    // b ends near 46 MiB, so 20 MiB more does not fit before the end. The replacement ring keeps
    // the 64 MiB size.
    void* c = heap.Allocate(20u << 20, 31, 8);  // crosses the end; quarters 0-1 busy
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "GSRingHeap: Refusing to grow to 128mb\n");
    EXPECT_NE(heap.CurrentRing(), ring);
    EXPECT_EQ(heap.CurrentRing()->quarterShift, 24u);
    GSRingHeap::Free(a, (16u << 20) + 8);
    GSRingHeap::Free(b, (30u << 20) + 8);
    GSRingHeap::Free(c, (20u << 20) + 8);
}

TEST(GSRingHeap, DestroyedWithLiveBlocksTheRingLivesUntilTheLastFree)
{
    auto* heap = new GSRingHeap;
    const auto* ring = heap->CurrentRing();
    void* a = heap->Allocate(100, 31, 8);
    void* b = heap->Allocate(200, 31, 8);
    delete heap;
    // The heap's own use is gone; what remains is 100 + 16 and 200 + 16. Reading the ring is valid
    // only while a block still holds it.
    EXPECT_EQ(ring->useCount.load(), 116u + 216u);
    GSRingHeap::Free(a, 108);
    EXPECT_EQ(ring->useCount.load(), 216u);
    GSRingHeap::Free(b, 208);  // releases the ring (the sanitizers see any later use)
}

// The handler lambda captures nothing, so it hands the text out through this global.
std::string g_assertionText;

TEST(GSRingHeap, AFailedRingAllocationReachesTheAssertionHandler)
{
    SetAssertionPrompt([](const char* text) {
        g_assertionText = text;
        return AssertionChoice::Ignore;
    });
    GSRingHeap heap;
    const auto* ring = heap.CurrentRing();
    EXPECT_EQ(heap.Allocate(uint64_t{1} << 50, 31, 8), nullptr);
    SetAssertionPrompt(nullptr);
    EXPECT_NE(g_assertionText.find("failed to allocate a ring"), std::string::npos);
    // A failed allocation leaves the current ring in place and usable.
    EXPECT_EQ(heap.CurrentRing(), ring);
    EXPECT_NE(heap.Allocate(64, 31, 8), nullptr);
}

struct Counted {
    explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    // Counts into an atomic outside the object, so the result can be read after the object's
    // storage is released.
    virtual ~Counted() { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
    uint32_t payload[8] = {};
};

TEST(GSRingHeap, SharedObjectsDieWithTheirLastReference)
{
    std::atomic<int> destroyed{0};
    GSRingHeap heap;
    const auto* ring = heap.CurrentRing();
    {
        auto p = heap.MakeShared<Counted>(&destroyed);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.get()) % 32, 0u);
        auto q = p;
        EXPECT_EQ(p.UseCount(), 2u);
        p.reset();
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(destroyed.load(), 1);
    // Back to the heap's own use, so the last reference returned the storage as well as running
    // the destructor.
    EXPECT_EQ(ring->useCount.load(), 1u);
    uint32_t* array = heap.AllocateArray<uint32_t>(100, 63);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(array) % 64, 0u);
    GSRingHeap::FreeArray(array);
    EXPECT_EQ(ring->useCount.load(), 1u);
}

// The GS thread allocates and fills blocks while four threads check and free
// them; memory handed out again must never still be read by a freeing thread.
TEST(GSRingHeapStress, AllocatingWhileFourThreadsFree)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 40000;
    constexpr int kSlots = 256;
    // Each lane has one producer and one consumer, both walking the slots in the same order. Block
    // 1030 goes to lane 2 as its 257th (from 0), so both sides use slot 1. A null slot is empty.
    struct Lane {
        std::atomic<uint32_t*> slots[kSlots] = {};
    };
    std::vector<Lane> lanes(kThreads);
    std::atomic<int> bad{0};
    std::vector<std::thread> freers;
    for (int t = 0; t < kThreads; t++) {
        freers.emplace_back([&, t] {
            for (int i = t, n = 0; i < kBlocks; i += kThreads, n++) {
                uint32_t* block;
                auto& slot = lanes[t].slots[n % kSlots];
                // Acquire pairs with the producer's release, making the block's contents visible
                // before they are read.
                while (!(block = slot.exchange(nullptr, std::memory_order_acquire)))
                    std::this_thread::yield();
                const uint32_t words = block[0];
                for (uint32_t w = 1; w < words; w++)
                    if (block[w] != static_cast<uint32_t>(i))
                        bad.fetch_add(1);
                GSRingHeap::FreeArray(block);
            }
        });
    }
    {
        GSRingHeap heap;
        std::vector<int> sent(kThreads, 0);
        for (int i = 0; i < kBlocks; i++) {
            const int t = i % kThreads;
            // Between 2 and 601 words, so there is at least one word to check after the length in
            // word 0.
            const uint32_t words = 2 + (i * 7919) % 600;
            uint32_t* block = heap.AllocateArray<uint32_t>(words);
            block[0] = words;
            for (uint32_t w = 1; w < words; w++)
                block[w] = static_cast<uint32_t>(i);
            auto& slot = lanes[t].slots[sent[t]++ % kSlots];
            uint32_t* expected = nullptr;
            while (!slot.compare_exchange_weak(expected, block, std::memory_order_release)) {
                // A failed exchange overwrites expected with the slot's current pointer; without
                // the reset, the next try could replace a block not yet taken, which would then
                // never be freed.
                expected = nullptr;
                std::this_thread::yield();
            }
        }
        // Joining inside this scope keeps the heap alive until every block has been freed.
        for (auto& f : freers)
            f.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
