// The hardware-draw stages by selector on llvmpipe, one table per stage: the
// pixel stage's steps, the texel fetch by sampling selector, and the
// expanding vertex stage. Each case draws a flat quad over a 4 x 4 target and
// reads one pixel back.
#include "GLHardwareDrawHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr RGBA kClear = {0.2f, 0.4f, 0.6f, 0.8f};
constexpr float kStoredDepth = 0.25f;
constexpr uint32_t kVertexZ = 0x80000000u; // depth 0.5

float B(float byte) { return byte / 255.0f; }

struct StageCase {
    const char* name;
    std::function<void(HardwareDraw&)> setup;
    RGBA expected;      // the target at pixel (1, 1) after the draw
    float depth = -1;   // and its depth, when not negative
    float tolerance = 1e-6f;
};

HardwareDraw FlatQuad(std::array<uint8_t, 4> colour)
{
    HardwareDraw d;
    d.vs = {{"VS_FST", "1"}};
    d.ps = {{"PS_FST", "1"}, {"PS_TFX", "4"}};
    d.vertices = FullQuad(4, 4, colour, kVertexZ);
    d.clear = kClear;
    d.storedDepth = kStoredDepth;
    return d;
}

void Set(HardwareDraw& d, const char* name, int value) { SetMacro(d.ps, name, value); }

void Texel(HardwareDraw& d, std::array<float, 4> bytes) { FillTexture(d, bytes); }

void Colour(HardwareDraw& d, std::array<uint8_t, 4> colour) { d.vertices = FullQuad(4, 4, colour, kVertexZ); }

void Blend(HardwareDraw& d, int a, int b, int c, int dd)
{
    Set(d, "PS_BLEND_A", a);
    Set(d, "PS_BLEND_B", b);
    Set(d, "PS_BLEND_C", c);
    Set(d, "PS_BLEND_D", dd);
}

void RunTable(std::initializer_list<StageCase> cases, std::array<uint8_t, 4> colour = {10, 20, 30, 40})
{
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        HardwareDraw d = FlatQuad(colour);
        c.setup(d);
        const DrawResult r = DrawHardware(d);
        ASSERT_TRUE(r.ok) << r.error;
        const RGBA px = r.pixel(1, 1, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(px[i], c.expected[i], c.tolerance) << "channel " << i << " (x 255: " << px[i] * 255 << ")";
        if (c.depth >= 0) {
            EXPECT_EQ(r.depth[5], c.depth);
        }
    }
}

const RGBA kKept = kClear;

