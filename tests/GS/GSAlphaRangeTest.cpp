// The alpha range of a draw, the alpha test decided for a whole draw, and
// the blending and colour predicates.
#include "GSDrawAnalysisSupport.h"

#include <gtest/gtest.h>

using namespace gsanalysis;

namespace {

// Bits of the PRIM register: 3 for IIP, 4 for TME, 6 for ABE and 7 for AA1. They are ORed together
// without type bits, since the primitive type travels as an argument of its own.
constexpr uint64_t kIIP = 0x8, kTME = 0x10, kABE = 0x40, kAA1 = 0x80;

// Packs a TEX0 value for a 16 x 16 texture, as the two 4s are base-2 logarithms of its width and
// height. The fields are widened before shifting because 4 << 30 already lands on bit 32. The
// texture base, its width and the palette base stay 0.
uint64_t Tex0(uint32_t psm, uint32_t tfx, bool tcc, uint32_t cpsm = 0)
{
    return uint64_t{psm} << 20 | uint64_t{tcc} << 34 | uint64_t{tfx} << 35 | uint64_t{cpsm} << 51 |
           uint64_t{4} << 26 | uint64_t{4} << 30;
}
// TA0 is the alpha for 24-bit texels and for 16-bit texels whose top bit is clear, TA1 the one for
// a set top bit. With AEM, a black texel with that bit clear gets alpha 0 instead.
uint64_t Texa(uint32_t ta0, bool aem, uint32_t ta1) { return ta0 | uint64_t{aem} << 15 | uint64_t{ta1} << 32; }
// Packs the selectors of (A - B) * C / 128 + D. For A, B and D, 0 is the source and 1 the
// destination; for C, 0 is source alpha, 1 destination alpha and 2 the constant fix.
uint64_t Alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix = 0)
{
    return a | b << 2 | c << 4 | d << 6 | uint64_t{fix} << 32;
}
// The leading 1 enables the test. atst runs from 0 to 7 as never, always, less, lequal, equal,
// gequal, greater, notequal; afail is 0 keep, 1 frame only, 2 depth only, 3 RGB only.
uint64_t AlphaTestReg(uint32_t atst, uint32_t aref, uint32_t afail)
{
    return 1 | atst << 1 | aref << 4 | uint64_t{afail} << 12;
}

// A triangle whose vertex alphas run from lo to hi.
// Gouraud-shaded unless flat is asked for, so every vertex alpha counts.
void QueueAlphas(AnalysisRenderer& gs, int lo, int hi, uint64_t primBits = 0, uint32_t type = GS_TRIANGLELIST,
                 bool flat = false)
{
    // Under flat shading a single vertex gives the colour of the whole triangle, so lo and hi
    // would not both reach the traced range.
    if (!flat)
        primBits |= kIIP;
    GSDrawVertex a = Pixel(0, 0), b = Pixel(8, 0), c = Pixel(0, 8);
    a.RGBA[3] = static_cast<uint8_t>(lo);
    b.RGBA[3] = static_cast<uint8_t>(hi);
    // The midpoint never widens the range, and when lo equals hi all three vertices carry the same
    // alpha, which the constant-colour test relies on.
    c.RGBA[3] = static_cast<uint8_t>((lo + hi) / 2);
    gs.Queue(type, {a, b, c}, {0, 1, 2}, primBits);
}

}  // namespace

