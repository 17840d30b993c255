// The hardware renderer's draw predicates and vertex rewrites.
#include "GSActiveConfig.h"
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

namespace {

uint64_t Alpha(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fix)
{
    ALPHARegister r;
    r.A = a;
    r.B = b;
    r.C = c;
    r.D = d;
    r.FIX = fix;
    return r.u64;
}

struct PredicateCase {
    const char* name;
    uint32_t fbmsk;
    bool abe;
    uint64_t alpha;
    int32_t alphaMax;
    uint64_t test;
    bool colourWrite, usesSourceColour, usesSourceAlpha;
};

class GSRendererHWPredicates : public testing::TestWithParam<PredicateCase> {};

TEST_P(GSRendererHWPredicates, AnswerAsTheBlendSays)
{
    const PredicateCase& c = GetParam();
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    FRAMERegister frame;
    frame.PSM = PSM_C_32;
    frame.FBMSK = c.fbmsk;
    r.context->FRAME = frame.u64;
    r.context->ALPHA = c.alpha;
    r.context->TEST = c.test;
    r.drawnEnv.PRIM = c.abe ? 1u << 6 : 0;
    r.vertexTrace.alphaValid = 1;
    r.vertexTrace.alphaMax = c.alphaMax;
    r.CaptureDrawContext();
    EXPECT_EQ(r.ColourWriteNeeded(), c.colourWrite);
    EXPECT_EQ(r.BlendUsesSourceColour(), c.usesSourceColour);
    EXPECT_EQ(r.BlendUsesSourceAlpha(), c.usesSourceAlpha);
}

// Selectors: 0 source, 1 destination, 2 zero or FIX.
INSTANTIATE_TEST_SUITE_P(
    Blends, GSRendererHWPredicates,
    testing::Values(PredicateCase{"NoBlend", 0, false, 0, 128, 0, true, false, false},
                    PredicateCase{"OnlyAlphaWritable", 0x00FFFFFF, true, Alpha(0, 1, 2, 1, 0), 128, 0, true, false,
                                  false},
                    PredicateCase{"FixZeroKeepsColour", 0xFF000000, true, Alpha(0, 1, 2, 1, 0), 128, 0, false, false, false},
                    PredicateCase{"FixBlend", 0xFF000000, true, Alpha(0, 1, 2, 1, 64), 128, 0, true, true, false},
                    PredicateCase{"SourceAlphaBlend", 0xFF000000, true, Alpha(0, 1, 0, 1, 0), 128, 0, true, true, true},
                    PredicateCase{"SourceAlphaZero", 0xFF000000, true, Alpha(0, 1, 0, 1, 0), 0, 0, false, false, false},
                    PredicateCase{"AEqualsB", 0xFF000000, true, Alpha(1, 1, 0, 1, 0), 128, 0, false, false, false},
                    PredicateCase{"DIsSource", 0xFF000000, true, Alpha(1, 1, 0, 0, 0), 128, 0, true, true, false},
                    PredicateCase{"NeverPassesZOnly", 0, false, 0, 128, 1 | (2u << 12), false, false, false},
                    PredicateCase{"RgbMasked", 0x00FFFFFF, true, Alpha(0, 1, 0, 0, 0), 128, 0, true, false, false}),
    [](const testing::TestParamInfo<PredicateCase>& i) { return std::string(i.param.name); });

TEST(GSRendererHWRewrite, ThreeSpritesBecomeTwelveVerticesAndEighteenIndices)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 8, 8, 0, 0, 8, 8}, {8, 0, 16, 8, 8, 0, 16, 8}, {16, 4, 24, 12, 16, 4, 24, 12}}, 1u << 8);
    r.ExpandSpritesToTriangles();
    ASSERT_EQ(r.vertexQueue->tail, 12u);
    ASSERT_EQ(r.indexQueue->count, 18u);
    const GSDrawVertex* v = r.vertexQueue->buffer;
    const uint16_t corners[4][2] = {{16, 4}, {24, 4}, {16, 12}, {24, 12}};
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(v[8 + c].X, corners[c][0] * 16);
        EXPECT_EQ(v[8 + c].Y, corners[c][1] * 16);
        EXPECT_EQ(v[8 + c].UV, static_cast<uint32_t>(corners[c][0] * 16) | (corners[c][1] * 16u << 16));
        EXPECT_EQ(v[8 + c].RGBA[0], 5);  // the second vertex's colour
    }
    const uint16_t expected[6] = {8, 9, 10, 9, 10, 11};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(r.indexQueue->buffer[12 + i], expected[i]);
    EXPECT_EQ(v[0].X, 0);
    EXPECT_EQ(v[3].Y, 8 * 16);
}