TEST(GLHardwareDrawTable, PixelStage)
{
    const auto atst = [](int mode, float aref, int afail = 0) {
        return [=](HardwareDraw& d) {
            Set(d, "PS_ATST", mode);
            Set(d, "PS_AFAIL", afail);
            d.cbPs.FogColor_AREF[3] = aref;
        };
    };
    const RGBA drawn = {B(10), B(20), B(30), B(40)};
    RunTable({
        // atst EQUAL passes within half a unit of AREF, on both sides.
        {"EQUAL 40.5 passes 40", atst(3, 40.5f), drawn},
        {"EQUAL 39.5 passes 40", atst(3, 39.5f), drawn},
        {"EQUAL 39.4 fails 40", atst(3, 39.4f), kKept},
        {"NOTEQUAL 40.5 passes 40", atst(4, 40.5f), drawn},
        {"NOTEQUAL 40.4 fails 40", atst(4, 40.4f), kKept},
        {"LEQUAL 40 passes 40", atst(1, 40), drawn},
        {"GEQUAL 41 fails 40", atst(2, 41), kKept},
        // Each failure mode: KEEP discards; FB_ONLY writes colour, keeps the
        // stored depth; ZB_ONLY writes depth, keeps the colour; RGB_ONLY
        // keeps the target's alpha; RGB_ONLY_SW_Z also the stored depth.
        {"afail KEEP", atst(1, 0, 0), kKept, 1.0f},
        {"afail FB_ONLY", atst(1, 0, 1), drawn, kStoredDepth},
        {"afail ZB_ONLY", atst(1, 0, 2), kKept, 0.5f},
        {"afail RGB_ONLY", atst(1, 0, 3), {B(10), B(20), B(30), kClear[3]}, 0.5f},
        {"afail RGB_ONLY_SW_Z", atst(1, 0, 5), {B(10), B(20), B(30), kClear[3]}, kStoredDepth},
        {"afail passing keeps nothing", atst(1, 255, 5), drawn, 0.5f},
        // RGB_ONLY_DSB: the second output's alpha keeps the target's alpha
        // through the blend unit.
        {"afail RGB_ONLY_DSB fails",
         [&](HardwareDraw& d) {
             atst(1, 0, 4)(d);
             d.state = [] {
                 glEnable(GL_BLEND);
                 glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA);
             };
         },
         {B(10), B(20), B(30), kClear[3]}},
        {"afail RGB_ONLY_DSB passes",
         [&](HardwareDraw& d) {
             atst(1, 255, 4)(d);
             d.state = [] {
                 glEnable(GL_BLEND);
                 glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_SRC1_ALPHA, GL_ONE_MINUS_SRC1_ALPHA);
             };
         },
         drawn},
        // Destination alpha: the target copy's alpha 0.8 is above 127.5/255
        // and below 254.5/255.
        {"date 5 discards above", [](HardwareDraw& d) { Set(d, "PS_DATE", 5); }, kKept},
        {"date 6 keeps above", [](HardwareDraw& d) { Set(d, "PS_DATE", 6); }, drawn},
        {"date 5 with rta_correction keeps",
         [](HardwareDraw& d) {
             Set(d, "PS_DATE", 5);
             Set(d, "PS_RTA_CORRECTION", 1);
         },
         {B(10), B(20), B(30), 40.0f / 128.0f}},
        {"date 6 reads green with write_rg",
         [](HardwareDraw& d) {
             Set(d, "PS_DATE", 6);
             Set(d, "PS_WRITE_RG", 1);
         },
         kKept},
        {"date 3 keeps the first primitive", [](HardwareDraw& d) { Set(d, "PS_DATE", 3); }, drawn},
        {"date 3 discards past the image",
         [](HardwareDraw& d) {
             Set(d, "PS_DATE", 3);
             d.primMin = -1;
         },
         kKept},
        {"scanmsk 2 keeps odd lines", [](HardwareDraw& d) { Set(d, "PS_SCANMSK", 2); }, drawn},
        {"scanmsk 3 drops odd lines", [](HardwareDraw& d) { Set(d, "PS_SCANMSK", 3); }, kKept},
        {"fixed_one_a", [](HardwareDraw& d) { Set(d, "PS_FIXED_ONE_A", 1); }, {B(10), B(20), B(30), B(128)}},
        {"aa1 interior coverage", [](HardwareDraw& d) { Set(d, "PS_AA1", 2); }, {B(10), B(20), B(30), B(128)}},
        {"aa1 with abe keeps other alphas",
         [](HardwareDraw& d) {
             Set(d, "PS_AA1", 2);
             Set(d, "PS_ABE", 1);
         },
         drawn},
        {"fba adds 128", [](HardwareDraw& d) { Set(d, "PS_FBA", 1); }, {B(10), B(20), B(30), B(168)}},
        // Hardware-blend helpers without software blend.
        {"blend_hw 1 sets 255", [](HardwareDraw& d) { Set(d, "PS_BLEND_HW", 1); }, {1, 1, 1, B(40)}},
        {"blend_hw 4 sets 127.5", [](HardwareDraw& d) { Set(d, "PS_BLEND_HW", 4); }, {0.5f, 0.5f, 0.5f, B(40)}},
        {"dither 2 adds", [](HardwareDraw& d) {
             Set(d, "PS_DITHER", 2);
             d.cbPs.DitherMatrix[1][1] = -3;
         },
         {B(7), B(17), B(27), B(40)}},
        {"dither 2 with round_inv subtracts", [](HardwareDraw& d) {
             Set(d, "PS_DITHER", 2);
             Set(d, "PS_ROUND_INV", 1);
             d.cbPs.DitherMatrix[1][1] = -3;
         },
         {B(13), B(23), B(33), B(40)}},
        {"fbmask merges bits",
         [](HardwareDraw& d) {
             Colour(d, {0xAB, 0xCD, 0xEF, 0x12});
             Set(d, "PS_FBMASK", 1);
             const int32_t mask[4] = {0xF0, 0xF0, 0x0F, 0xFF};
             std::copy(mask, mask + 4, d.cbPs.FbMask);
         },
         // Target bytes (51, 102, 153, 204) = (0x33, 0x66, 0x99, 0xCC).
         {B(0x3B), B(0x6D), B(0xE9), B(0xCC)}},
    });
}