TEST(GSAlphaRange, FormatClassesAndTextureFunctions)
{
    struct Case {
        const char* name;
        int vlo, vhi;
        uint64_t primBits, tex0, texa;
        int lo, hi;
    };
    // Modulate multiplies and divides by 128: 0x40 * 255 / 128 gives 127. Highlight adds and
    // clamps: 200 + 0x10 is 216, while 250 + 0x40 is 314 and becomes 255. Decal and highlight2
    // take the texel's alpha alone, so the vertex range vanishes from the result. AEM pulls the
    // lower bound to 0 whatever TA0 and TA1 hold. AA1 without blending fixes alpha at 128.
    const Case cases[] = {
        {"untextured", 40, 90, 0, 0, 0, 40, 90},
        {"texture without alpha", 40, 90, kTME, Tex0(0x00, 0, false), 0, 40, 90},
        {"32-bit modulate", 0x80, 0x80, kTME, Tex0(0x00, 0, true), 0, 0, 255},
        {"32-bit modulate, half vertex", 0x40, 0x40, kTME, Tex0(0x00, 0, true), 0, 0, 127},
        {"24-bit decal AEM", 40, 90, kTME, Tex0(0x01, 1, true), Texa(0x80, true, 0), 0, 128},
        {"24-bit decal", 40, 90, kTME, Tex0(0x01, 1, true), Texa(0x80, false, 0), 128, 128},
        {"16-bit modulate", 255, 255, kTME, Tex0(0x02, 0, true), Texa(0, false, 0x80), 0, 255},
        {"16-bit AEM", 10, 20, kTME, Tex0(0x02, 1, true), Texa(0x30, true, 0x20), 0, 0x30},
        {"16-bit highlight", 200, 250, kTME, Tex0(0x02, 2, true), Texa(0x10, false, 0x40), 216, 255},
        {"16-bit highlight low", 10, 20, kTME, Tex0(0x02, 2, true), Texa(0x10, false, 0x40), 26, 84},
        {"16-bit highlight2", 10, 20, kTME, Tex0(0x02, 3, true), Texa(0x10, false, 0x40), 0x10, 0x40},
        {"AA1 triangle", 10, 20, kAA1, 0, 0, 128, 128},
        {"AA1 with blending", 10, 20, kAA1 | kABE, 0, 0, 10, 20},
    };
    for (const Case& c : cases) {
        AnalysisRenderer gs;
        gs.env.ctxt[0].TEX0 = c.tex0;
        gs.env.TEXA = c.texa;
        QueueAlphas(gs, c.vlo, c.vhi, c.primBits);
        // The arguments 0 and 500 leave the range to the texture format, and unlike 0 and 255 they
        // are not answered from an earlier result.
        gs.ComputeAlphaRange(0, 500);
        EXPECT_EQ(gs.vertexTrace.alphaMin, c.lo) << c.name;
        EXPECT_EQ(gs.vertexTrace.alphaMax, c.hi) << c.name;
        // The Full bounds part from the plain ones only through coverage or narrowing, and neither
        // applies here.
        EXPECT_EQ(gs.vertexTrace.alphaMinFull, c.lo) << c.name;
        EXPECT_TRUE(gs.vertexTrace.alphaValid) << c.name;
    }
}

TEST(GSAlphaRange, PaletteRangeAndGivenTextureRange)
{
    AnalysisRenderer gs;
    const uint64_t tex0 = Tex0(0x13, 1, true, 0x02);  // 8-bit indices, 16-bit palette
    gs.env.ctxt[0].TEX0 = tex0;
    gs.env.TEXA = Texa(0x10, false, 0x90);
    std::fill(gs.mem.clut.ClutBuffer(), gs.mem.clut.ClutBuffer() + 1024, uint16_t{0});
    // One entry with its top bit set takes TA1, 0x90, while the zeroed ones take TA0, 0x10. Both
    // ends of the expected range therefore come from palette contents.
    gs.mem.clut.ClutBuffer()[3] = 0x8000;
    // This has to follow the writes to the buffer and needs TEXA, since the 16-bit entries get
    // their alpha from it.
    gs.mem.clut.UpdatePalette(TEX0Register(tex0), TEXARegister(gs.env.TEXA));
    // Vertex alpha 0 would show up as a lower bound of 0 if decal let it through.
    QueueAlphas(gs, 0, 0, kTME);
    gs.ComputeAlphaRange(0, 500);
    EXPECT_EQ(gs.vertexTrace.alphaMin, 0x10);
    EXPECT_EQ(gs.vertexTrace.alphaMax, 0x90);
    // A range given by the caller replaces the format's.
    gs.ComputeAlphaRange(5, 300);
    EXPECT_EQ(gs.vertexTrace.alphaMin, 5);
    // The upper bound of 300 is clamped to the largest 8-bit alpha.
    EXPECT_EQ(gs.vertexTrace.alphaMax, 255);
}

