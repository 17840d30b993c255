// The CPU back end's rasteriser, a few pixels per stage: coverage rules, the
// tests, blending and the masks, texture wrap, filtering and functions, fog.
#include "graphics/GSCpuBackend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kZBase = 10 * 32;  // ZBP 10
constexpr uint32_t kTexBase = 64;     // block 64, well past the 64 x 64 frame
constexpr uint64_t kZAlways = 1ull << 17;

class GsCpuRasterizerTest : public ::testing::Test {
protected:
    void SetUp() override { backend.attachVram(vram.data(), uint32_t(vram.size())); }

    GSRasterPrimitive prim(uint8_t type, uint8_t count) const
    {
        GSRasterPrimitive p;
        p.count = count;
        p.attributes.type = type;
        p.context.FBW = 1;
        p.context.PSM = kPsmC32;
        p.context.SCAX1 = 63;
        p.context.SCAY1 = 63;
        p.context.ZBP = 10;
        p.context.ZPSM = kPsmZ32;
        p.context.TEST = kZAlways;
        return p;
    }
    static void vertex(GSRasterPrimitive& p, int i, float x, float y, uint32_t rgba, double z = 0)
    {
        GSRasterVertex& v = p.vertices[i];
        v.X = x, v.Y = y, v.Z = z;
        v.R = uint8_t(rgba), v.G = uint8_t(rgba >> 8), v.B = uint8_t(rgba >> 16), v.A = uint8_t(rgba >> 24);
    }
    // A one-pixel sprite at (x, y).
    GSRasterPrimitive dot(int x, int y, uint32_t rgba, double z = 0) const
    {
        GSRasterPrimitive p = prim(kPrimSprite, 2);
        vertex(p, 0, float(x), float(y), rgba, z);
        vertex(p, 1, float(x + 1), float(y + 1), rgba, z);
        return p;
    }
    uint32_t colour(uint32_t x, uint32_t y) { return backend.readPixel(kPsmC32, 0, 1, x, y); }
    uint32_t depth(uint32_t x, uint32_t y) { return backend.readPixel(kPsmZ32, kZBase, 1, x, y); }

    // A textured one-pixel sprite sampling texel (u, v) through FST.
    GSRasterPrimitive texturedDot(float u, float v, uint64_t clamp, uint8_t tw = 6) const
    {
        GSRasterPrimitive p = dot(0, 0, 0x80808080);
        p.attributes.TME = 1;
        p.attributes.FST = 1;
        p.context.tex0.TBP0 = kTexBase;
        p.context.tex0.TBW = 1;
        p.context.tex0.PSM = kPsmC32;
        p.context.tex0.TW = tw;
        p.context.tex0.TH = tw;
        p.context.tex0.TFX = 1;  // DECAL
        p.context.tex0.TCC = 1;
        p.context.CLAMP = clamp;
        p.textureWidth = p.textureHeight = uint16_t(1u << tw);
        for (int i = 0; i < 2; ++i) {
            p.vertices[i].U = uint16_t(u * 16);
            p.vertices[i].V = uint16_t(v * 16);
        }
        return p;
    }

    std::vector<uint8_t> vram = std::vector<uint8_t>(0x400000);
    GSCpuBackend backend;
};