// Blending in the shader over the target copy (bytes 51, 102, 153, 204).
TEST(GLHardwareDrawTable, SoftwareBlend)
{
    RunTable({
        // (Cs - Cd) x Af + Cd with Af 0.5.
        {"Cs Cd Af Cd",
         [](HardwareDraw& d) {
             Blend(d, 0, 1, 2, 1);
             d.cbPs.TA_MaxDepth_Af[3] = 0.5f;
         },
         {B(125), B(101), B(101), B(128)}},
        // pabe: an alpha below 128 does not blend, the colour stays.
        {"pabe alpha 127",
         [](HardwareDraw& d) {
             Blend(d, 0, 1, 2, 1);
             Set(d, "PS_PABE", 1);
             d.cbPs.TA_MaxDepth_Af[3] = 0.5f;
             Colour(d, {200, 100, 50, 127});
         },
         {B(200), B(100), B(50), B(127)}},
        {"pabe alpha 128",
         [](HardwareDraw& d) {
             Blend(d, 0, 1, 2, 1);
             Set(d, "PS_PABE", 1);
             d.cbPs.TA_MaxDepth_Af[3] = 0.5f;
         },
         {B(125), B(101), B(101), B(128)}},
        // blend_mix 1: (A - B) x C + D - 124/256, before the GPU rounds.
        {"blend_mix 1",
         [](HardwareDraw& d) {
             Blend(d, 0, 2, 2, 2);
             Set(d, "PS_BLEND_MIX", 1);
             d.cbPs.TA_MaxDepth_Af[3] = 0.5f;
             Colour(d, {1, 1, 1, 128});
         },
         {B(0.5f - 124.0f / 256), B(0.5f - 124.0f / 256), B(0.5f - 124.0f / 256), B(128)}},
        // A 16-bit target: 7 added with round_inv, then 5 bits kept.
        {"16-bit round_inv",
         [](HardwareDraw& d) {
             Blend(d, 0, 2, 2, 2);
             Set(d, "PS_DST_FMT", 2);
             Set(d, "PS_ROUND_INV", 1);
             d.cbPs.TA_MaxDepth_Af[3] = 1.0f;
             Colour(d, {100, 9, 255, 200});
         },
         {B(104), B(16), B(248), B(128)}},
        {"16-bit without round_inv",
         [](HardwareDraw& d) {
             Blend(d, 0, 2, 2, 2);
             Set(d, "PS_DST_FMT", 2);
             d.cbPs.TA_MaxDepth_Af[3] = 1.0f;
             Colour(d, {100, 9, 255, 200});
         },
         {B(96), B(8), B(248), B(128)}},
        // A result above 255 clamps, or wraps with colclip.
        {"clamps",
         [](HardwareDraw& d) {
             Blend(d, 0, 2, 2, 2);
             d.cbPs.TA_MaxDepth_Af[3] = 1.5f;
             Colour(d, {200, 100, 0, 128});
         },
         {1, B(150), 0, B(128)}},
        {"colclip wraps",
         [](HardwareDraw& d) {
             Blend(d, 0, 2, 2, 2);
             Set(d, "PS_COLCLIP", 1);
             d.cbPs.TA_MaxDepth_Af[3] = 1.5f;
             Colour(d, {200, 100, 0, 128});
         },
         {B(44), B(150), 0, B(128)}},
    }, {200, 100, 50, 128});
}

