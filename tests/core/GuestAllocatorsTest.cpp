/*
 * Checks the region arena and the stack allocator by exact guest addresses, so a change in
 * rounding, search order or merging shows at once. The arena tests also read the region list back
 * through regions() to see gaps and merges that the returned addresses hide. The stack tests
 * follow top() and lowBound() as stacks are carved from high addresses to low.
 */
#include "GuestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GuestRegionAllocator, FirstFitAlignmentAndMerging)
{
    GuestRegionAllocator a;
    EXPECT_EQ(a.allocate(1, 16), 0x3700000u);
    EXPECT_EQ(a.allocate(16, 8), 0x3700010u);

    GuestRegionAllocator b;
    ASSERT_EQ(b.allocate(16, 16), 0x3700000u);
    // The first address past block one, 0x3700010, rounds up to 0x3700040 for an alignment of 64;
    // the 0x30 bytes between stay in the list as a free region.
    EXPECT_EQ(b.allocate(16, 64), 0x3700040u);
    auto regions = b.regions();
    ASSERT_GE(regions.size(), 3u);
    EXPECT_TRUE(regions[1].free);
    EXPECT_EQ(regions[1].start, 0x3700010u);
    EXPECT_EQ(regions[1].size, 0x30u);

    b.free(0x3700000);  // merges with the alignment gap
    regions = b.regions();
    EXPECT_TRUE(regions[0].free);
    EXPECT_EQ(regions[0].start, 0x3700000u);
    EXPECT_EQ(regions[0].size, 0x40u);

    // The gap is reused first fit.
    EXPECT_EQ(b.allocate(0x20, 16), 0x3700000u);
}

TEST(GuestRegionAllocator, EffectiveAlignment)
{
    struct Case {
        uint32_t requested, effective;
    };
    for (const Case& c : {Case{0, 16}, {8, 16}, {16, 16}, {24, 16}, {48, 16}, {32, 32}, {64, 64}, {4096, 4096}})
        EXPECT_EQ(effectiveGuestAlignment(c.requested), c.effective) << c.requested;
}

TEST(GuestRegionAllocator, SizeLimits)
{
    GuestRegionAllocator a;
    EXPECT_EQ(a.allocate(0, 16), 0u);
    // Rounding 0xFFFFFFF1 up to a multiple of 16 passes 32 bits and would wrap to 0, so such a
    // size has to be refused.
    EXPECT_EQ(a.allocate(0xFFFFFFF1u, 16), 0u);
    EXPECT_EQ(a.allocate(0x800001, 16), 0u);
    EXPECT_EQ(a.allocate(0x800000, 16), 0x3700000u);
    EXPECT_EQ(a.allocate(16, 16), 0u);  // full
    // An alignment whose rounding would pass 32 bits never fits.
    GuestRegionAllocator c;
    EXPECT_EQ(c.allocate(16, 0x80000000u), 0u);
}

TEST(GuestRegionAllocator, FreeByMirrorAndDoubleFree)
{
    GuestRegionAllocator a;
    ASSERT_EQ(a.allocate(32, 16), 0x3700000u);
    ASSERT_EQ(a.allocate(32, 16), 0x3700020u);
    a.free(0x83700000);  // kseg0 address of the first block
    a.free(0x83700000);
    a.free(0x3700010);  // not the start of a block
    a.free(0);
    auto regions = a.regions();
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_TRUE(regions[0].free);
    EXPECT_FALSE(regions[1].free);

    // The kseg1 address names the block at 0x3700020. Freeing it joins the free regions on both
    // sides, which leaves the arena as one region.
    a.free(0xA3700020);
    regions = a.regions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_TRUE(regions[0].free);
    EXPECT_EQ(regions[0].start, kGuestRegionArenaBase);
    EXPECT_EQ(regions[0].size, kGuestRegionArenaEnd - kGuestRegionArenaBase);
}

TEST(GuestRegionAllocator, ManyBlocksFreedInAnyOrderMergeBack)
{
    GuestRegionAllocator a;
    std::vector<uint32_t> blocks;
    for (uint32_t i = 0; i < 64; ++i)
        blocks.push_back(a.allocate(16 + (i % 5) * 48, (i % 3) ? 64 : 16));
    for (uint32_t b : blocks)
        ASSERT_NE(b, 0u);
    // With the even-numbered blocks freed first, an odd one freed later has to merge with free
    // space on both of its sides.
    for (size_t i = 0; i < blocks.size(); i += 2)
        a.free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        a.free(blocks[i]);
    const auto regions = a.regions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_TRUE(regions[0].free);
}

TEST(GuestStackAllocator, HandsOutStacksDownwards)
{
    GuestStackAllocator s;
    EXPECT_EQ(s.allocate(0x4000, 16), 0x3FFFFF0u);
    // The returned address is 16 below the old top: 0x4000000 - 0x10 first, then, after a 0x4000
    // stack, 0x3FFC000 - 0x10.
    EXPECT_EQ(s.allocate(0x4000, 16), 0x3FFBFF0u);
    for (int i = 2; i < 64; ++i)
        ASSERT_NE(s.allocate(0x4000, 16), 0u) << i;
    EXPECT_EQ(s.top(), kGuestStackRegionLow);
    EXPECT_EQ(s.allocate(0x4000, 16), 0u);  // the 65th
    EXPECT_EQ(s.top(), kGuestStackRegionLow);
}

TEST(GuestStackAllocator, SizeAlignmentAndImageBound)
{
    GuestStackAllocator s;
    EXPECT_EQ(s.allocate(0, 16), 0u);
    EXPECT_EQ(s.allocate(0xFFFFFFFFu, 16), 0u);
    EXPECT_EQ(s.allocate(1, 16), 0x3FFFFF0u);    // rounded to 16
    EXPECT_EQ(s.top(), 0x3FFFFF0u);
    EXPECT_EQ(s.allocate(0x10, 256), 0x3FFFFE0u);  // newTop aligned down to 256
    EXPECT_EQ(s.top(), 0x3FFFF00u);

    // A large image raises the low bound so stacks never reach into it.
    s.resetForImage(0x3FF0000);
    EXPECT_EQ(s.top(), kGuestStackRegionTop);
    EXPECT_EQ(s.lowBound(), 0x3FF1000u);
    // 0x4000000 - 0xF000 is 0x3FF1000, exactly the low bound, so this stack just fits and the next
    // 16 bytes do not.
    EXPECT_EQ(s.allocate(0xF000, 16), 0x3FFFFF0u);
    EXPECT_EQ(s.allocate(0x10, 16), 0u);

    s.resetForImage(0x200000);
    EXPECT_EQ(s.lowBound(), kGuestStackRegionLow);
    s.resetForImage(0x3FFF000);  // the bound never passes the top
    EXPECT_EQ(s.lowBound(), kGuestStackRegionTop);
    EXPECT_EQ(s.allocate(16, 16), 0u);
}
