/*
 * Builds, at compile time, the lookup tables behind the swizzle layouts and hands them out through
 * references to constant descriptors. BuildTables works out one row table and two column tables
 * per layout, kColumnSets arranges the column tables by y & 7, and MakeLayout joins pointers to
 * them with masks and shifts from the geometry. PixelIndex then needs one row lookup plus one
 * column lookup. The pointers stay valid because the tables have static storage.
 */
#include "GSSwizzle.h"

#include <array>

namespace {

struct LayoutTables {
    std::array<int32_t, 128> rows{};
    std::array<int32_t, kGSColumnTableSize> columnsA{};
    std::array<int32_t, kGSColumnTableSize> columnsB{};  // 8- and 4-bit layouts, rows 2-5 of 8
};

constexpr LayoutTables BuildTables(int layout)
{
    const GSLayoutKind kind = static_cast<GSLayoutKind>(layout);
    const GSLayoutGeometry& g = GSGeometryOf(kind);
    LayoutTables t;
    for (int y = 0; y < g.pageH; y++)
        t.rows[y] = GSIndexInPage(kind, 0, y);
    const int pageUnits = g.pageW * g.pageH;
    for (int which = 0; which < 2; which++) {
        const int y = which == 0 ? 0 : 2;
        auto& table = which == 0 ? t.columnsA : t.columnsB;
        for (int x = 0; x < kGSCoordinateEdge; x++) {
            // Stores only the distance from x = 0 on the same row, so that it can be added to a
            // row offset. Each whole page passed adds pageUnits: in layout 0, whose pages hold
            // 2048 units, x = 64 gives 1 * 2048 + 0.
            const int32_t v =
                (x / g.pageW) * pageUnits + GSIndexInPage(kind, x % g.pageW, y) - GSIndexInPage(kind, 0, y);
            table[x] = v;
            // The second half repeats the first, so an x masked to the table size still wraps at
            // the coordinate edge.
            table[x + kGSCoordinateEdge] = v;
        }
    }
    return t;
}

constexpr LayoutTables kTables[kGSLayoutCount] = {BuildTables(0), BuildTables(1), BuildTables(2), BuildTables(3),
                                                  BuildTables(4)};

constexpr const int32_t* kColumnSets[kGSLayoutCount][8] = {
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
    const GSLayoutGeometry& g = kGSLayoutGeometry[layout];
    GSSwizzleLayout l{};
    l.blockTable = g.grid;
    l.rowOffsets = kTables[layout].rows.data();
    l.columnOffsetTables = kColumnSets[layout];
    l.pageMask[0] = g.pageW - 1;
    l.pageMask[1] = g.pageH - 1;
    l.blockMask[0] = g.blockW - 1;
    l.blockMask[1] = g.blockH - 1;
    // Only layouts 3 and 4 alternate between two column tables; with mask 0 the others read entry
    // 0 of their set.
    l.columnSelectMask = layout >= 3 ? 7 : 0;
    l.pageShiftX = Log2(g.pageW);
    l.pageShiftY = Log2(g.pageH);
    l.blockShiftX = Log2(g.blockW);
    l.blockShiftY = Log2(g.blockH);
    l.blockXor = blockXor;
    // A block's units are a power of two, so this moves the block XOR above the in-block bits: 64
    // units turn 0x18 into 0x600, 128 into 0xC00.
    l.pixelXor = blockXor * g.blockW * g.blockH;
    return l;
}

// The accessors below index this array by position, so the order must stay: five plain layouts,
// then three with the depth XOR.
constexpr GSSwizzleLayout kLayouts[] = {
    MakeLayout(0, 0), MakeLayout(1, 0), MakeLayout(2, 0), MakeLayout(3, 0), MakeLayout(4, 0),
    MakeLayout(0, kGSDepthBlockXor), MakeLayout(1, kGSDepthBlockXor), MakeLayout(2, kGSDepthBlockXor),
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