// The texel T by sampling selector, through DECAL so the target shows it.
TEST(GLHardwareDrawTable, Sampling)
{
    // 256 palette entries: entry i = (i, 255 - i, i / 2, 255).
    std::vector<float> palette;
    for (int i = 0; i < 256; i++)
        palette.insert(palette.end(), {B(i), B(255 - i), B(std::floor(i / 2.0f)), 1});
    const auto entry = [](int i) { return RGBA{B(i), B(255 - i), B(std::floor(i / 2.0f)), 1}; };
    const auto decal = [&](HardwareDraw& d) {
        Set(d, "PS_TFX", 1);
        d.palette = palette;
        d.cbPs.TA_MaxDepth_Af[0] = 0.5f; // TA0
        d.cbPs.TA_MaxDepth_Af[1] = 0.75f; // TA1
    };
    // A 4 x 4 source whose texel (x, y) is (x, y, x + 4 y, 255) x 16.
    const auto grid = [](HardwareDraw& d) {
        d.texture.clear();
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                d.texture.insert(d.texture.end(), {B(16 * x), B(16 * y), B(16 * (x + 4 * y)), 1});
        d.cbPs.WH[0] = d.cbPs.WH[2] = 4;
        d.cbPs.WH[1] = d.cbPs.WH[3] = 4;
    };
    const auto gridTexel = [](int x, int y) { return RGBA{B(16 * x), B(16 * y), B(16 * (x + 4 * y)), 1}; };
    // Normalised coordinates (fst 0) at one point for the whole quad.
    const auto st = [](float s, float t) {
        return [=](HardwareDraw& d) {
            Set(d, "PS_FST", 0);
            for (DrawVertex& v : d.vertices) {
                v.st[0] = s;
                v.st[1] = t;
                v.q = 1;
            }
        };
    };
    const auto raw = [&](uint32_t word, int depthFmt) {
        return [=](HardwareDraw& d) {
            decal(d);
            Set(d, "PS_DEPTH_FMT", depthFmt);
            d.texture.clear();
            for (int i = 0; i < 16; i++)
                d.texture.insert(d.texture.end(), {std::ldexp(static_cast<float>(word), -32), 0, 0, 0});
            d.cbPs.ScaleFactor[0] = 1.0f / 16;
        };
    };
    const auto channel = [&](int n) {
        return [=](HardwareDraw& d) {
            decal(d);
            Texel(d, {10, 20, 30, 40});
            Set(d, "PS_CHANNEL_FETCH", n);
        };
    };
    RunTable({
        {"REGION_REPEAT -0.25 becomes 0.75",
         [&](HardwareDraw& d) {
             decal(d);
             grid(d);
             st(-0.25f, 0.125f)(d);
             Set(d, "PS_WMS", 3);
             d.cbPs.MinMax[0] = std::bit_cast<float>(3u); // AND mask
             d.cbPs.MinMax[2] = std::bit_cast<float>(0u); // OR fix
         },
         gridTexel(3, 0)},
        {"REGION_CLAMP",
         [&](HardwareDraw& d) {
             decal(d);
             grid(d);
             st(0.9f, 0.625f)(d);
             Set(d, "PS_WMS", 2);
             d.cbPs.MinMax[0] = 0.25f;
             d.cbPs.MinMax[2] = 0.5f;
         },
         gridTexel(2, 2)},
        {"region_rect repeats horizontally, clamps vertically",
         [&](HardwareDraw& d) {
             decal(d);
             grid(d);
             st(1.3f, 1.5f)(d);
             Set(d, "PS_REGION_RECT", 1);
             Set(d, "PS_WMS", 0);
             Set(d, "PS_WMT", 1);
             d.cbPs.STRange[2] = d.cbPs.STRange[3] = 3;
         },
         gridTexel(1, 3)},
        {"region_rect clamps to its rectangle",
         [&](HardwareDraw& d) {
             decal(d);
             grid(d);
             st(0.9f, 0.1f)(d);
             Set(d, "PS_REGION_RECT", 1);
             Set(d, "PS_WMS", 1);
             Set(d, "PS_WMT", 1);
             d.cbPs.STRange[0] = 1;
             d.cbPs.STRange[1] = 1;
             d.cbPs.STRange[2] = d.cbPs.STRange[3] = 2;
         },
         gridTexel(2, 1)},
        {"pal_fmt 1 low nibble",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 0x5A});
             Set(d, "PS_PAL_FMT", 1);
         },
         entry(0xA)},
        {"pal_fmt 2 high nibble",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 0x5A});
             Set(d, "PS_PAL_FMT", 2);
         },
         entry(0x5)},
        {"pal_fmt 3 alpha 1 reads 255",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 255});
             Set(d, "PS_PAL_FMT", 3);
         },
         entry(255)},
        {"pal_fmt 2 alpha 1 reads 15",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 255});
             Set(d, "PS_PAL_FMT", 2);
         },
         entry(15)},
        // Alpha expansion: TA0 = 127.5, TA1 = 191.25.
        {"24-bit black with aem",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 99});
             Set(d, "PS_AEM_FMT", 1);
             Set(d, "PS_AEM", 1);
         },
         {0, 0, 0, 0}},
        {"24-bit black without aem",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 99});
             Set(d, "PS_AEM_FMT", 1);
         },
         {0, 0, 0, B(127.5f)}},
        {"24-bit colour with aem",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {1, 0, 0, 99});
             Set(d, "PS_AEM_FMT", 1);
             Set(d, "PS_AEM", 1);
         },
         {B(1), 0, 0, B(127.5f)}},
        {"16-bit low bits only with aem",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {7, 7, 7, 0});
             Set(d, "PS_AEM_FMT", 2);
             Set(d, "PS_AEM", 1);
         },
         {B(7), B(7), B(7), 0}},
        {"16-bit low bits only without aem",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {7, 7, 7, 0});
             Set(d, "PS_AEM_FMT", 2);
         },
         {B(7), B(7), B(7), B(127.5f)}},
        {"16-bit alpha bit",
         [&](HardwareDraw& d) {
             decal(d);
             Texel(d, {0, 0, 0, 255});
             Set(d, "PS_AEM_FMT", 2);
             Set(d, "PS_AEM", 1);
         },
         {0, 0, 0, B(191.25f)}},
        {"depth_fmt 1 bytes", raw(0x12345600u, 1), {0, B(0x56), B(0x34), B(0x12)}},
        {"depth_fmt 2 of 0x8001", raw(0x8001u, 2), {B(8), 0, 0, B(128)}},
        {"tales_of_abyss_hle on 0x1234",
         [&](HardwareDraw& d) {
             raw(0x1234u, 1)(d);
             Set(d, "PS_TALES_OF_ABYSS_HLE", 1);
         },
         entry(0x12)},
        {"urban_chaos_hle on 0x1234",
         [&](HardwareDraw& d) {
             raw(0x1234u, 1)(d);
             Set(d, "PS_URBAN_CHAOS_HLE", 1);
         },
         // Green gains min(0x12 x 36, 255).
         {B(0x34), 1, B(0x1A), 1}},
        // Texel (x, y) holds ((x + 4 y) << 8) | 0x34; the offset (1, 2)
        // moves pixel (1, 1) to texel (2, 3).
        {"tales_of_abyss_hle at the pixel plus the channel offset",
         [&](HardwareDraw& d) {
             raw(0, 1)(d);
             Set(d, "PS_TALES_OF_ABYSS_HLE", 1);
             for (int i = 0; i < 16; i++)
                 d.texture[i * 4] = std::ldexp(static_cast<float>(i << 8 | 0x34), -32);
             d.cbPs.ChannelShuffleOffset[0] = 1;
             d.cbPs.ChannelShuffleOffset[1] = 2;
         },
         entry(14)},
        {"channel red", channel(1), entry(10)},
        {"channel green", channel(2), entry(20)},
        {"channel blue", channel(3), entry(30)},
        {"channel alpha", channel(4), entry(40)},
        {"channel rgb", channel(5), {B(10), B(255 - 20), B(15), 1}},
        {"channel gXbY",
         [&](HardwareDraw& d) {
             channel(6)(d);
             const int32_t shuffle[4] = {0xF0, 4, 0x0F, 4};
             std::copy(shuffle, shuffle + 4, d.cbPs.ChannelShuffle);
         },
         // (20 >> 4) & 0x0F | (30 << 4) & 0xF0 = 0xE1.
         {B(0xE1), B(0xE1), B(0xE1), B(0xE1)}},
        {"tex_is_fb reads the target", [&](HardwareDraw& d) {
             decal(d);
             Set(d, "PS_TEX_IS_FB", 1);
         },
         {B(51), B(102), B(153), B(204)}},
    });
}

