// Pixel addresses of every format against the layout written out once as a
// reference: page and block grids, column order and pixel order by bit depth.
#include "GSTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Grid cells beyond gridW and gridH stay zero and are not looked up, since a position within the
// page divided by the block size stays inside the grid.
struct ReferenceLayout {
    int pageW, pageH, blockW, blockH;
    int gridW, gridH;
    int grid[8][8];  // [block row][block column] of one page
    int bits;        // unit: 32, 16, 8 or 4
};

// The block grids as the hardware documents them.
const ReferenceLayout kRef32 = {64, 32, 8, 8, 8, 4,
                                {{0, 1, 4, 5, 16, 17, 20, 21},
                                 {2, 3, 6, 7, 18, 19, 22, 23},
                                 {8, 9, 12, 13, 24, 25, 28, 29},
                                 {10, 11, 14, 15, 26, 27, 30, 31}},
                                32};
const ReferenceLayout kRef16 = {64, 64, 16, 8, 4, 8,
                                {{0, 2, 8, 10}, {1, 3, 9, 11}, {4, 6, 12, 14}, {5, 7, 13, 15},
                                 {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}},
                                16};
// Same page and block sizes as kRef16 but another block order: pixel (0, 16) is in block 8 here
// and in block 4 there.
const ReferenceLayout kRef16S = {64, 64, 16, 8, 4, 8,
                                 {{0, 2, 16, 18}, {1, 3, 17, 19}, {8, 10, 24, 26}, {9, 11, 25, 27},
                                  {4, 6, 20, 22}, {5, 7, 21, 23}, {12, 14, 28, 30}, {13, 15, 29, 31}},
                                 16};
// The grids of kRef8 and kRef4 are left empty, which would put every pixel in block 0. Layout8 and
// Layout4 fill them in, so use those instead.
const ReferenceLayout kRef8 = {128, 64, 16, 16, 8, 4, {}, 8};
const ReferenceLayout kRef4 = {128, 128, 32, 16, 4, 8, {}, 4};

struct ReferenceFormat {
    uint32_t psm;
    const ReferenceLayout* layout;
    bool depth;
};

// An 8-bit page has the same 8 by 4 block order as a 32-bit one, so the grid is copied from
// kRef32. The static gives the layout a lasting address, which Formats stores.
const ReferenceLayout& Layout8()
{
    static ReferenceLayout l = [] {
        ReferenceLayout r = kRef8;
        std::memcpy(r.grid, kRef32.grid, sizeof r.grid);
        return r;
    }();
    return l;
}
const ReferenceLayout& Layout4()
{
    static ReferenceLayout l = [] {
        ReferenceLayout r = kRef4;
        std::memcpy(r.grid, kRef16.grid, sizeof r.grid);
        return r;
    }();
    return l;
}

std::vector<ReferenceFormat> Formats()
{
    // The 24-bit formats and the ones kept in the upper byte use the 32-bit layout, so their index
    // counts whole words.
    return {{PSM_C_32, &kRef32, false},  {PSM_C_24, &kRef32, false},  {PSM_P_8H, &kRef32, false},
            {PSM_P_4HL, &kRef32, false}, {PSM_P_4HH, &kRef32, false}, {PSM_Z_32, &kRef32, true},
            {PSM_Z_24, &kRef32, true},   {PSM_C_16, &kRef16, false},  {PSM_Z_16, &kRef16, true},
            {PSM_C_16S, &kRef16S, false}, {PSM_Z_16S, &kRef16S, true}, {PSM_P_8, &Layout8(), false},
            {PSM_P_4, &Layout4(), false}};
}

// Word order within a 32-bit column.
int W(int i, int r) { return (i & 1) + 2 * r + 4 * (i >> 1); }

// Reference pixel index of (x, y), x below 2048.
uint32_t ReferenceIndex(const ReferenceFormat& f, int x, int y, uint32_t bp, uint32_t bw)
{
    const ReferenceLayout& l = *f.layout;
    const uint32_t unitsPerBlock = 256 * 8 / l.bits;
    // bw counts 64 pixels, but 8- and 4-bit pages are 128 wide: bw 10 gives 5 pages a row. An odd
    // bw would round down, and bw 1 would give 0.
    const uint32_t pagesPerRow = bw * 64 / l.pageW;
    const uint32_t page = (y / l.pageH) * pagesPerRow + x / l.pageW;
    const int px = x % l.pageW, py = y % l.pageH;
    uint32_t block = l.grid[py / l.blockH][px / l.blockW];
    if (f.depth)
        block ^= 0x18;
    // A block has four columns, each two rows high for 32 and 16 bits and four rows high for 8 and
    // 4 bits.
    const int bx = px % l.blockW, by = py % l.blockH;
    const int columnRows = l.bits >= 16 ? 2 : 4;
    const int column = by / columnRows, cy = by % columnRows;
    int inColumn = 0;
    if (l.bits == 32)
        inColumn = W(bx, cy);
    else if (l.bits == 16)
        inColumn = 2 * W(bx & 7, cy) + (bx >> 3);
    else {
        // The two row pairs of a column have their pixel groups of four swapped relative to each
        // other, and odd columns swap the other pair. For PSM_P_8 at (0, 2), s is true, i becomes
        // 4, W gives 8, and 4 * 8 + 1 = 33.
        const bool s = (cy >= 2) != (column % 2 == 1);
        const int i = (bx & 7) ^ (s ? 4 : 0);
        inColumn = (l.bits == 8 ? 4 : 8) * W(i, cy & 1) + 2 * (bx >> 3) + (cy >> 1);
    }
    // The page start wraps at 16384 blocks: from base 16352, page 1 comes back to block 0. The
    // block is added after the wrap, which stays in range because the bases tested are multiples
    // of 32.
    const uint32_t blockNumber = (bp + page * 32) % 16384 + block;
    return blockNumber * unitsPerBlock + column * (unitsPerBlock / 4) + inColumn;
}

}  // namespace

