// How each bit depth arranges GS memory: page and block sizes in pixels, the
// order of the blocks within a page and of the pixels within a block. The
// renderers' address tables and the runtime's CPU back end are built from it.
#pragma once

#include "GSMemoryGeometry.h"

#include <cstdint>

enum class GSLayoutKind : uint8_t { Bits32, Bits16, Bits16S, Bits8, Bits4 };
inline constexpr int kGSLayoutCount = 5;

// Block in page by block row and column, repeated to 8 x 8: the 32-bit grid
// (8 blocks wide, 4 high) serves the 8-bit layout too, the 16-bit grid (4
// wide, 8 high) the 4-bit one.
inline constexpr uint8_t kGSBlockGrid32[8][8] = {{0, 1, 4, 5, 16, 17, 20, 21},   {2, 3, 6, 7, 18, 19, 22, 23},
                                                 {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31},
                                                 {0, 1, 4, 5, 16, 17, 20, 21},   {2, 3, 6, 7, 18, 19, 22, 23},
                                                 {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}};
inline constexpr uint8_t kGSBlockGrid16[8][8] = {{0, 2, 8, 10, 0, 2, 8, 10},       {1, 3, 9, 11, 1, 3, 9, 11},
                                                 {4, 6, 12, 14, 4, 6, 12, 14},     {5, 7, 13, 15, 5, 7, 13, 15},
                                                 {16, 18, 24, 26, 16, 18, 24, 26}, {17, 19, 25, 27, 17, 19, 25, 27},
                                                 {20, 22, 28, 30, 20, 22, 28, 30}, {21, 23, 29, 31, 21, 23, 29, 31}};
inline constexpr uint8_t kGSBlockGrid16S[8][8] = {{0, 2, 16, 18, 0, 2, 16, 18},     {1, 3, 17, 19, 1, 3, 17, 19},
                                                  {8, 10, 24, 26, 8, 10, 24, 26},   {9, 11, 25, 27, 9, 11, 25, 27},
                                                  {4, 6, 20, 22, 4, 6, 20, 22},     {5, 7, 21, 23, 5, 7, 21, 23},
                                                  {12, 14, 28, 30, 12, 14, 28, 30}, {13, 15, 29, 31, 13, 15, 29, 31}};

struct GSLayoutGeometry {
    int pageW, pageH, blockW, blockH;
    int columnRows;  // 2 for the 32- and 16-bit layouts, 4 for the 8- and 4-bit ones
    const uint8_t (*grid)[8];
};

inline constexpr GSLayoutGeometry kGSLayoutGeometry[kGSLayoutCount] = {
    {64, 32, 8, 8, 2, kGSBlockGrid32},    {64, 64, 16, 8, 2, kGSBlockGrid16},    {64, 64, 16, 8, 2, kGSBlockGrid16S},
    {128, 64, 16, 16, 4, kGSBlockGrid32}, {128, 128, 32, 16, 4, kGSBlockGrid16},
};

// The depth formats use the colour grids with the block number XORed by this.
inline constexpr uint32_t kGSDepthBlockXor = 0x18;

constexpr const GSLayoutGeometry& GSGeometryOf(GSLayoutKind kind)
{
    return kGSLayoutGeometry[static_cast<int>(kind)];
}

namespace gs_block_layout {
// Word order of a 32-bit column: row 0 holds words 0, 1, 4, 5, 8, 9, 12, 13.
constexpr int ColumnWord(int i, int r)
{
    return (i & 1) + 2 * r + 4 * (i >> 1);
}
}  // namespace gs_block_layout

// Index of pixel (x, y) within its block, in the layout's unit (word,
// halfword, byte or nibble).
constexpr int GSIndexInBlock(GSLayoutKind kind, int x, int y)
{
    using gs_block_layout::ColumnWord;
    const GSLayoutGeometry& g = GSGeometryOf(kind);
    const int column = y / g.columnRows, cy = y % g.columnRows;
    const int unitsPerColumn = g.blockW * g.blockH / 4;
    int inColumn = 0;
    switch (kind) {
    case GSLayoutKind::Bits32: inColumn = ColumnWord(x, cy); break;
    case GSLayoutKind::Bits16:
    case GSLayoutKind::Bits16S: inColumn = 2 * ColumnWord(x & 7, cy) + (x >> 3); break;
    case GSLayoutKind::Bits8:
    case GSLayoutKind::Bits4: {
        // Every other column pair has its 4-pixel halves swapped.
        const int s = ((cy >= 2) != ((column & 1) != 0)) ? 1 : 0;
        const int i = (x & 7) ^ (4 * s);
        inColumn = (kind == GSLayoutKind::Bits8 ? 4 : 8) * ColumnWord(i, cy & 1) + 2 * (x >> 3) + (cy >> 1);
        break;
    }
    }
    return column * unitsPerColumn + inColumn;
}

// Index of pixel (x, y) within its page, in the layout's unit.
constexpr int GSIndexInPage(GSLayoutKind kind, int x, int y)
{
    const GSLayoutGeometry& g = GSGeometryOf(kind);
    const int block = g.grid[(y / g.blockH) & 7][(x / g.blockW) & 7];
    return block * g.blockW * g.blockH + GSIndexInBlock(kind, x % g.blockW, y % g.blockH);
}