// sw_aniso: pixel 1's centre maps to texel 6 (6.5 with the offset); the
// samples lie evenly along the 4-texel major axis, min(4, N) of them.
TEST(GLHardwareDrawTable, AnisotropicFilteringAveragesAlongTheMajorAxis)
{
    struct Case {
        int samples;
        uint16_t uOffset;
        float expected;
    } cases[] = {
        {0, 8, 36},  // off: texel 6
        {8, 0, 31},  // 4 samples: texels 4-7, (16 + 25 + 36 + 49) / 4 truncated
        {2, 8, 37},  // 2 samples: texels 5 and 7, (25 + 49) / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        const DrawResult r = DrawHardware(AnisotropicDraw(c.samples, c.uOffset));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_FLOAT_EQ(r.pixel(1, 1, 4)[0] * 255.0f, c.expected);
    }
}

// zfloor leaves every depth a multiple of 2^-32; a slope over tiny Z values
// has fractions of it without.
TEST(GLHardwareDrawTable, ZfloorKeepsWholeUnits)
{
    for (int zfloor : {0, 1}) {
        SCOPED_TRACE(zfloor);
        HardwareDraw d = FlatQuad({0, 0, 0, 0});
        Set(d, "PS_ZFLOOR", zfloor);
        for (DrawVertex& v : d.vertices)
            v.z = v.xy[0] ? 7 : 0;
        const DrawResult r = DrawHardware(d);
        ASSERT_TRUE(r.ok) << r.error;
        int fractional = 0;
        for (float depth : r.depth) {
            const double units = std::ldexp(static_cast<double>(depth), 32);
            fractional += units != std::floor(units);
        }
        if (zfloor) {
            EXPECT_EQ(fractional, 0);
        } else {
            EXPECT_GT(fractional, 0);
        }
    }
}