TEST_F(GsCpuRasterizerTest, AlphaTestAndItsFailModes)
{
    struct Case {
        uint32_t atst, afail;
        uint32_t colourAfter, depthAfter;
    } cases[] = {
        {0, 0, 0x11111111, 0},           {0, 1, 0x400000FF, 0},     {0, 2, 0x11111111, 5},
        {0, 3, 0x110000FF, 0},           {1, 0, 0x400000FF, 5},     {2, 0, 0x11111111, 0},
        {3, 0, 0x400000FF, 5},           {4, 0, 0x400000FF, 5},     {5, 0, 0x400000FF, 5},
        {6, 0, 0x11111111, 0},           {7, 0, 0x11111111, 0},
    };
    for (const Case& c : cases) {
        backend.writePixel(kPsmC32, 0, 1, 0, 0, 0x11111111);
        backend.writePixel(kPsmZ32, kZBase, 1, 0, 0, 0);
        GSRasterPrimitive p = dot(0, 0, 0x400000FF, 5);
        p.context.TEST = kZAlways | 1 | c.atst << 1 | 0x40 << 4 | uint64_t(c.afail) << 12;
        backend.drawPrimitive(p);
        EXPECT_EQ(colour(0, 0), c.colourAfter) << "ATST " << c.atst << " AFAIL " << c.afail;
        EXPECT_EQ(depth(0, 0), c.depthAfter) << "ATST " << c.atst << " AFAIL " << c.afail;
    }
}

TEST_F(GsCpuRasterizerTest, DestinationAlphaAndDepthTests)
{
    backend.writePixel(kPsmC32, 0, 1, 0, 0, 0x80000000);
    GSRasterPrimitive p = dot(0, 0, 0x000000FF);
    p.context.TEST = kZAlways | 1 << 14;  // DATE, DATM 0: needs bit 31 clear
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0), 0x80000000u);
    p.context.TEST |= 1 << 15;
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0), 0x000000FFu);

    struct Case {
        uint32_t ztst;
        double z;
        bool drawn;
    } cases[] = {{0, 0x20000, false}, {2, 0x10000, true}, {2, 0xFFFE, false}, {3, 0xFFFF, false}, {3, 0x10000, true}};
    for (const Case& c : cases) {
        backend.writePixel(kPsmC32, 0, 1, 1, 0, 0);
        backend.writePixel(kPsmZ16, kZBase, 1, 1, 0, 0xFFFF);
        GSRasterPrimitive q = dot(1, 0, 0x000000FF, c.z);
        q.context.ZPSM = kPsmZ16;
        q.context.ZMSK = 1;
        q.context.TEST = uint64_t(c.ztst) << 17;  // ZTE clear: the test applies all the same
        backend.drawPrimitive(q);
        EXPECT_EQ(colour(1, 0) != 0, c.drawn) << "ZTST " << c.ztst << " Z " << c.z;
    }
}

TEST_F(GsCpuRasterizerTest, BlendSelectorsPabeFbaAndFbmsk)
{
    // Cs 200 (A 0x40), Cd 100 (A 0x80), FIX 0x80.
    struct Case {
        uint32_t a, b, c, d;
        uint32_t fix;
        uint32_t red;
    } cases[] = {
        {0, 1, 0, 1, 0x80, 150},  // Cd + (Cs - Cd) x As
        {1, 0, 2, 0, 0x80, 100},  // Cs + (Cd - Cs) x FIX
        {0, 2, 1, 2, 0x80, 200},  // Cs x Ad
        {2, 0, 0, 1, 0x80, 0},    // Cd - Cs x As
        {0, 2, 2, 1, 0xFF, 255},  // clamped
        {2, 0, 2, 1, 0x01, 98},   // (-200 x 1) >> 7 rounds toward minus infinity
    };
    for (const Case& c : cases) {
        backend.writePixel(kPsmC32, 0, 1, 0, 0, 0x80000064);
        GSRasterPrimitive p = dot(0, 0, 0x400000C8);
        p.attributes.ABE = 1;
        p.context.ALPHA = c.a | c.b << 2 | c.c << 4 | c.d << 6 | uint64_t(c.fix) << 32;
        backend.drawPrimitive(p);
        EXPECT_EQ(colour(0, 0) & 0xFF, c.red) << c.a << c.b << c.c << c.d;
    }

    // PABE: a source alpha under 0x80 is not blended.
    backend.writePixel(kPsmC32, 0, 1, 0, 0, 0x80000064);
    GSRasterPrimitive p = dot(0, 0, 0x400000C8);
    p.attributes.ABE = 1;
    p.PABE = 1;
    p.context.ALPHA = 0 | 1 << 2 | 0 << 4 | 1 << 6;
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0), 0x400000C8u);

    // FBA sets alpha bit 7 on C_32, not on C_24; FBMSK keeps the masked bits.
    GSRasterPrimitive fba = dot(1, 0, 0x10203040);
    fba.context.FBA = 1;
    backend.drawPrimitive(fba);
    EXPECT_EQ(colour(1, 0), 0x90203040u);
    backend.writePixel(kPsmC32, 0, 1, 2, 0, 0x77000000);
    fba = dot(2, 0, 0x10203040);
    fba.context.FBA = 1;
    fba.context.PSM = kPsmC24;
    backend.drawPrimitive(fba);
    EXPECT_EQ(colour(2, 0), 0x77203040u);
    backend.writePixel(kPsmC32, 0, 1, 3, 0, 0xAABBCCDD);
    GSRasterPrimitive masked = dot(3, 0, 0x11223344);
    masked.context.FBMSK = 0xFF00FF00;
    backend.drawPrimitive(masked);
    EXPECT_EQ(colour(3, 0), 0xAA22CC44u);
}