TEST(GSAlphaRange, CachedOnlyForTheUsualFullRange)
{
    AnalysisRenderer gs;
    QueueAlphas(gs, 40, 90);
    gs.ComputeAlphaRange(0, 255);
    // Changing the traced maximum behind the renderer's back reveals whether the next call
    // recomputes: a kept result still says 90, a fresh one says 100.
    gs.vertexTrace.max.rgba[3] = 100;
    gs.ComputeAlphaRange(0, 255);
    EXPECT_EQ(gs.vertexTrace.alphaMax, 90);
    gs.ComputeAlphaRange(0, 500);
    EXPECT_EQ(gs.vertexTrace.alphaMax, 100);
}

TEST(GSAlphaRange, CoverageAlpha)
{
    AnalysisRenderer gs;
    gs.coverage = true;
    QueueAlphas(gs, 40, 90, kAA1);
    gs.ComputeAlphaRange();
    // Without blending, alpha is the pixel's coverage, from 0 at the edge to 128 inside. The Full
    // bounds describe fully covered pixels, so both are 128.
    EXPECT_EQ(gs.vertexTrace.alphaMin, 0);
    EXPECT_EQ(gs.vertexTrace.alphaMax, 128);
    EXPECT_EQ(gs.vertexTrace.alphaMinFull, 128);
    EXPECT_EQ(gs.vertexTrace.alphaMaxFull, 128);
    EXPECT_FALSE(gs.IsDrawNeedingAA1());
    EXPECT_TRUE(gs.IsAA1LineOrTriangle());
    QueueAlphas(gs, 100, 200, kAA1 | kABE);
    gs.ComputeAlphaRange();
    // The range 100 to 200 takes in 128, and its lower bound drops to 0 for partly covered pixels.
    // The range 130 to 200 below lies wholly above 128 and keeps its lower bound.
    EXPECT_EQ(gs.vertexTrace.alphaMin, 0);
    EXPECT_EQ(gs.vertexTrace.alphaMax, 200);
    EXPECT_EQ(gs.vertexTrace.alphaMinFull, 100);
    QueueAlphas(gs, 130, 200, kAA1 | kABE);
    gs.ComputeAlphaRange();
    EXPECT_EQ(gs.vertexTrace.alphaMin, 130);
    gs.coverage = false;
    QueueAlphas(gs, 130, 200, kAA1);
    EXPECT_TRUE(gs.IsDrawNeedingAA1());
    QueueAlphas(gs, 130, 200, kAA1, GS_SPRITE);
    EXPECT_FALSE(gs.IsAA1LineOrTriangle());
}

TEST(GSAlphaRange, NarrowByTest)
{
    struct Case {
        int32_t method, aref, lo, hi;
    };
    // Range (40, 90) before each.
    const Case cases[] = {
        {2, 60, 40, 59}, {2, 30, 40, 40}, {3, 60, 40, 60}, {3, 30, 40, 40}, {4, 77, 77, 77},
        {5, 60, 60, 90}, {5, 100, 90, 90}, {6, 60, 61, 90}, {6, 95, 90, 90}, {0, 60, 40, 90},
        {1, 60, 40, 90}, {7, 60, 40, 90},
    };
    for (const Case& c : cases) {
        AnalysisRenderer gs;
        QueueAlphas(gs, 40, 90);
        gs.NarrowAlphaRangeByTest(c.method, c.aref);
        EXPECT_EQ(gs.vertexTrace.alphaMin, c.lo) << c.method << " " << c.aref;
        EXPECT_EQ(gs.vertexTrace.alphaMax, c.hi) << c.method << " " << c.aref;
        // Narrowing must leave the Full bounds alone, so that the range before the test stays
        // available.
        EXPECT_EQ(gs.vertexTrace.alphaMinFull, 40);
        EXPECT_EQ(gs.vertexTrace.alphaMaxFull, 90);
    }
}