// The primitive-id passes: the first (ids 0) and second (id 1) triangles of
// the quad, or the largest id where the alpha does not qualify.
TEST(GLHardwareDrawTable, PrimIdInit)
{
    struct Case {
        int date;
        uint8_t alpha;
        bool qualifies;
    } cases[] = {{1, 128, true}, {1, 127, false}, {2, 127, true}, {2, 128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.date) + " alpha " + std::to_string(c.alpha));
        HardwareDraw d = FlatQuad({0, 0, 0, c.alpha});
        Set(d, "PS_DATE", c.date);
        const DrawResult r = DrawHardware(d);
        ASSERT_TRUE(r.ok) << r.error;
        const float first = c.qualifies ? 0.0f : 2147483647.0f;
        const float second = c.qualifies ? 1.0f : 2147483647.0f;
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(r.pixel(0, 0, 4)[i], first);
            EXPECT_EQ(r.pixel(3, 3, 4)[i], second);
        }
    }
}

// The expanding vertex stage: a line widened across one pixel row, and the
// 21 vertices of each antialiased triangle.
TEST(GLHardwareDrawTable, LineWidening)
{
    HardwareDraw d;
    d.vs = {{"VS_EXPAND", "2"}};
    d.ps = {{"PS_TFX", "4"}};
    // From (0, 2.5) to (4, 2.5) pixels, one pixel wide.
    d.vertices = {GSVertexAt(0, 40), GSVertexAt(64, 40)};
    d.cbVs.point_size[0] = d.cbVs.point_size[1] = 16.0f;
    // Top end: vertex 0, ids 0 (left) and 1 (right); bottom end: vertex 1,
    // ids 6 and 7.
    d.expandIds = {0, 1, 6, 1, 6, 7};
    const DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(r.pixel(x, y, 4)[0], y == 2 ? 1.0f : 0.0f) << x << ", " << y;
}

// Ids past the bound vertices and indices read the last ones: a point of
// the one vertex bound, an antialiased triangle of the last index word.
TEST(GLHardwareDrawTable, ExpansionReadsStayInsideTheBuffers)
{
    HardwareDraw d;
    d.vs = {{"VS_EXPAND", "1"}};
    d.ps = {{"PS_TFX", "4"}};
    d.vertices = {GSVertexAt(32, 16)};
    d.cbVs.point_size[0] = d.cbVs.point_size[1] = 16.0f;
    // Point 5 of a buffer of one.
    d.expandIds = {20, 21, 22, 21, 22, 23};
    DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(r.pixel(x, y, 4)[0], x == 2 && y == 1 ? 1.0f : 0.0f) << x << ", " << y;

    d.vs = {{"VS_EXPAND", "5"}};
    d.vertices = {GSVertexAt(0, 0), GSVertexAt(64, 0), GSVertexAt(0, 64)};
    d.indexWords = {0 | 1u << 16, 2};
    // Triangle 7: indices 21-23, far past the two words bound.
    d.expandIds.clear();
    for (uint32_t id = 7 * 21; id < 8 * 21; id++)
        d.expandIds.push_back(id);
    r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    // Indices 21, 22, 23 all read word 1 (2 | 0 << 16): the triangle (0, 2, 0).
    HardwareDraw inRange = d;
    inRange.indexWords = {0 | 2u << 16, 0};
    inRange.expandIds.clear();
    for (uint32_t id = 0; id < 21; id++)
        inRange.expandIds.push_back(id);
    const DrawResult expected = DrawHardware(inRange);
    ASSERT_TRUE(expected.ok) << expected.error;
    EXPECT_EQ(r.colour, expected.colour);
}

