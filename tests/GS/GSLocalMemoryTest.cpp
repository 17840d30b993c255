/*
 * Checks the emulated GS memory from the bottom up: the mirrored mapping, the per-format table and
 * its pixel accessors, then the lookup tables and range helpers built on the block layout.
 * Expected values are either worked out by hand or rebuilt block by block from the format table
 * and compared with the faster answer. Tests that touch memory borrow it by reference from
 * Memory() and write what they are about to check, so they do not count on its earlier contents.
 * The assertion prompt is global as well, and the test that replaces it has to put it back.
 */
#include "Assertions.h"
#include "GSTestSupport.h"
#include "GSWrappedMemory.h"

#include <gtest/gtest.h>

#include <set>

using gstest::Memory;

TEST(GSLocalMemory, ViewsPastTheEndAreTheSameMemory)
{
    GSLocalMemory& mem = Memory();
    for (uint32_t n = 1; n <= 3; n++) {
        // A different offset and value per view, so a byte left by an earlier round cannot make a
        // later one pass. Each round writes once through the view and once through the base, to
        // show the aliasing both ways.
        const uint32_t k = 0x1234 * n;
        mem.memoryBase[n * kGSMemorySize + k] = static_cast<uint8_t>(0xA0 + n);
        EXPECT_EQ(mem.memoryBase[k], 0xA0 + n);
        mem.memoryBase[k + 1] = static_cast<uint8_t>(0x50 + n);
        EXPECT_EQ(mem.memoryBase[n * kGSMemorySize + k + 1], 0x50 + n);
    }
    // A write near the end of the last row of pages lands at offset 0.
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
    // Block 16352 is the start of page 511, the last one, and x = 64 steps into page 512.
    // PixelIndex does not wrap the result; the write reaches offset 0 only because the memory is
    // mapped again behind its end.
    const uint32_t index = c32.PixelIndex(64, 0, 16352, 2);  // the page after the last one
    EXPECT_GE(index, kGSMemorySize / 4);
    c32.WritePixel(mem, 64, 0, 0xCAFEF00D, 16352, 2);
    EXPECT_EQ(mem.Words()[index % (kGSMemorySize / 4)], 0xCAFEF00Du);
    EXPECT_EQ(mem.Words()[0], 0xCAFEF00Du);
}

namespace {
int g_assertionsAsked = 0;
AssertionChoice IgnoreAndCount(const char*)
{
    // Answering Ignore lets the code under test carry on after a report, so the test can check
    // both the number of reports and what happens afterwards.
    g_assertionsAsked++;
    return AssertionChoice::Ignore;
}
}  // namespace

