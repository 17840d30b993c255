// The scanline selector's views, text form and derived keys, and the binding
// layout of the records generated code addresses.
#include "Renderers/SW/GSDrawScanline.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

namespace {

// Generated code reaches these fields at fixed displacements.
static_assert(sizeof(GSScanlineLocalData::Skip) == 128);
// The size, 864, is 27 x 32, so the record can end without padding beyond what the 32-byte
// alignment asks for.
static_assert(alignof(GSScanlineLocalData) == 32);
static_assert(offsetof(GSScanlineLocalData, skip) == 0);
// Four Skip records of 128 bytes fill 0 to 511, one for each position a span can start at within a
// group of four pixels; adding a field to Skip moves everything behind them.
static_assert(offsetof(GSScanlineLocalData, step4) == 512);
static_assert(offsetof(GSScanlineLocalData, flat) == 576);
static_assert(offsetof(GSScanlineLocalData, work) == 640);
static_assert(offsetof(GSScanlineLocalData, params) == 848);
static_assert(sizeof(GSScanlineLocalData) == 864);
static_assert(offsetof(GSScanlineLocalData::Skip, rb) == 64);
static_assert(offsetof(GSScanlineLocalData::Skip, fog) == 96);
static_assert(offsetof(GSScanlineDrawParams, key) == 0);
static_assert(offsetof(GSScanlineDrawParams, vm) == 8);
static_assert(offsetof(GSScanlineDrawParams, tex) == 16);
static_assert(offsetof(GSScanlineDrawParams, clut) == 72);
static_assert(offsetof(GSScanlineDrawParams, dimx) == 80);
static_assert(offsetof(GSScanlineDrawParams, fbOffset) == 88);
// The helper's size enters as sizeof, so these two offsets follow a change of GSAddressHelper,
// while the literal 88 before them does not.
static_assert(offsetof(GSScanlineDrawParams, zbOffset) == 88 + sizeof(GSAddressHelper));
static_assert(offsetof(GSScanlineDrawParams, pixelOffsets) == 88 + 2 * sizeof(GSAddressHelper));
// A multiple of 16 here carries over to afix, which must follow exactly one 16-byte vector later.
static_assert(offsetof(GSScanlineDrawParams, aref) % 16 == 0);
static_assert(offsetof(GSScanlineDrawParams, afix) == offsetof(GSScanlineDrawParams, aref) + 16);
static_assert(offsetof(GSScanlineDrawParams, texMinMax) == offsetof(GSScanlineDrawParams, texMax) + 16);
static_assert(offsetof(GSScanlineDrawParams, texMask) == offsetof(GSScanlineDrawParams, texMinMax) + 16);
static_assert(offsetof(GSScanlineDrawParams, lodFrac) == offsetof(GSScanlineDrawParams, texMask) + 10 * 16);
static_assert(sizeof(GSVertexSW) == 64 && offsetof(GSVertexSW, t) == 32 && offsetof(GSVertexSW, c) == 48);

TEST(GSScanlineKeyTest, InitialKeyText)
{
    // In the low word, 0xF is fpsm 3 and zpsm 3, bit 6 is atst 1, bit 14 is tfx 4, and the eight
    // ones from bit 22 are the four blend selectors printed as 3333.
    const GSScanlineKey k = GSScanlineKey::Initial(0);
    EXPECT_EQ(k.word0, 0x3FC0404Fu);
    EXPECT_EQ(SelectorToString(k),
              "fpsm:3 zpsm:3 ztst:0 ztest:0 atst:1 afail:0 iip:0 rfb:0 fb:0 zb:0 zw:0 tfx:4 tcc:0 fst:0 ltf:0 "
              "tlu:0 wms:0 wmt:0 mmin:0 lcm:0 tw:0 fba:0 cclamp:0 date:0 datm:0 prim:0 abe:0 3333 fge:0 dthe:0 "
              "notest:0 pabe:0 aa1:0 fwrite:0 ftest:0 zoverflow:0 zequal:0 zclamp:0 edge:0");
    EXPECT_EQ(GSScanlineKey::Initial(3).prim, 3u);
}

TEST(GSScanlineKeyTest, FrameAndDepthViews)
{
    // fb() and zb() are computed from separate flags: fwrite with ftest gives 3, zwrite alone
    // gives 1. The text prints both the combined view and zw, so the flags and the string have to
    // agree.
    GSScanlineKey k = GSScanlineKey::Initial(2);
    k.fwrite = k.ftest = 1;
    EXPECT_EQ(k.fb(), 3u);
    EXPECT_NE(SelectorToString(k).find(" fb:3 zb:0 zw:0 "), std::string::npos);
    k = GSScanlineKey::Initial(2);
    k.zwrite = 1;
    EXPECT_EQ(k.zb(), 1u);
    EXPECT_NE(SelectorToString(k).find(" fb:0 zb:1 zw:1 "), std::string::npos);
    k.colclamp = 1;
    EXPECT_NE(SelectorToString(k).find(" cclamp:1 "), std::string::npos);
}

// The XOR shows exactly which bits EdgeKey changes. Bit 49 is edge; bit 35 is zwrite, which is
// cleared, and so appears only when the source key had it set.
TEST(GSScanlineKeyTest, EdgeKey)
{
    GSScanlineKey k = GSScanlineKey::Initial(1);
    k.aa1 = k.fwrite = 1;
    EXPECT_EQ(k.EdgeKey().key ^ k.key, 1ull << 49);
    k.zwrite = 1;
    const GSScanlineKey edge = k.EdgeKey();
    EXPECT_EQ(edge.zwrite, 0u);
    EXPECT_EQ(edge.edge, 1u);
    EXPECT_EQ(edge.key ^ k.key, (1ull << 49) | (1ull << 35));
}

TEST(GSScanlineKeyTest, SetupKeyKeepsOnlyTheSetupFields)
{
    GSScanlineKey base = GSScanlineKey::Initial(2);
    base.iip = base.fst = base.fge = base.tcc = 1;
    base.tfx = 0;
    base.fwrite = base.ztest = base.zwrite = base.zoverflow = base.notest = base.zequal = 1;
    const uint64_t setup = base.SetupKey().key;
    // The shift binds tighter than the OR, so the second constant masks the upper word. Bit 35,
    // zwrite, is inside the mask and bit 49, edge, is outside it.
    EXPECT_EQ(setup, base.key & (0x0009F800ull | 0x0301803Bull << 32));

    const std::function<void(GSScanlineKey&)> changes[] = {
        [](GSScanlineKey& k) { k.atst = 5; }, [](GSScanlineKey& k) { k.afail = 3; },
        [](GSScanlineKey& k) { k.ztst = 2; }, [](GSScanlineKey& k) { k.aba = 1, k.abd = 2, k.abe = 1; },
        [](GSScanlineKey& k) { k.ltf = 1; },  [](GSScanlineKey& k) { k.tlu = 1; },
        [](GSScanlineKey& k) { k.wms = 3; },  [](GSScanlineKey& k) { k.wmt = 2; },
        [](GSScanlineKey& k) { k.mmin = 2; }, [](GSScanlineKey& k) { k.lcm = 1; },
        [](GSScanlineKey& k) { k.tw = 7; },
    };
    // The first check proves that the change really altered the key; without it, assigning a value
    // the base already holds would pass the second check for nothing.
    for (const auto& change : changes) {
        GSScanlineKey k = base;
        change(k);
        EXPECT_NE(k.key, base.key);
        EXPECT_EQ(k.SetupKey().key, setup);
    }
    // The opposite case: iip belongs to the set-up fields, so clearing it must give another set-up
    // key.
    GSScanlineKey other = base;
    other.iip = 0;
    EXPECT_NE(other.SetupKey().key, setup);
}

} // namespace