// A fringe pixel takes its attributes from the point of its edge at its
// major coordinate, as the GS's edge walk does, wherever across the edge it
// lies: above a top edge at Y 4.25 from depth 0.25 to 0.5, the fringe row
// holds the edge's depths, not the triangle's plane there (the third vertex
// moves depth down the triangle). The harness puts GS coordinate x on the
// left edge of pixel x, so its centre reads the edge at x + 0.5.
TEST(GLHardwareDrawTable, AntialiasedFringesTakeTheirEdgesAttributes)
{
    HardwareDraw d;
    d.width = d.height = 16;
    d.vs = {{"VS_EXPAND", "5"}};
    d.ps = {{"PS_TFX", "4"}, {"PS_AA1", "2"}};
    d.vertices = {GSVertexAt(16, 68), GSVertexAt(240, 68), GSVertexAt(16, 15 * 16)};
    d.vertices[0].z = 0x40000000u; // 0.25
    d.vertices[1].z = 0x80000000u; // 0.5
    d.vertices[2].z = 0x60000000u; // 0.375
    d.indexWords = {0 | 1u << 16, 2};
    for (uint32_t id = 0; id < 21; id++)
        d.expandIds.push_back(id);
    const DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    int fringe = 0;
    for (int x = 2; x < 14; x++) {
        const float depth = r.depth[4 * 16 + x];
        if (depth == 1.0f)
            continue;
        ++fringe;
        // The edge from pixel 1 to pixel 15 at pixel x.
        EXPECT_NEAR(depth, 0.25f + (float(x) - 0.5f) / 14.0f * 0.25f, 1e-4f) << x;
    }
    EXPECT_GT(fringe, 8);
}

TEST(GLHardwareDrawTable, AntialiasedTriangles)
{
    HardwareDraw d;
    d.width = d.height = 8;
    d.vs = {{"VS_EXPAND", "5"}};
    d.ps = {{"PS_TFX", "4"}, {"PS_AA1", "2"}};
    // Triangle 0 in the left half, triangle 1 in the right half.
    d.vertices = {GSVertexAt(16, 16), GSVertexAt(48, 16), GSVertexAt(16, 112),
                  GSVertexAt(80, 16), GSVertexAt(112, 16), GSVertexAt(80, 112)};
    d.indexWords = {0 | 1u << 16, 2 | 3u << 16, 4 | 5u << 16};
    d.cbVs.point_size[0] = d.cbVs.point_size[1] = 16.0f;
    // Ids 21 to 23: the second triangle's interior.
    d.expandIds = {21, 22, 23};
    DrawResult r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    int left = 0, right = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            if (r.pixel(x, y, 8)[0] != 0)
                (x < 4 ? left : right)++;
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
    // Interior pixels have full coverage.
    EXPECT_FLOAT_EQ(r.pixel(5, 2, 8)[3], 128.0f / 255.0f);

    // All 21 of the first triangle: the fringe adds pixels of partial
    // coverage around the interior.
    d.expandIds.clear();
    for (uint32_t id = 0; id < 21; id++)
        d.expandIds.push_back(id);
    r = DrawHardware(d);
    ASSERT_TRUE(r.ok) << r.error;
    int full = 0, partial = 0;
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            const float a = r.pixel(x, y, 8)[3] * 255.0f;
            full += std::abs(a - 128.0f) < 1e-3f;
            partial += a > 0.0f && a < 127.999f;
        }
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(partial, 0);
}

} // namespace