TEST(GSAlphaRange, ResolveAlphaTest)
{
    // A set bit in fm or zm blocks the write of that bit. The result is true when one outcome
    // holds for the whole draw, and the failing outcome is then folded into the masks.
    struct Case {
        const char* name;
        uint64_t test;
        uint32_t framePsm;
        int lo, hi;
        uint32_t fmIn, zmIn;
        bool result;
        uint32_t fm, zm;
    };
    // RGB only adds the alpha byte to the frame mask, so 0x00FF0000 becomes 0xFFFF0000, but on a
    // 16-bit frame it acts as frame only and adds nothing. Bits masked on entry stay masked. A
    // mixed range, such as 0x70 to 0x90 against gequal 0x80, returns false and leaves both masks
    // untouched.
    const Case cases[] = {
        {"always", AlphaTestReg(1, 0, 0), 0, 0, 0, 0, 0, true, 0, 0},
        {"all pass", AlphaTestReg(5, 0x80, 0), 0, 0x80, 0xFF, 0, 0, true, 0, 0},
        {"all fail keep", AlphaTestReg(5, 0x80, 0), 0, 0, 0x7F, 0, 0, true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"some pass", AlphaTestReg(5, 0x80, 0), 0, 0x70, 0x90, 0, 0, false, 0, 0},
        {"never fb only", AlphaTestReg(0, 0, 1), 0, 0, 0, 0, 0, true, 0, 0xFFFFFFFF},
        {"never zb only", AlphaTestReg(0, 0, 2), 0, 0, 0, 0, 0, true, 0xFFFFFFFF, 0},
        {"never rgb only", AlphaTestReg(0, 0, 3), 0, 0, 0, 0x00FF0000, 0, true, 0xFFFF0000, 0xFFFFFFFF},
        {"rgb only, 16-bit frame", AlphaTestReg(0, 0, 3), 0x02, 0, 0, 0, 0, true, 0, 0xFFFFFFFF},
        {"fb only, no depth write", AlphaTestReg(0, 0, 1), 0, 0, 0, 0, 0xFFFFFFFF, true, 0, 0xFFFFFFFF},
        {"zb only, frame masked", AlphaTestReg(0, 0, 2), 0, 0, 0, 0xFFFFFFFF, 0, true, 0xFFFFFFFF, 0},
        {"rgb only, alpha masked", AlphaTestReg(0, 0, 3), 0, 0, 0, 0xFF000000, 0xFFFFFFFF, true, 0xFF000000,
         0xFFFFFFFF},
        {"less all pass", AlphaTestReg(2, 0x80, 0), 0, 0, 0x7F, 0, 0, true, 0, 0},
        {"equal all fail", AlphaTestReg(4, 0x80, 0), 0, 0, 0x7F, 0, 0, true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"notequal all fail", AlphaTestReg(7, 0x40, 0), 0, 0x40, 0x40, 0, 0, true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"notequal all pass", AlphaTestReg(7, 0x40, 0), 0, 0x50, 0x60, 0, 0, true, 0, 0},
        {"greater mixed", AlphaTestReg(6, 0x40, 0), 0, 0x30, 0x60, 0, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        AnalysisRenderer gs;
        gs.env.ctxt[0].TEST = c.test;
        gs.env.ctxt[0].FRAME = uint64_t{c.framePsm} << 24;
        QueueAlphas(gs, c.lo, c.hi);
        uint32_t fm = c.fmIn, zm = c.zmIn;
        EXPECT_EQ(gs.ResolveAlphaTest(fm, zm), c.result) << c.name;
        EXPECT_EQ(fm, c.fm) << c.name;
        EXPECT_EQ(zm, c.zm) << c.name;
    }
    // Decided on the narrowed range, depth from the unnarrowed one.
    AnalysisRenderer gs;
    gs.env.ctxt[0].TEST = AlphaTestReg(5, 0x80, 0);
    QueueAlphas(gs, 0x10, 0x90);
    gs.ComputeAlphaRange();
    // Lequal 0x20 cuts the range to 0x10 to 0x20, all below 0x80, so every pixel fails. The uncut
    // range up to 0x90 would be mixed and give false.
    gs.NarrowAlphaRangeByTest(3, 0x20);
    uint32_t fm = 0, zm = 0;
    EXPECT_TRUE(gs.ResolveAlphaTest(fm, zm));
    EXPECT_EQ(fm, 0xFFFFFFFFu);
    EXPECT_EQ(zm, 0xFFFFFFFFu);
}

TEST(GSAlphaRange, BlendingHasNoEffect)
{
    struct Case {
        const char* name;
        uint64_t primBits, alpha, frame;
        int lo, hi;
        bool result;
    };
    // No effect means that the result equals the source colour. With Alpha(0, 1, C, 1) that needs
    // C to be 128: (Cs - Cd) * 128 / 128 + Cd is Cs. Destination alpha of a 24-bit frame counts as
    // 128. AA1 gives false even where A equals B and D is the source. In frame, the format sits at
    // bit 24 and the write mask at bit 32.
    const Case cases[] = {
        {"no blending", 0, Alpha(0, 1, 0, 1), 0, 0, 255, true},
        {"AA1", kABE | kAA1, Alpha(0, 0, 0, 0), 0, 0, 255, false},
        {"A = B, D source", kABE, Alpha(0, 0, 0, 0), 0, 0, 255, true},
        {"A = B, D destination", kABE, Alpha(0, 0, 0, 1), 0, 0, 255, false},
        {"FIX 128", kABE, Alpha(0, 1, 2, 1, 128), 0, 0, 255, true},
        {"FIX 127", kABE, Alpha(0, 1, 2, 1, 127), 0, 0, 255, false},
        {"source alpha 0", kABE, Alpha(0, 1, 0, 0), 0, 0, 0, true},
        {"source alpha 1", kABE, Alpha(0, 1, 0, 0), 0, 1, 1, false},
        {"source alpha 128", kABE, Alpha(0, 1, 0, 1), 0, 128, 128, true},
        {"24-bit destination alpha", kABE, Alpha(0, 1, 1, 1), uint64_t{0x01} << 24, 0, 255, true},
        {"32-bit destination alpha", kABE, Alpha(0, 1, 1, 1), 0, 0, 255, false},
        // Blending changes colour only: a frame whose colour is masked is unaffected.
        {"colour masked, alpha open", kABE, Alpha(0, 1, 1, 1), uint64_t{0x00FFFFFF} << 32, 0, 255, true},
        {"colour masked, 24-bit", kABE, Alpha(0, 1, 1, 1), uint64_t{0x01} << 24 | uint64_t{0xFFFFFFFF} << 32, 0,
         255, true},
        {"colour partly open", kABE, Alpha(0, 1, 1, 1), uint64_t{0x00FFFF00} << 32, 0, 255, false},
    };
    for (const Case& c : cases) {
        AnalysisRenderer gs;
        gs.env.ctxt[0].ALPHA = c.alpha;
        gs.env.ctxt[0].FRAME = c.frame;
        QueueAlphas(gs, c.lo, c.hi, c.primBits);
        EXPECT_EQ(gs.BlendingHasNoEffect(), c.result) << c.name;
    }
}

TEST(GSAlphaRange, ConstantColour)
{
    AnalysisRenderer gs;
    QueueAlphas(gs, 10, 20);  // Gouraud, alphas differ
    EXPECT_FALSE(gs.IsConstantColor());
    QueueAlphas(gs, 10, 20, 0, GS_TRIANGLELIST, true);
    EXPECT_TRUE(gs.IsConstantColor());
    QueueAlphas(gs, 10, 10);
    EXPECT_TRUE(gs.IsConstantColor());
    // The IIP bit is set here too, yet a sprite takes one colour for its whole area, so differing
    // vertex alphas do not matter.
    QueueAlphas(gs, 10, 20, 0, GS_SPRITE);
    EXPECT_TRUE(gs.IsConstantColor());
}
