// The hardware renderer's draw predicates and vertex rewrites.
#include "GSActiveConfig.h"
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Packs an ALPHA value for the blend ((A - B) * C >> 7) + D. Alpha(0, 1, 2, 1, 64) lands halfway
// between source and destination; with FIX 0 only the destination is left.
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

// One register state and the three answers it must give. Set bits in fbmsk protect frame bits, so
// 0x00FFFFFF leaves just alpha writable and 0xFF000000 just colour. alphaMax bounds the source
// alpha: at 0, a blend with C 0 and D 1 leaves the destination as it was.
struct PredicateCase {
    const char* name;
    uint32_t fbmsk;
    bool abe;
    uint64_t alpha;
    int32_t alphaMax;
    // Raw TEST bits: 1 | (2 << 12) turns the alpha test on with ATST 0, never pass, and AFAIL 2,
    // which lets failing pixels update depth alone.
    uint64_t test;
    bool colourWrite, usesSourceColour, usesSourceAlpha;
};

class GSRendererHWPredicates : public testing::TestWithParam<PredicateCase> {};

// With A equal to B the product is zero whatever C selects, so D alone decides: the destination
// needs no colour write, the source does.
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
    // No vertices are queued here, so the alpha range is planted by hand and marked valid.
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

// The last sprite is checked in full because its place in both buffers depends on the two before
// it: vertices from 2 * 4 = 8, indices from 2 * 6 = 12.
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
        // Positions and UV have four fraction bits, and UV holds U in its low half and V in its
        // high half: the corner (24, 12) is X 384, Y 192, UV 384 | 192 << 16.
        EXPECT_EQ(v[8 + c].X, corners[c][0] * 16);
        EXPECT_EQ(v[8 + c].Y, corners[c][1] * 16);
        EXPECT_EQ(v[8 + c].UV, static_cast<uint32_t>(corners[c][0] * 16) | (corners[c][1] * 16u << 16));
        EXPECT_EQ(v[8 + c].RGBA[0], 5);  // the second vertex's colour
    }
    // Corners run top left, top right, bottom left, bottom right; both triangles share the
    // diagonal from 9 to 10.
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
    // The next test counts on settings that allow no merge, so the guard stands before the global
    // config is changed.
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
    // The 16 sprites touch edge to edge and their texels step along with their positions, so 32
    // vertices shrink to the two corners of one 64 x 64 sprite.
    r.MergeSprites(s);
    ASSERT_EQ(r.vertexQueue->tail, 2u);
    const GSDrawVertex* v = r.vertexQueue->buffer;
    EXPECT_EQ(v[0].X, 0);
    EXPECT_EQ(v[0].Y, 0);
    EXPECT_EQ(v[1].X, 64 * 16);
    EXPECT_EQ(v[1].Y, 64 * 16);
    EXPECT_EQ(v[1].UV, (64u * 16) | (64u * 16 << 16));
}

// These two sprites also join edge to edge, but the config is left as it stands, so all four
// vertices stay.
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

// Position, texture and scissor all one rectangle.
TEST(GSRendererHWRewrite, ADrawReplacedByARectangle)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, 8, 8, 0, 0, 8, 8}, {8, 0, 16, 8, 8, 0, 16, 8}}, 1u << 8);
    // Gives the rewrite an entry to drop: a list made for the old sprites does not fit the single
    // new one.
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

