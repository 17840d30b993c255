// The reference pixel pipeline on GS memory: span masks, depth, texture
// sampling, colour functions, tests, blending and output, and the set-up
// routine's fields, as tables of cases on one rig.
#include "GSScanlineTestSupport.h"

#include <gtest/gtest.h>

namespace {

using gstest::ScanlineRig;
using gstest::Vertex;

// Marks pixels that must stay untouched; a test using it has to draw a colour that differs from
// it.
constexpr uint32_t kSentinel = 0x5A5A5A5A;

// Initial leaves tfx at 4, no texture, and both formats at 3, so a key from here writes an
// untextured 32-bit frame and nothing else. Tests that need depth, texture or blending set those
// fields themselves.
GSScanlineKey FlatKey(uint32_t prim = 2)
{
    GSScanlineKey k = GSScanlineKey::Initial(prim);
    k.fpsm = 0;
    k.fwrite = 1;
    return k;
}

// Channels are in units of 1/128: 1280 comes out as 10 in the frame, and 255 * 128 is a full
// channel.
GSVertexSW Colour(float r, float g, float b, float a)
{
    GSVertexSW v = Vertex();
    v.c.f[0] = r;
    v.c.f[1] = g;
    v.c.f[2] = b;
    v.c.f[3] = a;
    return v;
}

// ---- Span masks ----

struct SpanCase {
    int pixels, left;
    bool notest;
    int first, last;  // drawn pixels, inclusive
};

// Pixels are drawn in groups of four aligned to x, so a span needs a mask at its left end, its
// right end, or both in one group. 5 pixels from x 1 use lanes 1 to 3 of the first group and lanes
// 0 and 1 of the second.
TEST(GSScanlinePipelineTest, SpanMasks)
{
    const SpanCase cases[] = {
        {1, 6, false, 6, 6},      // LeftMask[2] | RightMask[-1]
        {2, 7, false, 7, 8},      // lane 3, then lane 0 of the next group
        {8, 8, true, 8, 15},      // two whole groups
        {5, 1, false, 1, 5},
        {11, 13, false, 13, 23},
    };
    for (const SpanCase& c : cases) {
        GSScanlineKey key = FlatKey();
        // With notest the set-up fills only skip record 0, as SetupFields checks, so such a span
        // has to start on a multiple of four.
        key.notest = c.notest;
        ScanlineRig rig(key);
        for (int x = 0; x < 32; x++)
            rig.SetFrame(x, 3, kSentinel);
        // The first argument holds the gradients per pixel, the second the primitive's last
        // vertex, which supplies the flat colour when iip is 0.
        rig.Setup(Vertex(), Colour(1280, 2560, 3840, 5120));
        rig.Span(c.pixels, c.left, 3, Vertex());
        // 5120, 3840, 2560 and 1280 divided by 128 are 40, 30, 20 and 10, packed from alpha down
        // to red as 0x281E140A.
        for (int x = 0; x < 32; x++) {
            const bool drawn = x >= c.first && x <= c.last;
            EXPECT_EQ(rig.Frame(x, 3), drawn ? 0x281E140Au : kSentinel) << c.pixels << " at " << c.left << " x " << x;
        }
        // The row above was never filled, so it still reads 0 unless the span strayed into it.
        EXPECT_EQ(rig.Frame(c.first, 2), 0u);
    }
}

// ---- Depth ----

struct DepthCase {
    // zpsm indexes kDepthPsm. ztst 1 passes without comparing, 2 passes when the new depth is
    // greater or equal, 3 only when it is greater.
    uint32_t zpsm, ztst;
    // zoverflow selects the conversion that covers the whole unsigned 32-bit range; zclamp holds
    // the depth to the largest value of a 24-bit or 16-bit format.
    bool zoverflow, zclamp;
    // A double, because a float's 24-bit mantissa could not tell 2147483649 from 2147483650.
    double z;
    uint32_t stored;
    bool passes;
    uint32_t written;  // the depth word after the draw
};

TEST(GSScanlinePipelineTest, DepthTestAndWrite)
{
    constexpr uint32_t kDepthPsm[3] = {PSM_Z_32, PSM_Z_24, PSM_Z_16};
    // Depths are truncated before the compare: 100.9 becomes 100 and fails "greater than 100",
    // 101.9 becomes 101 and passes. Clamping turns 33554432 into 0xFFFFFF and 70000 into 0xFFFF.
    // Without zoverflow, 3000000000 is out of range for the signed conversion and comes out as
    // 0x80000000.
    const DepthCase cases[] = {
        // 32-bit compares unsigned: a signed compare would pass.
        {0, 2, false, false, 100.0, 0x80000001, false, 0x80000001},
        {0, 2, true, false, 2147483650.0, 0x80000001, true, 0x80000002},
        {0, 3, true, false, 2147483649.0, 0x80000001, false, 0x80000001},
        {0, 3, false, false, 100.9, 100, false, 100},
        {0, 3, false, false, 101.9, 100, true, 101},
        {0, 1, false, false, 5.0, 100, true, 5},
        // 24-bit: the stored top byte neither counts nor changes.
        {1, 2, false, false, 16.0, 0xFF000010, true, 0xFF000010},
        {1, 3, false, false, 17.0, 0xAB000010, true, 0xAB000011},
        {1, 3, false, true, 33554432.0, 0xAB000010, true, 0xABFFFFFF},
        // 16-bit: only the low half is the pixel.
        {2, 3, false, false, 16.0, 0xFFFF0010, false, 0xFFFF0010},
        {2, 3, false, false, 17.0, 0x00000010, true, 0x00000011},
        {2, 3, false, false, 17.0, 0xFFFF0010, true, 0xFFFF0011},
        {2, 3, false, true, 70000.0, 0xABCD0010, true, 0xABCDFFFF},
        // Unsigned conversion past 2^31.
        {0, 1, true, false, 4294967295.7, 0, true, 0xFFFFFFFF},
        {0, 1, true, false, 3000000000.0, 0, true, 3000000000u},
        {0, 1, false, false, 3000000000.0, 0, true, 0x80000000},
    };
    for (const DepthCase& c : cases) {
        GSScanlineKey key = FlatKey();
        key.zpsm = c.zpsm;
        key.ztst = c.ztst;
        // ztst 1 needs no stored depth, so only the two comparing modes turn the test on.
        key.ztest = c.ztst >= 2;
        key.zwrite = 1;
        key.zoverflow = c.zoverflow;
        key.zclamp = c.zclamp;
        ScanlineRig rig(key, PSM_C_32, kDepthPsm[c.zpsm]);
        // The whole memory word is set and later read back, not just the pixel, so that bits
        // beside a 24-bit or 16-bit depth can be seen to survive.
        rig.SetWord(ScanlineRig::kDepth, 5, 1, c.stored);
        rig.SetFrame(5, 1, kSentinel);
        GSVertexSW scan = Vertex();
        scan.p.d[1] = c.z;
        // These channels are below one unit of 128, so a passing pixel turns nearly black and
        // cannot equal the sentinel.
        rig.Setup(Vertex(), Colour(1, 2, 3, 4));
        rig.Span(1, 5, 1, scan);
        EXPECT_EQ(rig.Frame(5, 1) != kSentinel, c.passes) << c.z;
        EXPECT_EQ(rig.Word(ScanlineRig::kDepth, 5, 1), c.written) << c.z;
    }
}

// ---- Texture sampling ----

uint32_t TexelAt(int u, int v)
{
    // Red carries u and green carries v, so a wrong sample shows in the frame which texel was read
    // instead. This holds for coordinates below 256.
    return 0x80000000u | static_cast<uint32_t>(v) << 8 | static_cast<uint32_t>(u);
}

// Decal with texture alpha: the frame receives the texel as it is.
GSScanlineKey DecalKey()
{
    GSScanlineKey k = FlatKey();
    k.tfx = 1;
    k.tcc = 1;
    k.tw = 3;  // the rig's 64-texel rows
    return k;
}

void FillCoordinateTexture(ScanlineRig& rig)
{
    for (int v = 0; v < 64; v++)
        for (int u = 0; u < 64; u++)
            rig.SetTexel(0, u, v, TexelAt(u, v));
}

// Coordinates are 16.16 fixed-point values held in floats: texel 3 is 3 * 65536. The third
// component is Q; at 1 the division done when fst is 0 leaves S and T as they are.
GSVertexSW UvScan(int32_t u, int32_t v)
{
    GSVertexSW scan = Vertex();
    scan.t.f[0] = static_cast<float>(u);
    scan.t.f[1] = static_cast<float>(v);
    scan.t.f[2] = 1.0f;
    return scan;
}

// When repeating, minU is an AND mask and maxU an OR mask: 0x35 & 0x0F is 5, and 5 | 0x20 is 0x25.
// When clamping, they are the lower and upper limits.
struct WrapCase {
    bool repeat;
    uint16_t minU, maxU;
    int u;
    int expectU;
};

TEST(GSScanlinePipelineTest, WrapModes)
{
    const WrapCase cases[] = {
        {true, 63, 0, 70, 6},         // repeat
        {true, 0x0F, 0x20, 0x35, 0x25},  // region repeat
        {false, 0, 63, -3, 0},        // clamp
        {false, 0, 63, 70, 63},
        {false, 10, 20, 5, 10},       // region clamp
        {false, 10, 20, 25, 20},
    };
    for (const WrapCase& c : cases) {
        GSScanlineKey key = DecalKey();
        key.fst = 1;
        ScanlineRig rig(key);
        FillCoordinateTexture(rig);
        // Only the four 16-bit lanes for u are set; v keeps the rig's values, and row 3 must come
        // back unchanged. One 32-bit entry of texMask covers two such lanes, hence k / 2.
        for (int k = 0; k < 4; k++) {
            rig.p.texMin[k] = c.minU;
            rig.p.texMax[k] = c.maxU;
            rig.p.texMask[k / 2] = c.repeat ? 0xFFFFFFFF : 0;
        }
        rig.Setup(Vertex(), Vertex());
        rig.Span(1, 0, 0, UvScan(c.u << 16, 3 << 16));
        EXPECT_EQ(rig.Frame(0, 0), TexelAt(c.expectU, 3)) << c.u;
    }
}

TEST(GSScanlinePipelineTest, BilinearSampling)
{
    GSScanlineKey key = DecalKey();
    key.ltf = 1;
    ScanlineRig rig(key);
    // Neighbouring texels differ by 16 in red along u and in green along v, so a sixteenth of
    // filter weight shows as one unit of colour.
    for (int v = 0; v < 64; v++)
        for (int u = 0; u < 64; u++)
            rig.SetTexel(0, u, v, 0x80000000u | (16u * (u & 15)) | (16u * (v & 15)) << 8);
    rig.Setup(Vertex(), Vertex());
    // S / Q = 0x18000 lands on texel 1 exactly after the half-texel offset.
    rig.Span(1, 0, 0, UvScan(0x18000, 0x28000));
    // u is 1.5 - 0.5 = 1, giving red 16; v is 2.5 - 0.5 = 2, giving green 32. Neither has a
    // fraction, so no neighbour mixes in.
    EXPECT_EQ(rig.Frame(0, 0), 0x80002010u);
    // Half way between texels 1 and 2, and a quarter between rows 2 and 3.
    rig.Span(1, 1, 0, UvScan(0x20000, 0x2C000));
    // u is 2.0 - 0.5 = 1.5, giving red 24 (0x18); v is 2.75 - 0.5 = 2.25, giving green 36 (0x24).
    EXPECT_EQ(rig.Frame(1, 0), 0x80002418u);
}

TEST(GSScanlinePipelineTest, PaletteAndRowPitch)
{
    GSScanlineKey key = DecalKey();
    key.fst = 1;
    key.tlu = 1;
    // Each step of tw doubles the row: 2 is 32 texels where DecalKey's 3 is 64.
    key.tw = 2;  // 32 texels a row
    ScanlineRig rig(key);
    // Palette indices are single bytes packed from the start of level 0, so the offsets below
    // count bytes, not 32-bit texels.
    uint8_t* indices = reinterpret_cast<uint8_t*>(rig.levels[0].data());
    indices[3 + 2 * 32] = 0x41;
    // A decoy where texel (3, 2) would lie if rows were still 64 wide; reading it would return
    // 0x11111111.
    indices[3 + 2 * 64] = 0x42;
    rig.clut[0x41] = 0x87654321;
    rig.clut[0x42] = 0x11111111;
    rig.Setup(Vertex(), Vertex());
    rig.Span(1, 0, 0, UvScan(3 << 16, 2 << 16));
    EXPECT_EQ(rig.Frame(0, 0), 0x87654321u);

    // The same pitch without a palette, where the offset counts whole 32-bit texels.
    GSScanlineKey direct = DecalKey();
    direct.fst = 1;
    direct.tw = 2;
    ScanlineRig plain(direct);
    plain.levels[0][3 + 2 * 32] = 0x12345678;
    plain.Setup(Vertex(), Vertex());
    plain.Span(1, 0, 0, UvScan(3 << 16, 2 << 16));
    EXPECT_EQ(plain.Frame(0, 0), 0x12345678u);
}

// mmin 1 takes the nearest level and 2 blends two neighbouring levels. With lcm set, the level and
// its 16-bit fraction come from the parameters instead of being computed from Q.
struct MipCase {
    uint32_t mmin, lcm;
    uint32_t fixedLevel;
    uint16_t fixedFrac;
    uint32_t red;
};

TEST(GSScanlinePipelineTest, MipLevels)
{
    // lod 0x18000: level 1.5, nearest level 2, or levels 1 and 2 half and half.
    const MipCase cases[] = {
        {1, 0, 0, 0, 200},
        {2, 0, 0, 0, 150},
        {1, 1, 2, 0, 200},
        {2, 1, 1, 0x8000, 150},
    };
    // The nearest level to 1.5 must give level 2's 200, where truncation would give 100; the blend
    // is (100 + 200) / 2 = 150. Every level is one solid colour, so the coordinate used has no
    // influence.
    constexpr uint32_t kLevelRed[7] = {10, 100, 200, 250, 0, 0, 0};
    for (const MipCase& c : cases) {
        GSScanlineKey key = DecalKey();
        key.fst = 1;
        key.mmin = c.mmin;
        key.lcm = c.lcm;
        ScanlineRig rig(key);
        for (int level = 0; level < 7; level++)
            std::fill(rig.levels[level].begin(), rig.levels[level].end(), 0x80000000u | kLevelRed[level]);
        // These are 16.16 values: k is the constant 1.5, l scales the logarithm of Q, and mxl
        // limits the result to level 6. They are set for the fixed-level cases too, where k would
        // give 1.5 if lcm were ignored.
        for (int k = 0; k < 4; k++) {
            rig.p.k[k] = 98304.0f;  // log2 of Q = 1 is 0
            rig.p.l[k] = -65536.0f;
            rig.p.mxl[k] = 6 * 65536.0f;
        }
        rig.p.lod[0] = c.fixedLevel;
        std::fill(std::begin(rig.p.lodFrac), std::end(rig.p.lodFrac), c.fixedFrac);
        rig.Setup(Vertex(), Vertex());
        rig.Span(1, 0, 0, UvScan(8 << 16, 8 << 16));
        EXPECT_EQ(rig.Frame(0, 0), 0x80000000u | c.red) << c.mmin << c.lcm;
    }
}

// ---- Colour functions and tests ----

struct ColourCase {
    uint32_t tfx, tcc, iip;
    uint32_t texel;
    float r, g, b, a;  // vertex colour x 128
    uint32_t expected;
};

TEST(GSScanlinePipelineTest, ColourFunctions)
{
    // Modulation is texel x vertex / 128: alpha 200 x 100 / 128 truncates to 156 (0x9C), blue 255
    // x 64 / 128 to 127. Without tcc, alpha is the vertex's 100 (0x64). Highlight red is 100 x 128
    // / 128 + 100 = 200 (0xC8). tfx 2 adds the two alphas, tfx 3 keeps the texel's.
    const ColourCase cases[] = {
        // 255 x 128 is 255; 255 x 255 is 508 before clamping.
        {0, 1, 0, 0xC8FFFFFF, 16384, 32640, 8192, 12800, 0x9C7FFFFF},
        {0, 0, 0, 0xC8FFFFFF, 16384, 32640, 8192, 12800, 0x647FFFFF},
        {1, 1, 0, 0xC8102030, 0, 0, 0, 0, 0xC8102030},
        {1, 0, 0, 0xC8102030, 0, 0, 0, 12800, 0x64102030},
        // Highlight: texel x vertex + vertex alpha; alpha 100 + 200 saturates.
        {2, 1, 0, 0xC80A3264, 16384, 16384, 16384, 12800, 0xFF6E96C8},
        {3, 1, 0, 0xC80A3264, 16384, 16384, 16384, 12800, 0xC86E96C8},
        {2, 0, 0, 0xC80A3264, 16384, 16384, 16384, 12800, 0x646E96C8},
        {4, 0, 0, 0, 1280, 2560, 3840, 5120, 0x281E140A},
        {4, 0, 1, 0, 1280, 2560, 3840, 5120, 0x281E140A},
    };
    for (const ColourCase& c : cases) {
        GSScanlineKey key = FlatKey();
        key.tfx = c.tfx;
        key.tcc = c.tcc;
        key.iip = c.iip;
        key.fst = c.tfx != 4;
        ScanlineRig rig(key);
        std::fill(rig.levels[0].begin(), rig.levels[0].end(), c.texel);
        const GSVertexSW colour = Colour(c.r, c.g, c.b, c.a);
        rig.Setup(Vertex(), colour);
        GSVertexSW scan = UvScan(0, 0);
        // The colour goes in both as the last vertex and as the span's start, so one table serves
        // flat (iip 0) and interpolated (iip 1) shading; the gradient is zero.
        scan.c = colour.c;
        rig.Span(1, 0, 0, scan);
        EXPECT_EQ(rig.Frame(0, 0), c.expected) << c.tfx << c.tcc << c.iip;
    }
}

TEST(GSScanlinePipelineTest, EdgeCoverageAndOneGroup)
{
    for (uint32_t abe : {0u, 1u}) {
        GSScanlineKey key = FlatKey(1);
        key.aa1 = 1;
        key.abe = abe;
        key.aba = key.abb = 0;  // blending with no effect: the result is D, the source
        key.abd = 0;
        // The edge key is derived last so that it carries all the fields set above.
        key = key.EdgeKey();
        ScanlineRig rig(key);
        for (int x = 0; x < 8; x++)
            rig.SetFrame(x, 0, kSentinel);
        // Coverage 64 replaces alpha 40 when blending is off. With blending on, the source alpha
        // has to be exactly 128 for the replacement to happen, hence 16384 / 128.
        rig.Setup(Vertex(), Colour(1280, 1280, 1280, abe ? 16384 : 5120));
        GSVertexSW scan = Vertex();
        scan.p.u[0] = 0x8000;  // coverage 0x8000 >> 9 = 64
        rig.Span(8, 0, 0, scan);
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(rig.Frame(x, 0), 0x400A0A0Au) << abe;
        // Eight pixels were asked for, but an edge key draws a single group of four and stops.
        EXPECT_EQ(rig.Frame(4, 0), kSentinel);
    }
    // With blending only alpha 128 takes the coverage.
    GSScanlineKey key = FlatKey(1);
    key.aa1 = key.abe = 1;
    key.aba = key.abb = key.abd = 0;
    ScanlineRig rig(key.EdgeKey());
    rig.Setup(Vertex(), Colour(1280, 1280, 1280, 5120));
    GSVertexSW scan = Vertex();
    scan.p.u[0] = 0x8000;
    rig.Span(1, 0, 0, scan);
    // Alpha 40 is not 128, so it stays 0x28 although the coverage is 64.
    EXPECT_EQ(rig.Frame(0, 0), 0x280A0A0Au);
}

// atst 3 passes when alpha is at most aref, which also serves LESS by lowering the reference by
// one: LESS 0x80 becomes "at most 0x7F". LESS 0 thus becomes -1, and the compare has to be signed,
// or 0xFFFFFFFF would let every alpha through.
struct AlphaCase {
    uint32_t atst, afail;
    uint32_t aref;
    uint32_t alpha;
    uint32_t frame, depth;  // after the draw, over 0x11223344 and depth 7
};

TEST(GSScanlinePipelineTest, AlphaTest)
{
    constexpr uint32_t kOld = 0x11223344, kNew = 0x00102030;  // kNew without alpha
    const AlphaCase cases[] = {
        {3, 0, 0x7F, 0x7F, kNew | 0x7F000000, 9},
        {3, 0, 0x7F, 0x80, kOld, 7},
        {4, 0, 0x80, 0x80, kNew | 0x80000000, 9},
        {4, 0, 0x80, 0x81, kOld, 7},
        {3, 0, 0xFFFFFFFF, 0, kOld, 7},  // LESS 0: nothing passes
        {0, 0, 0, 0x80, kOld, 7},
        {5, 0, 0x80, 0x7F, kOld, 7},
        {7, 0, 0x80, 0x80, kOld, 7},
        {7, 0, 0x80, 0x81, kNew | 0x81000000, 9},
        {0, 1, 0, 0x40, kNew | 0x40000000, 7},  // frame only
        {0, 2, 0, 0x40, kOld, 9},               // depth only
        {0, 3, 0, 0x40, (kOld & 0xFF000000) | kNew, 7},  // colour without alpha
    };
    // ztest stays 0, so depth 9 replaces 7 whenever depth may be written, and only the alpha test
    // decides. The last three cases use atst 0, which always fails, to show each afail mode by
    // itself.
    for (const AlphaCase& c : cases) {
        GSScanlineKey key = FlatKey();
        key.atst = c.atst;
        key.afail = c.afail;
        key.zwrite = 1;
        key.zpsm = 0;
        key.ftest = 1;
        // Only afail 3 keeps the old alpha beside the new colour, so only it needs the frame read
        // back.
        key.rfb = c.afail == 3;
        ScanlineRig rig(key);
        for (uint32_t& r : rig.p.aref)
            r = c.aref;
        rig.SetFrame(2, 0, kOld);
        rig.SetDepth(2, 0, 7);
        GSVertexSW scan = Vertex();
        scan.p.d[1] = 9.0;
        rig.Setup(Vertex(), Colour(0x30 * 128, 0x20 * 128, 0x10 * 128, static_cast<float>(c.alpha * 128)));
        rig.Span(1, 2, 0, scan);
        EXPECT_EQ(rig.Frame(2, 0), c.frame) << c.atst << " " << c.afail << " " << c.alpha;
        EXPECT_EQ(rig.Depth(2, 0), c.depth) << c.atst << " " << c.afail << " " << c.alpha;
    }
}

// Only the top bit of the stored alpha counts, bit 31 or bit 15, and it has to equal datm:
// 0x7FFFFFFF fails for datm 1 although every other bit is set.
TEST(GSScanlinePipelineTest, DestinationAlphaTest)
{
    struct Case {
        uint32_t psm, datm, stored;
        bool passes;
    } cases[] = {
        {PSM_C_32, 0, 0x00000000, true},  {PSM_C_32, 0, 0x80000000, false},
        {PSM_C_32, 1, 0x80000000, true},  {PSM_C_32, 1, 0x7FFFFFFF, false},
        {PSM_C_16, 0, 0x7FFF, true},      {PSM_C_16, 1, 0x7FFF, false},
        {PSM_C_16, 1, 0x8000, true},
    };
    for (const Case& c : cases) {
        GSScanlineKey key = FlatKey();
        key.fpsm = c.psm == PSM_C_16 ? 2 : 0;
        key.date = 1;
        key.datm = c.datm;
        key.rfb = 1;
        ScanlineRig rig(key, c.psm);
        rig.SetFrame(1, 0, c.stored);
        // Pure red with alpha 0 differs from every stored value in the table, in both formats, so
        // a passing pixel always shows as a change.
        rig.Setup(Vertex(), Colour(255 * 128, 0, 0, 0));
        rig.Span(1, 1, 0, Vertex());
        EXPECT_EQ(rig.Frame(1, 0) != c.stored, c.passes) << c.psm << c.datm << c.stored;
    }
}

// ---- Blending and output ----

struct BlendCase {
    uint32_t a, b, c, d;
    uint32_t pabe, colclamp;
    uint32_t source, alpha, dest, fix;
    uint32_t expectedRed;
};

TEST(GSScanlinePipelineTest, Blending)
{
    // The wrapping pairs run the same sum with colclamp off and on: 160 x 128 / 128 + 100 = 260
    // keeps its low eight bits, 4, or is held at 255; 95 - 100 = -5 becomes 251 or 0.
    const BlendCase cases[] = {
        {0, 1, 0, 1, 0, 0, 200, 64, 100, 0, 150},   // (Cs - Cd) x As / 128 + Cd
        {0, 1, 0, 1, 1, 0, 200, 64, 100, 0, 200},   // pabe: alpha bit 7 clear keeps Cs
        {0, 1, 0, 1, 1, 0, 200, 128, 100, 0, 200},  // alpha 128: (200 - 100) + 100
        {0, 1, 1, 1, 0, 0, 200, 0, 100, 0, 150},    // destination alpha 64
        {0, 2, 2, 1, 0, 0, 160, 0, 100, 128, 4},    // 260 wraps
        {0, 2, 2, 1, 0, 1, 160, 0, 100, 128, 255},  // and clamps
        {0, 1, 2, 2, 0, 0, 95, 0, 100, 128, 251},   // -5 wraps
        {0, 1, 2, 2, 0, 1, 95, 0, 100, 128, 0},
        {1, 1, 0, 0, 0, 0, 77, 0, 100, 0, 77},      // A = B: D
        {3, 2, 3, 2, 0, 0, 200, 64, 100, 0, 100},   // reserved: source, source alpha
        {0, 3, 0, 3, 0, 0, 200, 64, 100, 0, 100},   // reserved B and D subtract and add nothing
    };
    for (const BlendCase& c : cases) {
        GSScanlineKey key = FlatKey();
        key.abe = 1;
        key.aba = c.a;
        key.abb = c.b;
        key.abc = c.c;
        key.abd = c.d;
        key.pabe = c.pabe;
        key.colclamp = c.colclamp;
        // The destination takes part in the sum, so the frame has to be read before it is written.
        key.rfb = 1;
        ScanlineRig rig(key);
        // The factor is stored times 128, like a vertex channel; the largest, 255 * 128 = 32640,
        // still fits 16 bits.
        std::fill(std::begin(rig.p.afix), std::end(rig.p.afix), static_cast<uint16_t>(c.fix * 128));
        // Destination alpha is 64 in every case, which is the factor one half when C selects it.
        rig.SetFrame(0, 0, 0x40000000u | c.dest);
        rig.Setup(Vertex(), Colour(static_cast<float>(c.source * 128), 0, 0, static_cast<float>(c.alpha * 128)));
        rig.Span(1, 0, 0, Vertex());
        EXPECT_EQ(rig.Frame(0, 0) & 0xFF, c.expectedRed) << c.a << c.b << c.c << c.d << " " << c.source;
    }
}

TEST(GSScanlinePipelineTest, FrameFormats)
{
    struct Case {
        uint32_t psm, fba;
        uint32_t r, g, b, a;
        uint32_t expected;
    } cases[] = {
        {PSM_C_16, 0, 255, 128, 8, 128, 0x861F},
        {PSM_C_16, 1, 255, 128, 8, 0, 0x861F},
        {PSM_C_32, 1, 1, 2, 3, 4, 0x84030201},
        {PSM_C_24, 1, 1, 2, 3, 4, 0xEE030201},  // the stored top byte stays
        {PSM_C_24, 0, 1, 2, 3, 4, 0xEE030201},
    };
    for (const Case& c : cases) {
        GSScanlineKey key = FlatKey();
        // The format class comes from the format table, so the key always matches the memory
        // layout the rig is given.
        key.fpsm = GSLocalMemory::Format(c.psm).formatClass;
        key.fba = c.fba;
        ScanlineRig rig(key, c.psm);
        // Memory around the pixel gets a known pattern first, so that bits the format must not
        // write can be checked afterwards.
        rig.SetWord(ScanlineRig::kFrame, 0, 0, 0xEEEEEEEE);
        rig.SetFrame(1, 0, 0xEEEE);
        rig.Setup(Vertex(), Colour(c.r * 128.0f, c.g * 128.0f, c.b * 128.0f, c.a * 128.0f));
        rig.Span(1, 0, 0, Vertex());
        // The 24-bit case is read as a whole word because its check is about the top byte, which
        // lies outside the pixel.
        const uint32_t written = c.psm == PSM_C_24 ? rig.Word(ScanlineRig::kFrame, 0, 0) : rig.Frame(0, 0);
        EXPECT_EQ(written, c.expected) << c.psm;
        if (c.psm == PSM_C_16) {
            EXPECT_EQ(rig.Frame(1, 0), 0xEEEEu);
        }
    }
}

// The dither matrix repeats every four rows: span row 5 uses dimx[1] and row 6 uses dimx[2]. Each
// row keeps red in its first eight entries, two per pixel, and green in the next eight.
TEST(GSScanlinePipelineTest, DitherRowsFollowTheSpanRow)
{
    GSScanlineKey key = FlatKey();
    key.fpsm = 2;
    key.dthe = 1;
    ScanlineRig rig(key, PSM_C_16);
    // Row 1: +4 on pixel 0's red, -5 on pixel 1's red and green.
    rig.dimx[1][0] = 4;
    rig.dimx[1][2] = -5;
    rig.dimx[1][8 + 2] = -5;
    // 104 is the smallest value that 16-bit output truncates to 13. Adding 4 gives 108, still 13,
    // while subtracting 5 gives 99, which is 12.
    rig.Setup(Vertex(), Colour(104 * 128, 104 * 128, 0, 0));
    rig.Span(2, 0, 5, Vertex());
    rig.Span(2, 0, 6, Vertex());
    EXPECT_EQ(rig.Frame(0, 5), 13u | 13u << 5);  // 108 >> 3
    EXPECT_EQ(rig.Frame(1, 5), 12u | 12u << 5);  // 99 >> 3
    EXPECT_EQ(rig.Frame(0, 6), 13u | 13u << 5);  // row 2: no dither
    EXPECT_EQ(rig.Frame(1, 6), 13u | 13u << 5);
}

TEST(GSScanlinePipelineTest, GouraudSpanSteps)
{
    GSScanlineKey key = FlatKey();
    key.iip = 1;
    ScanlineRig rig(key);
    GSVertexSW dscan = Vertex();
    dscan.c.f[0] = 128.0f;   // red +1 a pixel
    dscan.c.f[1] = -128.0f;  // green -1 a pixel, held at 0 from the second group
    rig.Setup(dscan, Vertex());
    // With iip set the span's starting colour comes from the scan vertex; the last vertex given to
    // Setup is not used for it.
    rig.Span(8, 0, 0, Colour(10 * 128, 3 * 128, 0, 0));
    constexpr uint32_t kGreen[8] = {3, 2, 1, 0, 0, 0, 0, 0};
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(rig.Frame(x, 0), (10u + x) | kGreen[x] << 8) << x;
}

// The result is fog colour + (colour - fog colour) x fog / 32768. At 16384, red is 100 + 100 / 2 =
// 150 and green 10 + 40 / 2 = 30. At 32767 truncation leaves 199 and 49, just short of the full
// colour. Alpha 77 is not fogged.
TEST(GSScanlinePipelineTest, FogBlendsTowardTheFogColour)
{
    struct Case {
        uint32_t prim;
        float fog;
        uint32_t red, green;
    } cases[] = {
        {2, 0, 100, 10}, {2, 16384, 150, 30}, {2, 32767, 199, 49}, {3, 16384, 150, 30},
    };
    for (const Case& c : cases) {
        GSScanlineKey key = FlatKey(c.prim);
        key.fge = 1;
        ScanlineRig rig(key);
        for (int k = 0; k < 4; k++) {
            rig.p.fogRB[k] = 100;  // red 100, blue 0
            rig.p.fogGA[k] = 10;   // green 10
        }
        GSVertexSW last = Colour(200 * 128, 50 * 128, 0, 77 * 128);
        last.p.f[3] = c.fog;  // a sprite's fog
        rig.Setup(Vertex(), last);
        GSVertexSW scan = Vertex();
        // Other primitives take fog from the scan vertex. Both places are filled, so the same body
        // serves sprites and triangles.
        scan.t.f[3] = c.fog;
        rig.Span(1, 0, 0, scan);
        EXPECT_EQ(rig.Frame(0, 0), c.red | c.green << 8 | 77u << 24) << c.prim << " " << c.fog;
    }
}

TEST(GSScanlinePipelineTest, DepthStepsAcrossGroups)
{
    GSScanlineKey key = FlatKey();
    key.zwrite = 1;
    key.zpsm = 0;
    ScanlineRig rig(key);
    GSVertexSW dscan = Vertex();
    dscan.p.d[1] = 1000.0;
    rig.Setup(dscan, Vertex());
    GSVertexSW scan = Vertex();
    scan.p.d[1] = 5000.0;
    // Starting at lane 3 makes the first group draw one pixel. The depth 5000 belongs to that
    // pixel, not to the start of its group, and the steps must carry on through two whole groups
    // to 14000 at x 12.
    rig.Span(10, 3, 0, scan);
    for (int x = 3; x < 13; x++)
        EXPECT_EQ(rig.Depth(x, 0), 5000u + 1000u * (x - 3)) << x;
    EXPECT_EQ(rig.Depth(13, 0), 0u);
}

// ---- The set-up routine ----

TEST(GSScanlinePipelineTest, SetupRedGradient)
{
    GSScanlineKey key = FlatKey();
    key.iip = 1;
    ScanlineRig rig(key);
    GSVertexSW dscan = Vertex();
    dscan.c.f[0] = -1.5f;
    rig.Setup(dscan, Vertex());
    const int red = rig.local.skip[0].rb[2];
    // rb interleaves red and blue, so entry 2 is red of lane 1, one pixel along. -1.5 is truncated
    // toward zero; rounding down would give -2.
    EXPECT_EQ(red, -1);
    // A step of four pixels is 4 x -1.5 = -6, or 0xFFFA in 16 bits. It is scaled before
    // conversion; four times the truncated -1 would be -4.
    EXPECT_EQ(rig.local.step4.color[0] & 0xFFFF, 0xFFFAu);
    EXPECT_EQ(static_cast<uint16_t>(rig.local.skip[3].rb[0]), static_cast<uint16_t>(4));  // -1.5 x -3 = 4.5
}

// decalTcc stands for tfx 1 with tcc, where colour and alpha both come from the texel and no
// vertex colour is set up at all.
struct SetupCase {
    uint32_t prim;
    bool fst, notest, iip, decalTcc, untextured;
    bool depth, fog;
};

TEST(GSScanlinePipelineTest, SetupFields)
{
    const SetupCase cases[] = {
        {2, false, false, false, false, false, true, true},
        {2, true, false, true, false, false, true, false},
        {1, false, false, false, true, false, false, true},
        {0, false, false, false, false, true, false, false},
        {3, true, true, false, false, false, true, true},
        {3, false, false, true, false, true, true, false},
    };
    for (const SetupCase& c : cases) {
        GSScanlineKey key = FlatKey(c.prim);
        key.iip = c.iip;
        key.fst = c.fst;
        key.notest = c.notest;
        key.tfx = c.untextured ? 4 : c.decalTcc ? 1 : 0;
        key.tcc = c.decalTcc;
        key.zwrite = c.depth;
        key.fge = c.fog;
        ScanlineRig rig(key);
        // The pattern covers skip, step4 and flat, so a field the set-up writes can be told from
        // one it leaves alone. It stops at work so that params, further on, keeps its value.
        std::memset(&rig.local, 0xCD, offsetof(GSScanlineLocalData, work));
        const GSScanlineLocalData before = rig.local;

        GSVertexSW dscan = Vertex();
        dscan.p.d[1] = 3.0;
        dscan.t.f[0] = 2.5f * 65536;
        dscan.t.f[1] = -0.5f * 65536;
        dscan.t.f[2] = 0.25f;
        dscan.t.f[3] = 10.0f;
        dscan.c.f[0] = dscan.c.f[1] = dscan.c.f[2] = dscan.c.f[3] = 64.0f;
        // Only the primitive's last vertex may be read.
        GSVertexSW last = Colour(1280, 2560, 3840, 5120);
        last.p.f[3] = 77.0f;
        // A sprite's depth is taken as an integer from here, not from p.d[1].
        last.t.u[3] = 0x123456;
        rig.vertices[0] = rig.vertices[1] = rig.vertices[2] = Colour(-1, -1, -1, -1);
        // The last vertex is index 0 for a point, 1 for a line or sprite and 2 for a triangle; the
        // others hold -1, so that reading one of them spoils the flat values.
        rig.vertices[c.prim == 2 ? 2 : c.prim == 0 ? 0 : 1] = last;
        rig.Begin();
        rig.RunSetup(dscan);
        const GSScanlineLocalData& l = rig.local;

        const bool sprite = c.prim == 3;
        const int records = c.notest ? 1 : 4;
        for (int i = 0; i < 4; i++) {
            const bool written = i < records;
            // Record i serves a span starting in lane i, so its lane 3 is 3 - i pixels from the
            // first pixel. Comparing two truth values checks both directions: the field is right
            // when needed and untouched otherwise. A sprite has constant depth and fog, so it
            // fills flat instead.
            EXPECT_EQ(l.skip[i].z[3] == 3.0f * (3 - i), written && c.depth && !sprite) << i;
            EXPECT_EQ(std::memcmp(l.skip[i].fog, before.skip[i].fog, 16) != 0, written && c.fog && !sprite);
            const bool textured = !c.untextured;
            EXPECT_EQ(std::memcmp(l.skip[i].s, before.skip[i].s, 16) != 0, written && textured);
            EXPECT_EQ(std::memcmp(l.skip[i].q, before.skip[i].q, 16) != 0, written && textured && !c.fst);
            const bool gradients = c.iip && !c.decalTcc;
            EXPECT_EQ(std::memcmp(l.skip[i].rb, before.skip[i].rb, 16) != 0, written && gradients);
        }
        if (!c.untextured && c.fst) {
            // With fst the steps are stored as integers: 4 x 2.5 = 10 texels in 16.16, and three
            // pixels of -0.5 are -3 * 32768.
            EXPECT_EQ(l.step4.stq[0], 10 * 65536);
            EXPECT_EQ(l.skip[0].t[3], -3 * 32768);
        }
        EXPECT_EQ(l.step4.z[0] == 12.0, c.depth && !sprite);
        EXPECT_EQ(l.flat.z[0] == 0x123456u, c.depth && sprite);
        EXPECT_EQ(l.flat.fog[5] == 77, c.fog && sprite);
        const bool flatColour = !c.iip && !c.decalTcc;
        EXPECT_EQ(std::memcmp(l.flat.rb, before.flat.rb, 16) != 0, flatColour);
        if (flatColour) {
            // An untextured flat colour is stored as the final channel value, 1280 / 128 = 10,
            // while a textured one keeps its 128ths for the multiplication with the texel.
            const int16_t scale = c.untextured ? 1 : 128;
            EXPECT_EQ(l.flat.rb[0], 10 * scale);
            EXPECT_EQ(l.flat.rb[1], 30 * scale);
            EXPECT_EQ(l.flat.ga[6], 20 * scale);
            EXPECT_EQ(l.flat.ga[7], 40 * scale);
        }
    }
}

} // namespace