TEST(GSSwizzle, EveryPixelOfSampledBlocksMatchesTheReference)
{
    const uint32_t bases[] = {0, 32, 96, 16352};
    // With bw 2 an 8- or 4-bit buffer is one page wide, so x from 128 on runs past its width and
    // must land in page 1, where the next page row also starts.
    const uint32_t widths[] = {2, 4, 10};
    for (const ReferenceFormat& f : Formats()) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(f.psm);
        const ReferenceLayout& l = *f.layout;
        for (uint32_t bp : bases)
            for (uint32_t bw : widths) {
                // Every pixel of the first two page rows and columns: every block of several pages.
                for (int y = 0; y < 2 * l.pageH; y++)
                    for (int x = 0; x < 2 * l.pageW; x++) {
                        const uint32_t want = ReferenceIndex(f, x, y, bp, bw);
                        const uint32_t got = d.PixelIndex(x, y, bp, bw);
                        // The pixel index is not reduced: compare modulo the memory's units.
                        const uint32_t units = 8 * kGSMemorySize / l.bits;
                        ASSERT_EQ(got % units, want % units)
                            << GSPsmName(f.psm) << " bp " << bp << " bw " << bw << " at " << x << "," << y;
                    }
            }
    }
}

TEST(GSSwizzle, DocumentedAddresses)
{
    struct Case {
        uint32_t psm;
        int x, y;
        uint32_t bw;
        uint32_t index;
    };
    // Indexes count units of the format. PSM_C_32 at (64, 0) starts page 1, 32 blocks of 64 words
    // on, at 2048. PSM_Z_32 at (0, 0) has its block 0 flipped by 0x18 to 24, and 24 * 64 = 0x600.
    const Case cases[] = {
        {PSM_C_32, 0, 1, 1, 2},     {PSM_C_32, 8, 0, 1, 64},   {PSM_C_32, 0, 8, 1, 128},
        {PSM_C_32, 64, 0, 1, 2048}, {PSM_Z_32, 0, 0, 1, 0x600}, {PSM_C_16, 8, 0, 1, 1},
        {PSM_P_8, 0, 2, 2, 33},     {PSM_P_4, 1, 0, 2, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSLocalMemory::Format(c.psm).PixelIndex(c.x, c.y, 0, c.bw), c.index) << GSPsmName(c.psm);
    // C_16S pixel (32, 0) lies in block 16, C_16's in block 8.
    EXPECT_EQ(GSLocalMemory::Format(PSM_C_16S).PixelIndex(32, 0, 0, 1) / 128, 16u);
    // A 256-byte block holds 128 units of 16 bits, so the division gives the block number.
    EXPECT_EQ(GSLocalMemory::Format(PSM_C_16).PixelIndex(32, 0, 0, 1) / 128, 8u);
}

TEST(GSSwizzle, CoordinatesWrap)
{
    for (uint32_t psm : gstest::kValidPsms) {
        const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
        for (int x : {0, 5, 100, 2047})
            EXPECT_EQ(d.PixelIndex(x + 2048, 7, 64, 8), d.PixelIndex(x, 7, 64, 8)) << GSPsmName(psm);
    }
    const GSPixelFormatDesc& c32 = GSLocalMemory::Format(PSM_C_32);
    // 16384 rows are 512 pages down, and at 10 pages a row that is 5120 pages, ten times the whole
    // memory. The index may therefore be larger, and only its remainder has to agree.
    EXPECT_EQ(c32.PixelIndex(3, 5 + 16384, 0, 10) % (kGSMemorySize / 4), c32.PixelIndex(3, 5, 0, 10));
    // Guest coordinates beyond the column tables stay inside them.
    EXPECT_EQ(c32.PixelIndex(4096 + 9, 0, 0, 1), c32.PixelIndex(9, 0, 0, 1));
}