TEST_F(GsCpuRasterizerTest, WrapModes)
{
    for (uint32_t x = 0; x < 64; ++x)
        backend.writePixel(kPsmC32, kTexBase, 1, x, 0, 0xFF000000 | x);
    struct Case {
        const char* name;
        float u;
        uint64_t clamp;
        uint32_t texel;
    } cases[] = {
        {"repeat", 70, 0, 6},
        {"clamp", 70, 1, 63},
        {"region clamp", 70, 2 | 5 << 4 | 9 << 14, 9},
        {"region repeat", 37, 3 | 0x0F << 4 | 0x10 << 14, 0x15},
    };
    for (const Case& c : cases) {
        backend.drawPrimitive(texturedDot(c.u, 0, c.clamp));
        EXPECT_EQ(colour(0, 0) & 0xFF, c.texel) << c.name;
    }
}

TEST_F(GsCpuRasterizerTest, BilinearFilteringAndTextureFunctions)
{
    backend.writePixel(kPsmC32, kTexBase, 1, 0, 0, 0xFF000000);
    backend.writePixel(kPsmC32, kTexBase, 1, 1, 0, 0xFF000064);
    backend.writePixel(kPsmC32, kTexBase, 1, 0, 1, 0xFF000000);
    backend.writePixel(kPsmC32, kTexBase, 1, 1, 1, 0xFF000064);
    GSRasterPrimitive p = texturedDot(1.0f, 1.0f, 1 | 1 << 2, 1);  // CLAMP both ways, 2 x 2
    p.bilinear = 1;
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0) & 0xFF, 50u);

    backend.writePixel(kPsmC32, kTexBase, 1, 5, 5, 0x64C8C8C8);  // texel (200, 200, 200, 100)
    backend.flushTexturePageCache();  // the cached page predates the write
    struct Case {
        uint8_t tfx, tcc;
        uint32_t expected;
    } cases[] = {
        {0, 1, 0x64FFC8C8}, {0, 0, 0x80FFC8C8}, {1, 1, 0x64C8C8C8}, {1, 0, 0x80C8C8C8},
        {2, 1, 0xE4FFFFFF}, {2, 0, 0x80FFFFFF}, {3, 1, 0x64FFFFFF},
    };
    for (const Case& c : cases) {
        GSRasterPrimitive t = texturedDot(5, 5, 0);
        for (auto& v : t.vertices)
            v.R = 128, v.G = 128, v.B = 255, v.A = 128;
        t.context.tex0.TFX = c.tfx;
        t.context.tex0.TCC = c.tcc;
        backend.drawPrimitive(t);
        EXPECT_EQ(colour(0, 0), c.expected) << "TFX " << int(c.tfx) << " TCC " << int(c.tcc);
    }
}

