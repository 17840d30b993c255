// The swizzle layouts of GS memory: how pages, blocks, columns and pixels are
// arranged for each bit depth, and the precomputed row and column offset tables
// that turn a pixel position into a pixel index.
#pragma once

#include "GSBlockLayout.h"

#include <cstdint>

inline constexpr uint32_t kGSColumnTableSize = 4096;
inline constexpr uint32_t kGSColumnTableMask = kGSColumnTableSize - 1;

// The head of a pixel-format descriptor: everything an address computation needs.
struct GSSwizzleLayout {
    const uint8_t (*blockTable)[8];          // [block row & 7][block column & 7] -> block in page
    const int32_t* rowOffsets;               // index of pixel (0, y) in its page, by y & page-height mask
    const int32_t* const* columnOffsetTables;  // 8 tables, chosen by y & columnSelectMask
    uint32_t pageMask[2];   // page width - 1, page height - 1
    uint32_t blockMask[2];  // block width - 1, block height - 1
    uint32_t columnSelectMask;
    uint8_t pageShiftX, pageShiftY, blockShiftX, blockShiftY;
    uint32_t blockXor;
    uint32_t pixelXor;

    // Pixel units per block: 64 words, 128 halfwords, 256 bytes or 512 nibbles.
    uint32_t UnitShift() const { return blockShiftX + blockShiftY; }
    uint32_t PagesPerRow(uint32_t bw) const { return bw >> (pageShiftX - 6); }

    // The pixel index of (x, y) in the buffer (bp, bw), Z XOR included. It is
    // not reduced: it may run up to 256 KiB past the end of GS memory, which
    // the wrapped mapping catches. x wraps at the column tables' size, as the
    // GS wraps coordinates at 2048.
    uint32_t PixelIndex(int x, int y, uint32_t bp, uint32_t bw) const
    {
        return (RowIndexBase(y, bp, bw) + RowColumns(y)[static_cast<uint32_t>(x) & kGSColumnTableMask]) ^ pixelXor;
    }
    // Index of pixel (0, y) before the Z XOR, and the column table of row y.
    uint32_t RowIndexBase(int y, uint32_t bp, uint32_t bw) const
    {
        const uint32_t uy = static_cast<uint32_t>(y);
        const uint32_t blockBase = (bp + (uy >> pageShiftY) * kGSBlocksPerPage * PagesPerRow(bw)) & kGSBlockMask;
        return (blockBase << UnitShift()) + static_cast<uint32_t>(rowOffsets[uy & pageMask[1]]);
    }
    const int32_t* RowColumns(int y) const { return columnOffsetTables[static_cast<uint32_t>(y) & columnSelectMask]; }
    // Block number of (x, y), as the block-range helpers count it.
    uint32_t BlockNumber(int x, int y, uint32_t bp, uint32_t bw) const
    {
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        const uint32_t block = bp + (((ux >> pageShiftX) * kGSBlocksPerPage) & kGSBlockMask) +
                               ((uy >> pageShiftY) & (kGSPageCount - 1)) * kGSBlocksPerPage * PagesPerRow(bw) +
                               blockTable[(uy >> blockShiftY) & 7][(ux >> blockShiftX) & 7];
        return (block ^ blockXor) & kGSBlockMask;
    }
};

// The layouts; the Z variants carry the block and pixel XOR of the depth formats.
const GSSwizzleLayout& GSLayout32();
const GSSwizzleLayout& GSLayout16();
const GSSwizzleLayout& GSLayout16S();
const GSSwizzleLayout& GSLayout8();
const GSSwizzleLayout& GSLayout4();
const GSSwizzleLayout& GSLayoutZ32();
const GSSwizzleLayout& GSLayoutZ16();
const GSSwizzleLayout& GSLayoutZ16S();