TEST(GSRendererHWRewrite, LineIndicesExpandToQuadCorners)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    const uint16_t lines[6] = {0, 1, 2, 3, 5, 4};
    std::copy(lines, lines + 6, r.indexQueue->buffer);
    r.indexQueue->count = 6;
    r.ExpandLineIndices();
    ASSERT_EQ(r.indexQueue->count, 18u);
    for (int l = 0; l < 3; l++) {
        const uint16_t i0 = lines[2 * l], i1 = lines[2 * l + 1];
        const uint16_t want[6] = {uint16_t(4 * i0), uint16_t(4 * i0 + 1), uint16_t(4 * i1 + 2), uint16_t(4 * i0 + 1),
                                  uint16_t(4 * i1 + 2), uint16_t(4 * i1 + 3)};
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(r.indexQueue->buffer[6 * l + k], want[k]) << l << " " << k;
    }
}

TEST(GSRendererHWRewrite, AGridOfEqualSpritesMergesIntoOne)
{
    ConfigGuard guard;
    ActiveGSConfig.MergeSpriteDraws = true;
    ActiveGSConfig.UpscaleFactor = 2.0f;
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    std::vector<HWRendererRig::Sprite> grid;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            grid.push_back({x * 16, y * 16, x * 16 + 16, y * 16 + 16, x * 16, y * 16, x * 16 + 16, y * 16 + 16});
    rig.QueueSprites(grid, 1u << 8);
    r.vertexTrace.equal = 0xFFFFFFFF;
    auto* target = AddTestTarget(rig.cache(), *rig.device, 0, 1, PSM_C_32, 0, 64, 64);
    const GSTextureCache::Source* s = AddTestSource(rig.cache(), *rig.device, MakeTex0(0, 1, PSM_C_32, 6, 6), target);
    r.MergeSprites(s);
    ASSERT_EQ(r.vertexQueue->tail, 2u);
    const GSDrawVertex* v = r.vertexQueue->buffer;
    EXPECT_EQ(v[0].X, 0);
    EXPECT_EQ(v[0].Y, 0);
    EXPECT_EQ(v[1].X, 64 * 16);
    EXPECT_EQ(v[1].Y, 64 * 16);
    EXPECT_EQ(v[1].UV, (64u * 16) | (64u * 16 << 16));
}

TEST(GSRendererHWRewrite, MergeNeedsTheSettingAndUpscaling)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 16, 16, 0, 0, 16, 16}, {16, 0, 32, 16, 16, 0, 32, 16}}, 1u << 8);
    r.vertexTrace.equal = 0xFFFFFFFF;
    auto* target = AddTestTarget(rig.cache(), *rig.device, 0, 1, PSM_C_32, 0, 64, 64);
    r.MergeSprites(AddTestSource(rig.cache(), *rig.device, MakeTex0(0, 1, PSM_C_32, 6, 6), target));
    EXPECT_EQ(r.vertexQueue->tail, 4u);
}

TEST(GSRendererHWRewrite, ADrawReplacedByARectangle)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 8, 8, 0, 0, 8, 8}, {8, 0, 16, 8, 8, 0, 16, 8}}, 1u << 8);
    r.drawLists.push_back(1);
    const int32_t size[2] = {64, 64};
    r.ReplaceDrawWithRect({4, 8, 36, 40}, size);
    EXPECT_EQ(r.vertexQueue->tail, 2u);
    EXPECT_EQ(r.indexQueue->count, 2u);
    EXPECT_EQ(r.vertexQueue->buffer[1].X, 36 * 16);
    EXPECT_EQ(r.vertexQueue->buffer[0].UV, (4u * 16) | (8u * 16 << 16));
    EXPECT_EQ(r.drawRect[2], 36);
    EXPECT_EQ(r.context->pixelScissor[3], 40);
    EXPECT_TRUE(r.drawLists.empty());
    EXPECT_EQ(r.primitiveOverlap, 2);
}

}  // namespace