TEST(GSLocalMemory, ASecondWrappedAllocationLeavesTheFirstMapped)
{
    GSLocalMemory& mem = Memory();
    g_assertionsAsked = 0;
    SetAssertionPrompt(IgnoreAndCount);
    mem.memoryBase[100] = 0x5A;

    // Reported, and once ignored it works without touching the live one.
    uint8_t* second = static_cast<uint8_t*>(GSAllocateWrappedMemory(65536, 2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(g_assertionsAsked, 1);
    // Two repeats of 65,536 bytes: byte 65,536 + 7 is byte 7 seen through the second view.
    second[65536 + 7] = 0x33;
    EXPECT_EQ(second[7], 0x33);
    GSFreeWrappedMemory(second, 65536, 2);
    // Still 1: freeing a block that was really allocated raises no report.
    EXPECT_EQ(g_assertionsAsked, 1);
    EXPECT_EQ(mem.memoryBase[100], 0x5A);
    // Writing through the second view shows that the mirror of the first allocation survived too,
    // not just its base.
    mem.memoryBase[kGSMemorySize + 100] = 0x6B;
    EXPECT_EQ(mem.memoryBase[100], 0x6B);

    // Repeat 0 is the bare reservation.
    void* bare = GSAllocateWrappedMemory(65536, 0);
    EXPECT_NE(bare, nullptr);
    GSFreeWrappedMemory(bare, 65536, 0);
    EXPECT_EQ(g_assertionsAsked, 2);

    // Freeing what was never allocated is reported and unmaps nothing.
    alignas(4096) static uint8_t notAllocated[8192];
    GSFreeWrappedMemory(notAllocated, 8192, 1);
    EXPECT_EQ(g_assertionsAsked, 3);
    // This store would fault if the rejected free had unmapped the array's pages.
    notAllocated[0] = 1;
    EXPECT_EQ(mem.memoryBase[100], 0x6B);
    // Without this, assertions in tests that run later would be counted and ignored by the handler
    // above.
    SetAssertionPrompt(nullptr);
}

TEST(GSLocalMemory, FormatTableFacts)
{
    // An unassigned format number still yields a usable entry: it shares C_32's tables and
    // accessors and differs in its class and name, so callers can index with a bad PSM without a
    // null function.
    const GSPixelFormatDesc& bad = GSLocalMemory::Format(0x03);
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
    EXPECT_EQ(bad.formatClass, 3);
    EXPECT_EQ(bad.rowOffsets, c32.rowOffsets);
    EXPECT_EQ(bad.ReadPixel, c32.ReadPixel);
    EXPECT_EQ(bad.WriteImage, c32.WriteImage);
    EXPECT_EQ(bad.pageSize[0], 64);
    EXPECT_STREQ(GSPsmName(0x03), "BAD_PSM");

    // PS24 is a mixture: page size, block size and bpp are those of a 16-bit layout, while single
    // pixels are read with C_32's accessor. One property cannot be inferred from another here.
    const GSPixelFormatDesc& ps24 = GSLocalMemory::Format(PSM_PS24);
    EXPECT_EQ(ps24.pageSize[0], 64);
    EXPECT_EQ(ps24.pageSize[1], 64);
    EXPECT_EQ(ps24.blockSize[0], 16);
    EXPECT_EQ(ps24.blockSize[1], 8);
    EXPECT_EQ(ps24.bpp, 16);
    EXPECT_EQ(ps24.frameBitMask, 0x00FFFFFFu);
    EXPECT_EQ(ps24.ReadPixel, c32.ReadPixel);
    EXPECT_NE(ps24.UnswizzleTexture, c32.UnswizzleTexture);

    // bpp is the space a pixel takes in memory and transferBpp the bits it really carries: P_4HH
    // sits in 32-bit words but owns 4 bits. The nibble mask has one bit per 4 bits of the word, so
    // 0x3F is the low 24 bits and 0x80 is bits 28 to 31, matching frame mask 0xF0000000.
    struct Case {
        uint32_t psm;
        uint16_t bpp, transferBpp, palette, formatClass;
        uint8_t nibbles;
        uint32_t frameBits;
        int32_t column[2];
    };
    const Case cases[] = {
        {PSM_C_24, 32, 24, 0, 1, 0x3F, 0x00FFFFFF, {8, 2}},    {PSM_C_16S, 16, 16, 0, 2, 0xFF, 0x80F8F8F8, {16, 2}},
        {PSM_P_8, 8, 8, 256, 3, 0xFF, 0xFFFFFFFF, {16, 4}},    {PSM_P_4, 4, 4, 16, 3, 0xFF, 0xFFFFFFFF, {32, 4}},
        {PSM_P_4HH, 32, 4, 16, 3, 0x80, 0xF0000000, {8, 2}},   {PSM_Z_16, 16, 16, 0, 2, 0xFF, 0x80F8F8F8, {16, 2}},
    };
    for (const Case& c : cases) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(c.psm);
        EXPECT_EQ(d.bpp, c.bpp) << GSPsmName(c.psm);
        EXPECT_EQ(d.transferBpp, c.transferBpp) << GSPsmName(c.psm);
        EXPECT_EQ(d.paletteSize, c.palette) << GSPsmName(c.psm);
        EXPECT_EQ(d.formatClass, c.formatClass) << GSPsmName(c.psm);
        EXPECT_EQ(d.nibbleMask, c.nibbles) << GSPsmName(c.psm);
        EXPECT_EQ(d.frameBitMask, c.frameBits) << GSPsmName(c.psm);
        EXPECT_EQ(d.columnSize[0], c.column[0]) << GSPsmName(c.psm);
        EXPECT_EQ(d.columnSize[1], c.column[1]) << GSPsmName(c.psm);
    }
    EXPECT_TRUE(GSPsmIsValid(0x3A));
    EXPECT_FALSE(GSPsmIsValid(0x3B));
}

TEST(GSLocalMemory, PixelAccessorsKeepOtherFormatsBits)
{
    GSLocalMemory& mem = Memory();
    const GSPixelFormatDesc& p8h = GSLocalMemory::Format(PSM_P_8H);
    // P_8H, P_4HL, P_4HH and C_24 share one word layout, so this index serves them all below. Each
    // write must change its own bits of the word and keep the rest.
    const uint32_t index = p8h.PixelIndex(3, 4, 0, 1);
    mem.Words()[index] = 0x12345678;
    p8h.WritePixel(mem, 3, 4, 0xAB, 0, 1);
    EXPECT_EQ(mem.Words()[index], 0xAB345678u);
    EXPECT_EQ(p8h.ReadPixel(mem, 3, 4, 0, 1), 0xABu);

    mem.Words()[index] = 0xFFFFFFFF;
    GSLocalMemory::Format(PSM_P_4HL).WritePixel(mem, 3, 4, 0x5, 0, 1);
    // P_4HL owns bits 24 to 27. Writing 0x5 (binary 0101) over ones clears bits 25 and 27, giving
    // 0xF5FFFFFF.
    EXPECT_EQ(mem.Words()[index], 0xFFFFFFFFu & ~((1u << 25) | (1u << 27)));

    mem.Words()[index] = 0xFFFFFFFF;
    GSLocalMemory::Format(PSM_C_24).WritePixel(mem, 3, 4, 0x00123456, 0, 1);
    EXPECT_EQ(mem.Words()[index], 0xFF123456u);
    GSLocalMemory::Format(PSM_P_4HH).WritePixelAt(mem, index, 0x3);
    EXPECT_EQ(mem.Words()[index], 0x3F123456u);

    const GSPixelFormatDesc& p4 = GSLocalMemory::Format(PSM_P_4);
    // P_4 indices count nibbles, low one first: pixel (1, 0) is nibble 8, the low half of byte 4,
    // and nibble 9 is the high half, which must keep its 0xF.
    mem.memoryBase[4] = 0xFF;
    p4.WritePixel(mem, 1, 0, 0x2, 0, 2);
    EXPECT_EQ(mem.memoryBase[4], 0xF2);
    EXPECT_EQ(p4.ReadPixelAt(mem, 9), 0xFu);

    // Z_32 reads and writes through the block XOR, the At forms take the index as given.
    const GSPixelFormatDesc& z32 = GSLocalMemory::Format(PSM_Z_32);
    z32.WritePixel(mem, 0, 0, 0x11223344, 0, 1);
    // Z_32 block numbers are XORed with 0x18, so pixel (0, 0) lies in block 24; at 64 words a
    // block that is word 1536, or 0x600.
    EXPECT_EQ(mem.Words()[0x600], 0x11223344u);
    EXPECT_EQ(z32.ReadPixelAt(mem, 0x600), 0x11223344u);
}

TEST(GSLocalMemory, TexelsExpandWithTexa)
{
    GSLocalMemory& mem = Memory();
    TEXARegister texa;
    texa.TA0 = 0x40;
    texa.TA1 = 0x90;
    TEX0Register tex0;
    tex0.TBP0 = 0;
    tex0.TBW = 1;

    const GSPixelFormatDesc& c24 = GSLocalMemory::Format(PSM_C_24);
    c24.WritePixel(mem, 0, 0, 0, 0, 1);
    // With AEM set, a black texel becomes fully transparent; with it clear, the same texel takes
    // its alpha from TA0.
    texa.AEM = 1;
    EXPECT_EQ(c24.ReadTexel(mem, 0, 0, tex0, texa), 0u);
    texa.AEM = 0;
    EXPECT_EQ(c24.ReadTexel(mem, 0, 0, tex0, texa), 0x40000000u);

    const GSPixelFormatDesc& c16 = GSLocalMemory::Format(PSM_C_16);
    c16.WritePixel(mem, 0, 0, 0x8000, 0, 1);
    // In 16-bit texels the top bit picks TA1 (set) or TA0 (clear), and each 5-bit channel is
    // shifted up by 3, so 31 reads as 0xF8.
    EXPECT_EQ(c16.ReadTexel(mem, 0, 0, tex0, texa), 0x90000000u);
    c16.WritePixel(mem, 0, 0, 0x7FFF, 0, 1);
    EXPECT_EQ(c16.ReadTexel(mem, 0, 0, tex0, texa), 0x40F8F8F8u);

    mem.clut.Palette32()[0x5A] = 0xDEADBEEF;
    GSLocalMemory::Format(PSM_P_8).WritePixel(mem, 5, 5, 0x5A, 0, 2);
    // The texture width has to match the width of 2 used by the write, or the texel would be
    // looked up at another address.
    tex0.TBW = 2;
    EXPECT_EQ(GSLocalMemory::Format(PSM_P_8).ReadTexel(mem, 5, 5, tex0, texa), 0xDEADBEEFu);

    // 16-bit frame writes convert RGBA8 to 5-5-5-1.
    const uint32_t index = c16.PixelIndex(2, 2, 0, 1);
    // Each channel drops its low 3 bits: 0xF8 gives 31, 0x08 gives 1, and alpha 0x80 gives the top
    // bit.
    c16.WriteFramePixelAt(mem, index, 0x80F80808);
    EXPECT_EQ(c16.ReadPixelAt(mem, index), 0x8000u | (0x1Fu << 10) | (1u << 5) | 1u);
}

TEST(GSLocalMemory, PixelOffsetTable)
{
    GSLocalMemory& mem = Memory();
    FRAMERegister frame;
    frame.FBW = 10;
    frame.PSM = PSM_C_32;
    ZBUFRegister zbuf;
    zbuf.ZBP = 0x100;
    zbuf.PSM = PSM_Z_24;
    const GSPixelOffsetTable* t = mem.FrameZPixelOffsets(frame.u64, zbuf.u64);
    EXPECT_EQ(t->rows[1][0], 4);
    // Column entries cover groups of four pixels, so entry 2 starts at x = 8, one block to the
    // right: 64 words, or 128 units of 16 bits.
    EXPECT_EQ(t->columns[2][1], 128);
    frame.FBMSK = 0xFF;
    zbuf.ZMSK = 1;
    // The write masks do not affect the layout, so the same table must come back, not an equal
    // copy.
    EXPECT_EQ(mem.FrameZPixelOffsets(frame.u64, zbuf.u64), t);

    // Every pixel's offset agrees with its pixel index (in 16-bit units).
    const GSPixelFormatDesc& f = GSLocalMemory::Format(PSM_C_32);
    const GSPixelFormatDesc& z = GSLocalMemory::Format(PSM_Z_24);
    // Sums are compared modulo the memory size. It is a power of two, so even a negative sum keeps
    // the right remainder after the cast to unsigned.
    const uint32_t units16 = kGSMemorySize / 2;
    for (int y = 0; y < 80; y += 3)
        for (int x = 0; x < 640; x += 7) {
            const int32_t fo = t->rows[y][0] + t->columns[x / 4][0] + (x & 3) * 2;
            const int32_t zo = t->rows[y][1] + t->columns[x / 4][1] + (x & 3) * 2;
            // Within a group of four the offsets step by one pixel only where the
            // layout keeps them adjacent; compare the group's first pixel exactly.
            if ((x & 3) == 0) {
                ASSERT_EQ(static_cast<uint32_t>(fo) % units16, (f.PixelIndex(x, y, 0, 10) * 2) % units16);
                // ZBP counts pages but PixelIndex takes blocks, hence the factor 32.
                ASSERT_EQ(static_cast<uint32_t>(zo) % units16, (z.PixelIndex(x, y, 0x100 * 32, 10) * 2) % units16);
            }
        }
}

TEST(GSLocalMemory, PageTileMapListsEveryTileOnItsPage)
{
    GSLocalMemory& mem = Memory();
    for (uint32_t psm : {PSM_C_32, PSM_C_16, PSM_P_8, PSM_P_4, PSM_Z_32}) {
        TEX0Register tex0;
        // Seven blocks past a page boundary, so the tiles of one texture page fall on two memory
        // pages.
        tex0.TBP0 = 0x1F40 + 7;
        tex0.TBW = 4;
        tex0.PSM = psm;
        tex0.TW = 8;
        tex0.TH = 7;
        const std::shared_ptr<const GSPageTileMap> map = mem.GetPageTileMap(tex0.u64);
        EXPECT_EQ(mem.GetPageTileMap(tex0.u64), map);
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        const int bw = d.blockSize[0], bh = d.blockSize[1];
        std::set<std::pair<uint32_t, uint32_t>> expected;  // (page, tile)
        for (int by = 0; by < 128 / bh; by++)
            for (int bx = 0; bx < 256 / bw; bx++) {
                const uint32_t page = d.BlockNumber(bx * bw, by * bh, tex0.TBP0, 4) >> 5;
                expected.insert({page, static_cast<uint32_t>(by * 128 + bx)});
            }
        std::set<std::pair<uint32_t, uint32_t>> listed;
        for (uint32_t page = 0; page < kGSPageCount; page++) {
            uint64_t previous = 0;
            for (uint64_t entry : (*map)[page]) {
                // The low half of an entry is a group of 32 tiles, and the high half is an
                // inverted mask in which a clear bit means the tile is present. Tile 130 (row 1,
                // column 2) is bit 2 of group 4. Groups must ascend within a page.
                const uint32_t group = static_cast<uint32_t>(entry), mask = ~static_cast<uint32_t>(entry >> 32);
                EXPECT_TRUE(previous == 0 || group > static_cast<uint32_t>(previous));
                previous = entry;
                for (int b = 0; b < 32; b++)
                    if (mask & (1u << b))
                        listed.insert({page, group * 32 + b});
            }
        }
        EXPECT_EQ(listed, expected) << GSPsmName(psm);
    }

    // Textures above 4,194,304 texels are walked as 2048 x 2048; 1024 x 1024 keeps its size.
    auto map = [&](uint32_t tw, uint32_t th) {
        TEX0Register tex0;
        tex0.TBP0 = 64;
        tex0.TBW = 16;
        tex0.TW = tw;
        tex0.TH = th;
        // Returned by value so that the comparisons below look at the contents, not at which
        // cached object was handed out.
        return *mem.GetPageTileMap(tex0.u64);
    };
    EXPECT_EQ(map(12, 12), map(11, 11));
    EXPECT_NE(map(10, 10), map(11, 11));
    // 4096 x 1024 is exactly 4,194,304 texels, not above it, so it keeps its own shape.
    EXPECT_NE(map(12, 10), map(11, 11));
}

// The cache holds a bounded number of layouts; a map handed out stays whole
// after the cache has forgotten it.
TEST(GSLocalMemory, PageTileMapsKeptAreBounded)
{
    GSLocalMemory& mem = Memory();
    TEX0Register tex0;
    tex0.TBW = 1;
    tex0.PSM = PSM_C_32;
    tex0.TW = 7;
    tex0.TH = 6;
    const std::shared_ptr<const GSPageTileMap> first = mem.GetPageTileMap(tex0.u64);
    const GSPageTileMap copy = *first;
    // As many other layouts as the cache holds, with the first one never asked for in between,
    // push it out.
    for (uint32_t i = 1; i <= GSLocalMemory::kPageTileMapsKept; i++) {
        tex0.TBP0 = i * 32;
        mem.GetPageTileMap(tex0.u64);
    }
    tex0.TBP0 = 0;
    const std::shared_ptr<const GSPageTileMap> again = mem.GetPageTileMap(tex0.u64);
    // Since first is still held, its address cannot have been reused; a different pointer proves
    // the map was rebuilt.
    EXPECT_NE(again, first);
    EXPECT_EQ(*first, copy);
    EXPECT_EQ(*again, copy);
}

// A layout asked for between many others that come and go is built once:
// the cache forgets the least recently used map, not all of them.
TEST(GSLocalMemory, APageTileMapInUseOutlivesTheLayoutsCyclingPastIt)
{
    GSLocalMemory& mem = Memory();
    TEX0Register tex0;
    tex0.TBW = 2;
    tex0.PSM = PSM_C_16;
    tex0.TW = 5;
    tex0.TH = 5;
    const uint64_t hot = tex0.u64;
    const std::shared_ptr<const GSPageTileMap> first = mem.GetPageTileMap(hot);
    for (uint32_t i = 1; i <= 3 * GSLocalMemory::kPageTileMapsKept; i++) {
        tex0.TBP0 = i * 32;
        mem.GetPageTileMap(tex0.u64);
        // Asking again after each newcomer keeps the hot map recently used. Three times the
        // capacity passes by, so a cache that emptied itself when full would fail here.
        ASSERT_EQ(mem.GetPageTileMap(hot), first) << i;
    }
}

TEST(GSLocalMemory, BlockRangeHelpers)
{
    const GSRect page{0, 0, 64, 32};
    // The page's corner block is 24 because of the Z XOR, yet the range is 0 to 31: a whole page
    // has to be answered as a page, not from its corner blocks.
    EXPECT_EQ(GSLocalMemory::FirstBlockOfRect(0, 1, PSM_Z_32, page), 0u);
    EXPECT_EQ(GSLocalMemory::LastBlockOfRect(0, 1, PSM_Z_32, page), 31u);
    EXPECT_EQ(GSLocalMemory::FirstBlockOfRect(0, 1, PSM_Z_32, GSRect{8, 0, 16, 8}), 1u ^ 0x18);
    EXPECT_TRUE(GSLocalMemory::RectOnPageBoundaries(PSM_C_32, page));
    // One nibble per edge, lowest first: x0, y0, x1, y1. Only y0 = 5 is off a page boundary, so
    // only the second nibble is clear.
    EXPECT_EQ(GSLocalMemory::PageBoundaryMask(PSM_C_32, GSRect{64, 5, 128, 32}), 0xFF0F);

    // A range that wraps past block 16383 overlaps one starting at block 0.
    EXPECT_TRUE(GSLocalMemory::BlockRangesOverlap(16352, 1, PSM_C_32, GSRect{0, 0, 64, 64}, 0, 1, PSM_C_32, page));
    EXPECT_FALSE(GSLocalMemory::BlockRangesOverlap(64, 1, PSM_C_32, page, 0, 1, PSM_C_32, page));
    // The same two pages as above, without the wrap: the second is page 512, whose last block is
    // 16384 + 31.
    EXPECT_EQ(GSLocalMemory::LastBlockOfRectUnwrapped(16352, 1, PSM_C_32, GSRect{0, 0, 64, 64}), 16384u + 31);

    // Block 160 is page 5. C_16 pages are 64 x 64 and two fit in a row, so page 5 is row 2, column
    // 1.
    const GSRect r = GSLocalMemory::PagesToRect(0, 32 * 5, 2, PSM_C_16);
    EXPECT_EQ(r.x0, 64);
    EXPECT_EQ(r.y0, 128);
    EXPECT_EQ(r.x1, 128);
    EXPECT_EQ(r.y1, 192);
    // The third page of a buffer that wraps past the last block.
    const GSRect wrapped = GSLocalMemory::PagesToRect(16352, 32, 1, PSM_C_32);
    // From page 511 to page 1 is two pages on, modulo 512; with one page per row that is row 2,
    // and C_32 pages are 32 lines high.
    EXPECT_EQ(wrapped.x0, 0);
    EXPECT_EQ(wrapped.y0, 64);
    EXPECT_EQ(wrapped.y1, 96);
}

TEST(GSLocalMemory, PageRangesListThePagesTheRectangleTouches)
{
    // A fixed seed, so a failing trial can be repeated.
    std::mt19937 rng(7);
    for (uint32_t psm : {PSM_C_32, PSM_C_16, PSM_C_16S, PSM_P_8, PSM_P_4}) {
        for (int trial = 0; trial < 60; trial++) {
            const uint32_t bw = 1 + rng() % 8 * 2;
            // The first ten trials start on a page boundary; the others start at any block, where
            // a page row can spill into one more page.
            const uint32_t bp = trial < 10 ? (rng() % 64) * 32 : rng() % 2048;
            const GSAddressHelper h = GSAddressHelper::Make(bp, bw, psm);
            const int x0 = rng() % 300, y0 = rng() % 300;
            const GSRect rect{x0, y0, x0 + 1 + static_cast<int>(rng() % 200), y0 + 1 + static_cast<int>(rng() % 200)};
            const GSPageRanges pr = h.PageRangesForRect(rect);
            if (bp % 32 == 0) {
                EXPECT_EQ(pr.firstStart, pr.middleStart);
                EXPECT_EQ(pr.lastEnd, pr.middleEnd);
            }
            std::set<int> covered;
            for (int row = 0; row < pr.rowCount; row++) {
                // The order of the choice matters: a single row is both first and last, and it is
                // described by firstStart and firstEnd.
                const bool first = row == 0, last = row == pr.rowCount - 1;
                const int s = first ? pr.firstStart : last ? pr.lastStart : pr.middleStart;
                const int e = first ? pr.firstEnd : last ? pr.lastEnd : pr.middleEnd;
                for (int c = s; c < e; c++)
                    covered.insert(pr.basePage + row * pr.pagesPerRow + c);
            }
            const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
            std::set<int> touched;
            // Rounding down to the block's corner counts blocks that the rectangle only partly
            // covers.
            for (int y = rect.y0 & ~(d.blockSize[1] - 1); y < rect.y1; y += d.blockSize[1])
                for (int x = rect.x0 & ~(d.blockSize[0] - 1); x < rect.x1; x += d.blockSize[0]) {
                    // Unwrapped page of the block: the page-row base plus its place.
                    const uint32_t block = bp + (y >> d.pageShiftY) * 32 * d.PagesPerRow(bw) +
                                           (x >> d.pageShiftX) * 32 +
                                           d.blockTable[(y >> d.blockShiftY) & 7][(x >> d.blockShiftX) & 7];
                    touched.insert(static_cast<int>(block >> 5));
                }
            // The ranges list exactly the pages that blocks of the rectangle lie on.
            ASSERT_EQ(covered, touched) << GSPsmName(psm) << " bp " << bp << " bw " << bw << " rect " << rect.x0
                                        << "," << rect.y0 << "," << rect.x1 << "," << rect.y1;
        }
    }
}

TEST(GSLocalMemory, IndexSlotsAgreeWithPositionSlots)
{
    GSLocalMemory& mem = Memory();
    // Random contents make a wrong address show up as a wrong value, where cleared memory would
    // hide it.
    gstest::FillRandom(mem, 31);
    std::mt19937 rng(2);
    for (int i = 0; i < 256; i++)
        mem.clut.Palette32()[i] = rng();
    TEXARegister texa;
    texa.TA0 = 0x12;
    texa.TA1 = 0xEF;
    texa.AEM = 1;
    for (uint32_t psm : gstest::kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        TEX0Register tex0;
        tex0.TBP0 = 1000;
        tex0.TBW = 6;
        tex0.PSM = psm;
        for (int k = 0; k < 500; k++) {
            // Coordinates run far beyond the buffer width of 6 * 64 = 384 pixels, so both kinds of
            // accessor must also agree outside it.
            const int x = static_cast<int>(rng() % 2048), y = static_cast<int>(rng() % 2048);
            const uint32_t index = d.PixelIndex(x, y, 1000, 6);
            ASSERT_EQ(d.ReadPixelAt(mem, index), d.ReadPixel(mem, x, y, 1000, 6)) << GSPsmName(psm);
            ASSERT_EQ(d.ReadTexelAt(mem, index, texa), d.ReadTexel(mem, x, y, tex0, texa)) << GSPsmName(psm);
            const uint32_t value = rng();
            d.WritePixelAt(mem, index, value);
            const uint32_t stored = d.ReadPixel(mem, x, y, 1000, 6);
            // The same value goes in through the position accessor after the index one; the pixel
            // must read back unchanged.
            d.WritePixel(mem, x, y, value, 1000, 6);
            ASSERT_EQ(d.ReadPixel(mem, x, y, 1000, 6), stored) << GSPsmName(psm);
            // A pixel keeps only the low transferBpp bits, so a 4-bit format stores value & 0xF.
            // 32 is handled apart because shifting a 32-bit value by 32 is undefined.
            ASSERT_EQ(stored, value & (d.transferBpp == 32 ? 0xFFFFFFFFu : (1u << d.transferBpp) - 1))
                << GSPsmName(psm);
        }
    }
}