TEST_F(GsCpuRasterizerTest, IndexedTexelsAndSixteenBitAlpha)
{
    // A C_16 texel 0 reads as transparent black with AEM, TA0 alpha without.
    GSRasterPrimitive p = texturedDot(0, 0, 0);
    p.context.tex0.PSM = kPsmC16;
    p.TA0 = 0x33;
    p.AEM = 1;
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0), 0u);
    p.AEM = 0;
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0), 0x33000000u);

    // PSMT8 index 3 through a 32-bit CLUT.
    backend.writePixel(kPsmT8, kTexBase, 2, 2, 0, 3);
    backend.writePixel(kPsmC32, 2000, 1, 3, 0, 0x7F102030);
    GSRasterTex0 t;
    t.PSM = kPsmT8, t.CBP = 2000, t.CPSM = kPsmC32, t.CLD = 1;
    backend.loadClut(t, {});
    GSRasterPrimitive q = texturedDot(2, 0, 0);
    q.context.tex0.PSM = kPsmT8;
    q.context.tex0.TBW = 2;
    q.context.tex0.CPSM = kPsmC32;
    backend.drawPrimitive(q);
    EXPECT_EQ(colour(0, 0), 0x7F102030u);
}

TEST_F(GsCpuRasterizerTest, FogMixesTowardsFogColour)
{
    GSRasterPrimitive p = dot(0, 0, 0x000000C8);
    p.attributes.FGE = 1;
    p.vertices[1].FOG = 128;
    p.fogR = 100;
    backend.drawPrimitive(p);
    EXPECT_EQ(colour(0, 0) & 0xFF, uint32_t((200 * 128 >> 8) + (100 * 127 >> 8)));
}

