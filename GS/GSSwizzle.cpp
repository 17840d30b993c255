#include "GSSwizzle.h"

#include <array>

namespace {

struct LayoutGeometry {
    int pageW, pageH, blockW, blockH;
    int columnRows;  // 2 for the 32- and 16-bit layouts, 4 for the 8- and 4-bit ones
    uint8_t grid[8][8];
};

// Block grids within a page, repeated to 8 x 8.
constexpr LayoutGeometry kGeometry[] = {
    // 32-bit: 8 blocks wide, 4 high.
    {64, 32, 8, 8, 2,
     {{0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23}, {8, 9, 12, 13, 24, 25, 28, 29},
      {10, 11, 14, 15, 26, 27, 30, 31}, {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
      {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}}},
    // 16-bit: 4 wide, 8 high.
    {64, 64, 16, 8, 2,
     {{0, 2, 8, 10, 0, 2, 8, 10}, {1, 3, 9, 11, 1, 3, 9, 11}, {4, 6, 12, 14, 4, 6, 12, 14},
      {5, 7, 13, 15, 5, 7, 13, 15}, {16, 18, 24, 26, 16, 18, 24, 26}, {17, 19, 25, 27, 17, 19, 25, 27},
      {20, 22, 28, 30, 20, 22, 28, 30}, {21, 23, 29, 31, 21, 23, 29, 31}}},
    // 16S: 4 wide, 8 high.
    {64, 64, 16, 8, 2,
     {{0, 2, 16, 18, 0, 2, 16, 18}, {1, 3, 17, 19, 1, 3, 17, 19}, {8, 10, 24, 26, 8, 10, 24, 26},
      {9, 11, 25, 27, 9, 11, 25, 27}, {4, 6, 20, 22, 4, 6, 20, 22}, {5, 7, 21, 23, 5, 7, 21, 23},
      {12, 14, 28, 30, 12, 14, 28, 30}, {13, 15, 29, 31, 13, 15, 29, 31}}},
    // 8-bit: the 32-bit grid.
    {128, 64, 16, 16, 4,
     {{0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23}, {8, 9, 12, 13, 24, 25, 28, 29},
      {10, 11, 14, 15, 26, 27, 30, 31}, {0, 1, 4, 5, 16, 17, 20, 21}, {2, 3, 6, 7, 18, 19, 22, 23},
      {8, 9, 12, 13, 24, 25, 28, 29}, {10, 11, 14, 15, 26, 27, 30, 31}}},
    // 4-bit: the 16-bit grid.
    {128, 128, 32, 16, 4,
     {{0, 2, 8, 10, 0, 2, 8, 10}, {1, 3, 9, 11, 1, 3, 9, 11}, {4, 6, 12, 14, 4, 6, 12, 14},
      {5, 7, 13, 15, 5, 7, 13, 15}, {16, 18, 24, 26, 16, 18, 24, 26}, {17, 19, 25, 27, 17, 19, 25, 27},
      {20, 22, 28, 30, 20, 22, 28, 30}, {21, 23, 29, 31, 21, 23, 29, 31}}},
};

constexpr int kLayoutCount = 5;

// Word order of a 32-bit column: row 0 holds words 0, 1, 4, 5, 8, 9, 12, 13.
constexpr int ColumnWord(int i, int r) { return (i & 1) + 2 * r + 4 * (i >> 1); }

// Index of pixel (x, y) within its block, in the layout's unit.
constexpr int IndexInBlock(int layout, int x, int y)
{
    const LayoutGeometry& g = kGeometry[layout];
    const int column = y / g.columnRows, cy = y % g.columnRows;
    const int unitsPerColumn = g.blockW * g.blockH / 4;
    int inColumn = 0;
    switch (layout) {
    case 0: inColumn = ColumnWord(x, cy); break;
    case 1:
    case 2: inColumn = 2 * ColumnWord(x & 7, cy) + (x >> 3); break;
    case 3:
    case 4: {
        const int s = ((cy >= 2) != ((column & 1) != 0)) ? 1 : 0;
        const int i = (x & 7) ^ (4 * s);
        inColumn = (layout == 3 ? 4 : 8) * ColumnWord(i, cy & 1) + 2 * (x >> 3) + (cy >> 1);
        break;
    }
    }
    return column * unitsPerColumn + inColumn;
}

constexpr int IndexInPage(int layout, int x, int y)
{
    const LayoutGeometry& g = kGeometry[layout];
    const int block = g.grid[(y / g.blockH) & 7][(x / g.blockW) & 7];
    return block * g.blockW * g.blockH + IndexInBlock(layout, x % g.blockW, y % g.blockH);
}

struct LayoutTables {
    std::array<int32_t, 128> rows{};
    std::array<int32_t, kGSColumnTableSize> columnsA{};
    std::array<int32_t, kGSColumnTableSize> columnsB{};  // 8- and 4-bit layouts, rows 2-5 of 8
};

constexpr LayoutTables BuildTables(int layout)
{
    const LayoutGeometry& g = kGeometry[layout];
    LayoutTables t;
    for (int y = 0; y < g.pageH; y++)
        t.rows[y] = IndexInPage(layout, 0, y);
    const int pageUnits = g.pageW * g.pageH;
    for (int which = 0; which < 2; which++) {
        const int y = which == 0 ? 0 : 2;
        auto& table = which == 0 ? t.columnsA : t.columnsB;
        for (int x = 0; x < 2048; x++) {
            const int32_t v =
                (x / g.pageW) * pageUnits + IndexInPage(layout, x % g.pageW, y) - IndexInPage(layout, 0, y);
            table[x] = v;
            table[x + 2048] = v;
        }
    }
    return t;
}

constexpr LayoutTables kTables[kLayoutCount] = {BuildTables(0), BuildTables(1), BuildTables(2), BuildTables(3),
                                                BuildTables(4)};

constexpr const int32_t* kColumnSets[kLayoutCount][8] = {
    {kTables[0].columnsA.data(), kTables[0].columnsA.data(), kTables[0].columnsA.data(), kTables[0].columnsA.data(),
     kTables[0].columnsA.data(), kTables[0].columnsA.data(), kTables[0].columnsA.data(), kTables[0].columnsA.data()},
    {kTables[1].columnsA.data(), kTables[1].columnsA.data(), kTables[1].columnsA.data(), kTables[1].columnsA.data(),
     kTables[1].columnsA.data(), kTables[1].columnsA.data(), kTables[1].columnsA.data(), kTables[1].columnsA.data()},
    {kTables[2].columnsA.data(), kTables[2].columnsA.data(), kTables[2].columnsA.data(), kTables[2].columnsA.data(),
     kTables[2].columnsA.data(), kTables[2].columnsA.data(), kTables[2].columnsA.data(), kTables[2].columnsA.data()},
    {kTables[3].columnsA.data(), kTables[3].columnsA.data(), kTables[3].columnsB.data(), kTables[3].columnsB.data(),
     kTables[3].columnsB.data(), kTables[3].columnsB.data(), kTables[3].columnsA.data(), kTables[3].columnsA.data()},
    {kTables[4].columnsA.data(), kTables[4].columnsA.data(), kTables[4].columnsB.data(), kTables[4].columnsB.data(),
     kTables[4].columnsB.data(), kTables[4].columnsB.data(), kTables[4].columnsA.data(), kTables[4].columnsA.data()},
};

constexpr uint8_t Log2(int v) { return v <= 1 ? 0 : 1 + Log2(v / 2); }

constexpr GSSwizzleLayout MakeLayout(int layout, uint32_t blockXor)
{
    const LayoutGeometry& g = kGeometry[layout];
    GSSwizzleLayout l{};
    l.blockTable = g.grid;
    l.rowOffsets = kTables[layout].rows.data();
    l.columnOffsetTables = kColumnSets[layout];
    l.pageMask[0] = g.pageW - 1;
    l.pageMask[1] = g.pageH - 1;
    l.blockMask[0] = g.blockW - 1;
    l.blockMask[1] = g.blockH - 1;
    l.columnSelectMask = layout >= 3 ? 7 : 0;
    l.pageShiftX = Log2(g.pageW);
    l.pageShiftY = Log2(g.pageH);
    l.blockShiftX = Log2(g.blockW);
    l.blockShiftY = Log2(g.blockH);
    l.blockXor = blockXor;
    l.pixelXor = blockXor * g.blockW * g.blockH;
    return l;
}

constexpr GSSwizzleLayout kLayouts[] = {
    MakeLayout(0, 0), MakeLayout(1, 0),    MakeLayout(2, 0),    MakeLayout(3, 0),
    MakeLayout(4, 0), MakeLayout(0, 0x18), MakeLayout(1, 0x18), MakeLayout(2, 0x18),
};

static_assert(kLayouts[5].pixelXor == 0x600 && kLayouts[6].pixelXor == 0xC00);
static_assert(kTables[3].columnsB[0] == 0 && kTables[0].columnsA[64] == 2048);

}  // namespace

const GSSwizzleLayout& GSLayout32() { return kLayouts[0]; }
const GSSwizzleLayout& GSLayout16() { return kLayouts[1]; }
const GSSwizzleLayout& GSLayout16S() { return kLayouts[2]; }
const GSSwizzleLayout& GSLayout8() { return kLayouts[3]; }
const GSSwizzleLayout& GSLayout4() { return kLayouts[4]; }
const GSSwizzleLayout& GSLayoutZ32() { return kLayouts[5]; }
const GSSwizzleLayout& GSLayoutZ16() { return kLayouts[6]; }
const GSSwizzleLayout& GSLayoutZ16S() { return kLayouts[7]; }