TEST(GSRendererHWShuffle, BoxesSnapToEightPixelColumns)
{
    // Edges are left, top, right, bottom. With kind 1, 3 goes down to 0 and 13 up to 16. In the
    // last case x also loses its multiple of 8, so 10.2 becomes 2.
    struct Case {
        float in[4];
        int32_t kind;
        float out[4];
    };
    const Case cases[] = {
        {{3.0f, 0.0f, 13.0f, 16.0f}, 1, {0.0f, 0.0f, 16.0f, 16.0f}},
        {{8.0f, 0.0f, 24.0f, 8.0f}, 2, {0.0f, 0.0f, 16.0f, 8.0f}},       // left on an odd column moves left
        {{8.0f, 0.0f, 16.0f, 8.0f}, 2, {0.0f, 0.0f, 16.0f, 8.0f}},       // 8 wide: out to 16s
        {{4.0f, 3.5f, 28.0f, 12.5f}, 3, {0.0f, 3.0f, 32.0f, 13.0f}},     // fractions dropped towards 8s
        {{10.2f, 10.7f, 11.4f, 11.9f}, 8, {2.0f, 10.0f, 4.0f, 12.0f}},   // the 2 x 2 case floors
    };
    for (const Case& c : cases) {
        float box[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        GSRendererHW::SnapShuffleBox(box, c.kind);
        for (int e = 0; e < 4; e++)
            EXPECT_FLOAT_EQ(box[e], c.out[e]) << c.in[0] << " edge " << e;
    }
}

// One strip of a split shuffle: a C_32 frame at FBP 0 of the given width,
// the position starting posLeft in, its texture at 0; the next draw (the
// context recorded at the last kick) one strip on.
void ShuffleStrip(HWRendererRig& rig, int32_t posLeft, uint32_t fbw)
{
    GSRendererHW& r = *rig.renderer;
    // 0x110 sets TME and FST. The position starts at posLeft and the texture at 0, so posLeft is
    // the gap between the two.
    rig.QueueSprites({{posLeft, 0, 64, 32, 0, 0, 64, 32}}, 0x110);
    FRAMERegister frame;
    frame.FBW = fbw;
    r.context->FRAME = frame.u64;
    TEX0Register tex0;
    tex0.TBP0 = 0x1000;
    tex0.TBW = 1;
    r.context->TEX0 = tex0.u64;
    r.context->pixelScissor[2] = r.context->pixelScissor[3] = 2048;
    r.CaptureDrawContext();
    r.env.ctxt[0] = *r.context;
    // FBP counts pages and TBP0 blocks, 32 to a page: for fbw 1 the next strip has FBP 1 and TBP0
    // 0x1020. The draw is already captured, so only the recorded context moves on.
    frame.FBP = fbw;
    tex0.TBP0 = 0x1000 + fbw * 32;
    r.env.ctxt[0].FRAME = frame.u64;
    r.env.ctxt[0].TEX0 = tex0.u64;
    r.drawnContextIndex = 0;
    r.dirtyRegisters = kDirtyFrame | kDirtyTex0;
    r.currentVertex.UV = 0;
}

TEST(GSRendererHWShuffle, AStripFoldsWhenItsTextureIsAtMostEightPixelsAside)
{
    // A fold leaves its run in m_split_shuffle, so each offset gets a fresh rig.
    for (int32_t posLeft : {8, 9}) {
        HWRendererRig rig;
        ShuffleStrip(rig, posLeft, 1);
        EXPECT_EQ(rig.renderer->TryFoldSplitDraw(MakeTex0(0x1000, 1, PSM_C_32, 6, 5), {0, 0, 64, 64}), posLeft == 8)
            << posLeft;
    }
}

TEST(GSRendererHWShuffle, ARunWithNoWidthCountsAsOnePageWide)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    ShuffleStrip(rig, 0, 1);
    // FBW 1 takes the target's width, here 0.
    ASSERT_TRUE(r.TryFoldSplitDraw(MakeTex0(0x1000, 0, PSM_C_32, 6, 5), {0, 0, 64, 64}));
    EXPECT_EQ(r.m_split_shuffle.width, 1u);
    EXPECT_EQ(r.m_split_shuffle.pages, 1u);
    EXPECT_EQ(r.m_split_shuffle.rows, 1u);
    ShuffleStrip(rig, 0, 1);
    r.env.ctxt[0].FRAME = r.context->FRAME | 2;  // FBP + pages so far + 1
    // One page is already in the run, so the next strip lies two pages from the start, at TBP0
    // 0x1040.
    r.env.ctxt[0].TEX0 = (r.context->TEX0 & ~0x3FFFull) | (0x1000 + 2 * 32);
    ASSERT_TRUE(r.TryFoldSplitDraw(MakeTex0(0x1000, 0, PSM_C_32, 6, 5), {0, 0, 64, 64}));
    EXPECT_EQ(r.m_split_shuffle.pages, 2u);
    EXPECT_EQ(r.m_split_shuffle.rows, 2u);
    // The rewritten draw reads from the run's own texture base, 0x1000, not from the following
    // strip's 0x1040.
    r.ApplyPendingSplit();
    EXPECT_EQ(TEX0Register(r.m_draw_ctx.TEX0).TBP0, 0x1000u);
    EXPECT_LE(r.drawRect[2], 2048);
    EXPECT_LE(r.drawRect[3], 2048);
}

}  // namespace