TEST_F(GsCpuRasterizerTest, CoverageRules)
{
    // Two triangles sharing a diagonal, drawn additively: the shared centres twice.
    GSRasterPrimitive a = prim(kPrimTriangle, 3), b = prim(kPrimTriangle, 3);
    vertex(a, 0, 0, 0, 10), vertex(a, 1, 4, 0, 10), vertex(a, 2, 0, 4, 10);
    vertex(b, 0, 4, 0, 10), vertex(b, 1, 4, 4, 10), vertex(b, 2, 0, 4, 10);
    for (GSRasterPrimitive* t : {&a, &b}) {
        t->attributes.ABE = 1;
        t->context.ALPHA = 0 | 2 << 2 | 2 << 4 | 1 << 6 | 0x80ull << 32;  // Cs + Cd
        backend.drawPrimitive(*t);
    }
    EXPECT_EQ(colour(1, 2) & 0xFF, 20u);
    EXPECT_EQ(colour(3, 0) & 0xFF, 20u);
    EXPECT_EQ(colour(0, 0) & 0xFF, 10u);
    EXPECT_EQ(colour(3, 3) & 0xFF, 10u);

    // A flat triangle takes vertex 2's colour; a degenerate one draws nothing.
    GSRasterPrimitive flat = prim(kPrimTriangle, 3);
    vertex(flat, 0, 10, 10, 1), vertex(flat, 1, 14, 10, 2), vertex(flat, 2, 10, 14, 3);
    backend.drawPrimitive(flat);
    EXPECT_EQ(colour(10, 10), 3u);
    GSRasterPrimitive thin = prim(kPrimTriangle, 3);
    vertex(thin, 0, 20, 20, 9), vertex(thin, 1, 30, 20, 9), vertex(thin, 2, 40, 20.00001f, 9);
    backend.drawPrimitive(thin);
    EXPECT_EQ(colour(25, 20), 0u);

    // A zero-width sprite draws one column; the sprite takes vertex 1's colour.
    GSRasterPrimitive column = prim(kPrimSprite, 2);
    vertex(column, 0, 40, 40, 5), vertex(column, 1, 40, 43, 6);
    column.attributes.IIP = 1;
    backend.drawPrimitive(column);
    EXPECT_EQ(colour(40, 40), 6u);
    EXPECT_EQ(colour(40, 42), 6u);
    EXPECT_EQ(colour(40, 43), 0u);
    EXPECT_EQ(colour(41, 40), 0u);

    // A sprite from X 0 to 640 covers pixels 0-639 of a 640-wide frame.
    GSRasterPrimitive wide = prim(kPrimSprite, 2);
    wide.context.FBW = 10;
    wide.context.SCAX1 = 700;
    wide.context.ZMSK = 1;
    vertex(wide, 0, 0, 63, 0), vertex(wide, 1, 640, 64, 9);
    wide.attributes.IIP = 1;
    backend.drawPrimitive(wide);
    EXPECT_EQ(backend.readPixel(kPsmC32, 0, 10, 0, 63), 9u);
    EXPECT_EQ(backend.readPixel(kPsmC32, 0, 10, 639, 63), 9u);
    EXPECT_EQ(backend.readPixel(kPsmC32, 0, 10, 640, 63), 0u);

    // A flat textured line is drawn in vertex 1's colour, both end points included.
    GSRasterPrimitive line = prim(kPrimLine, 2);
    vertex(line, 0, 50, 50, 7), vertex(line, 1, 53, 50, 8);
    line.attributes.TME = 1;
    backend.drawPrimitive(line);
    EXPECT_EQ(colour(50, 50), 8u);
    EXPECT_EQ(colour(53, 50), 8u);

    // A textured point is drawn in its vertex colour: points take no texel.
    backend.writePixel(kPsmC32, kTexBase, 1, 0, 0, 0x11223344);
    GSRasterPrimitive point = texturedDot(0, 0, 0);
    point.attributes.type = kPrimPoint;
    point.count = 1;
    vertex(point, 0, 30, 30, 0x40302010);
    backend.drawPrimitive(point);
    EXPECT_EQ(colour(30, 30), 0x40302010u);

    // Outside the scissor nothing lands, whatever the coordinates.
    GSRasterPrimitive far = prim(kPrimSprite, 2);
    vertex(far, 0, -4000, -4000, 1), vertex(far, 1, 4095, 4095, 1);
    far.context.SCAX0 = far.context.SCAX1 = 60;
    far.context.SCAY0 = far.context.SCAY1 = 60;
    backend.drawPrimitive(far);
    EXPECT_EQ(colour(60, 60), 1u);
    EXPECT_EQ(colour(59, 60), 0u);
}

// Two rules of its own that the GS's differ from: a destination alpha test on
// a C_24 frame lets every pixel through (the GS draws nothing), and a texel
// written after a draw read its page stays unseen until TEXFLUSH (the
// software renderer always reads memory as it is).
TEST_F(GsCpuRasterizerTest, DestinationAlphaOnC24AndTheTexturePageUntilTexflush)
{
    GSRasterPrimitive p = dot(0, 0, 0x000000FF);
    p.context.PSM = kPsmC24;
    p.context.TEST = kZAlways | 1 << 14 | 1 << 15;  // DATE with DATM 1 over a pixel of alpha 0
    backend.drawPrimitive(p);
    EXPECT_EQ(backend.readPixel(kPsmC24, 0, 1, 0, 0), 0xFFu);

    const GSRasterPrimitive t = texturedDot(3, 3, 0);
    backend.writePixel(kPsmC32, kTexBase, 1, 3, 3, 0x11223344);
    backend.drawPrimitive(t);
    EXPECT_EQ(colour(0, 0), 0x11223344u);
    backend.writePixel(kPsmC32, kTexBase, 1, 3, 3, 0x55667788);
    backend.drawPrimitive(t);
    EXPECT_EQ(colour(0, 0), 0x11223344u);
    backend.flushTexturePageCache();
    backend.drawPrimitive(t);
    EXPECT_EQ(colour(0, 0), 0x55667788u);
}

}  // namespace
