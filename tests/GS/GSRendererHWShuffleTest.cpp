// Texture shuffles on the hardware renderer: the kind and channel mask of a
// draw, the second look once target and source are known, and the rewrite
// into one rectangle.
#include "GSRendererHWTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Sprite = HWRendererRig::Sprite;

constexpr uint64_t kTme = 0x10, kFst = 0x100;
constexpr uint32_t kFrameBlock = 0x400;  // FBP 0x20

struct ShuffleDraw {
    std::vector<Sprite> sprites;
    uint32_t tpsm = PSM_C_16;
    uint32_t tbp = 0x1000;
    uint32_t fbmsk = 0;
    uint64_t clamp = 1;  // WMS clamp
    bool triangles = false;
};

// Queues the draw with a C_16 frame at kFrameBlock as the context's and the
// working registers.
void Queue(HWRendererRig& rig, const ShuffleDraw& d)
{
    GSRendererHW& r = *rig.renderer;
    if (d.triangles) {
        // One pair of triangles per sprite: corners LT, RT, LB, RB.
        std::vector<Sprite> corners;
        for (const Sprite& s : d.sprites) {
            corners.push_back({s.x0, s.y0, s.x1, s.y0, s.u0, s.v0, s.u1, s.v0});
            corners.push_back({s.x0, s.y1, s.x1, s.y1, s.u0, s.v1, s.u1, s.v1});
        }
        rig.QueueSprites(corners, kTme | kFst);
        r.drawnEnv.PRIM = 3 | kTme | kFst;
        r.vertexTrace.primClass = GS_TRIANGLE_CLASS;
        uint16_t* idx = r.indexQueue->buffer;
        uint32_t n = 0;
        for (uint16_t q = 0; q < d.sprites.size(); q++)
            for (uint16_t k : {0, 1, 2, 1, 2, 3})
                idx[n++] = static_cast<uint16_t>(4 * q + k);
        r.SetQueueCounts(static_cast<uint32_t>(d.sprites.size() * 4), n);
    } else {
        rig.QueueSprites(d.sprites, kTme | kFst);
    }
    r.env.PRIM = r.drawnEnv.PRIM;  // the state's PRIM the measuring reads
    r.pairTestsComputed[0] = r.pairTestsComputed[1] = 0;
    TEX0Register tex0;
    tex0.TBP0 = d.tbp;
    tex0.TBW = 1;
    tex0.PSM = d.tpsm;
    tex0.TW = 6;
    tex0.TH = 6;
    FRAMERegister frame;
    frame.FBP = kFrameBlock / 32;
    frame.FBW = 1;
    frame.PSM = PSM_C_16;
    frame.FBMSK = d.fbmsk;
    r.context->TEX0 = tex0.u64;
    r.context->FRAME = frame.u64;
    r.context->CLAMP = d.clamp;
    r.context->pixelScissor[2] = r.context->pixelScissor[3] = 2048;
    r.CaptureDrawContext();
}

uint64_t RegionRepeat(uint32_t minu, uint32_t maxu)
{
    CLAMPRegister c;
    c.WMS = 3;
    c.MINU = minu;
    c.MAXU = maxu;
    return c.u64;
}

struct KindCase {
    const char* name;
    ShuffleDraw draw;
    int32_t kind;
    uint32_t mask;
};

class GSRendererHWShuffleKind : public testing::TestWithParam<KindCase> {};

TEST_P(GSRendererHWShuffleKind, DetectsKindAndMask)
{
    const KindCase& c = GetParam();
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    Queue(rig, c.draw);
    r.m_texture_shuffle = {5, 5, true};
    r.DetectTextureShuffle();
    EXPECT_EQ(r.m_texture_shuffle.kind, c.kind);
    EXPECT_EQ(r.m_texture_shuffle.mask, c.mask);
    EXPECT_FALSE(r.m_texture_shuffle.flag);
}

const Sprite k8x8At0{0, 0, 8, 8, 0, 0, 8, 8};
const Sprite k8x8Transposed{8, 0, 16, 8, 0, 8, 8, 16};  // 8 across in position, 8 down in texture

INSTANTIATE_TEST_SUITE_P(
    Draws, GSRendererHWShuffleKind,
    testing::Values(
        // Offset 8 with a plain clamp; narrow at column 8: blue and alpha.
        KindCase{"offset8", {{{8, 0, 16, 8, 0, 0, 8, 8}}}, 2, 0x05},
        KindCase{"offset8Triangles", {{{8, 0, 16, 8, 0, 0, 8, 8}}, PSM_C_16, 0x1000, 0, 1, true}, 2, 0x05},
        // Aligned, FBMSK 2^14 - 1 keeping the low byte: the high channels.
        KindCase{"aligned", {{{0, 0, 16, 16, 32, 0, 48, 16}}, PSM_C_16, 0x1000, 0x3FFF}, 1, 0xA0},
        KindCase{"regionColumns", {{{0, 0, 16, 16, 0, 0, 16, 16}}, PSM_C_16, 0x1000, 0, RegionRepeat(7, 0)}, 3, 0x35},
        KindCase{"regionMaxu8", {{{0, 0, 16, 16, 0, 0, 16, 16}}, PSM_C_16, 0x1000, 0, RegionRepeat(9, 8)}, 3, 0xCA},
        KindCase{"minu15", {{{16, 0, 32, 16, 16, 0, 32, 16}}, PSM_C_16, 0x1000, 0, RegionRepeat(15, 16)}, 4, 0xF0},
        KindCase{"mirrored", {{{0, 0, 16, 16, 16, 0, 0, 16}}}, 5, 0x0F},
        KindCase{"transposed", {{k8x8At0, k8x8Transposed}}, 6, 0x30},
        KindCase{"transposedRows", {{k8x8At0, k8x8Transposed, {0, 25, 8, 33, 0, 0, 8, 8}}}, 9, 0x30},
        KindCase{"transposed32", {{k8x8At0, k8x8Transposed}, PSM_C_32, 0x1000, 0xFFFF}, 7, 0x100},
        KindCase{"transposed32Unmasked", {{k8x8At0, k8x8Transposed}, PSM_C_32}, 0, 0},
        KindCase{"twoByTwo", {{{0, 0, 2, 2, 0, 0, 1, 1}}}, 8, 0x30},
        // Reading its own frame never keeps mask bits 4 to 7.
        KindCase{"twoByTwoOwnFrame", {{{0, 0, 2, 2, 0, 0, 1, 1}}, PSM_C_16, kFrameBlock}, 8, 0x00},
        KindCase{"texelsNotPixels", {{{0, 0, 16, 16, 0, 0, 32, 16}}}, 0, 0},
        KindCase{"notEightWide", {{{0, 0, 12, 12, 0, 0, 12, 12}}}, 0, 0}),
    [](const testing::TestParamInfo<KindCase>& i) { return std::string(i.param.name); });

TEST(GSRendererHWShuffle, OnlySixteenBitFramesAndTexturedSpritesOrPairs)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    Queue(rig, {{{8, 0, 16, 8, 0, 0, 8, 8}}});
    r.drawnEnv.PRIM &= ~kTme;
    EXPECT_EQ(r.DetectSpriteShuffle().kind, 0);
    r.drawnEnv.PRIM |= kTme;
    r.context->FRAME = FRAMERegister(r.context->FRAME).u64 & ~(uint64_t{0x3F} << 24);  // C_32
    EXPECT_EQ(r.DetectSpriteShuffle().kind, 0);
    Queue(rig, {{{8, 0, 16, 8, 0, 0, 8, 8}}});
    r.vertexTrace.primClass = GS_LINE_CLASS;
    r.m_texture_shuffle = {2, 5, true};
    r.DetectTextureShuffle();
    EXPECT_EQ(r.m_texture_shuffle.kind, 0);
    EXPECT_EQ(r.m_texture_shuffle.mask, 0u);
}

TEST(GSRendererHWShuffle, WriteMaskCheckOnceTargetAndSourceAreKnown)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, kFrameBlock, 1, PSM_C_32, 0, 64, 64);
    GSTextureCache::Source* src = AddTestSource(rig.cache(), *rig.device, MakeTex0(0x1000, 1, PSM_C_16, 6, 6));
    Queue(rig, {{{0, 0, 16, 16, 32, 0, 48, 16}}, PSM_C_16, 0x1000, 0x3FFF});
    r.m_texture_sampled = true;

    r.m_texture_shuffle = {1, 0xA0, false};
    r.CheckShuffleWriteMask(nullptr, src);  // no target: no shuffle
    EXPECT_EQ(r.m_texture_shuffle.kind, 0);

    r.m_texture_shuffle = {1, 0xA0, false};
    rt->is32Bit = 1;
    r.CheckShuffleWriteMask(rt, src);  // a 32-bit target read through the mask
    EXPECT_EQ(r.m_texture_shuffle.kind, 1);
    EXPECT_TRUE(r.m_texture_shuffle.flag);

    r.m_texture_shuffle = {1, 0xA0, false};
    rt->is32Bit = 0;
    r.CheckShuffleWriteMask(rt, src);
    EXPECT_EQ(r.m_texture_shuffle.kind, 0);

    r.m_texture_shuffle = {1, 0xA0, false};
    src->is32Bit = 1;  // the source holds 32-bit data: kept as it is
    r.CheckShuffleWriteMask(rt, src);
    EXPECT_EQ(r.m_texture_shuffle.kind, 1);
    EXPECT_FALSE(r.m_texture_shuffle.flag);

    // No kind yet: a pair of triangles over 32-bit data on both sides.
    Queue(rig, {{{0, 0, 16, 16, 0, 0, 16, 16}}, PSM_C_16, 0x1000, 0, 1, true});
    r.m_texture_shuffle = {};
    rt->is32Bit = 1;
    r.CheckShuffleWriteMask(rt, src);
    EXPECT_EQ(r.m_texture_shuffle.kind, 10);
    r.m_texture_sampled = false;
    r.CheckShuffleWriteMask(rt, src);
    EXPECT_EQ(r.m_texture_shuffle.kind, 0);
}

struct ConvertCase {
    const char* name;
    ShuffleDraw draw;
    int32_t kind;
    bool linear;
    GSRect position;        // the rectangle written
    float texture[4];       // its texture box
};

class GSRendererHWShuffleConvert : public testing::TestWithParam<ConvertCase> {};

TEST_P(GSRendererHWShuffleConvert, RewritesIntoOneRectangle)
{
    const ConvertCase& c = GetParam();
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    // A two-page-wide 32-bit target at the frame, 64 rows valid.
    GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, kFrameBlock, 1, PSM_C_32, 0, 128, 64);
    rt->scale = 2.0f;
    GSTextureCache::Source* src = AddTestSource(rig.cache(), *rig.device, MakeTex0(c.draw.tbp, 1, PSM_C_16, 7, 6));
    Queue(rig, c.draw);
    FRAMERegister frame(r.m_draw_ctx.FRAME);
    frame.FBW = 2;
    r.m_draw_ctx.FRAME = frame.u64;
    r.context->FRAME = frame.u64;
    r.vertexTrace.filter = c.linear ? VertexTrace::kLinear : 0;
    r.m_texture_shuffle = {c.kind, 0, false};
    const bool triangles = c.draw.triangles;
    r.ConvertTextureShuffleDraw(rt, src);

    EXPECT_EQ((GSRect{r.drawRect[0], r.drawRect[1], r.drawRect[2], r.drawRect[3]}), c.position);
    ASSERT_EQ(r.vertexQueue->tail, triangles ? 4u : 2u);
    ASSERT_EQ(r.indexQueue->count, triangles ? 6u : 2u);
    const GSDrawVertex* v = r.vertexQueue->buffer;
    const GSDrawVertex& last = v[triangles ? 3 : 1];
    EXPECT_EQ(v[0].X, c.position.x0 * 16);
    EXPECT_EQ(v[0].Y, c.position.y0 * 16);
    EXPECT_EQ(last.X, c.position.x1 * 16);
    EXPECT_EQ(last.Y, c.position.y1 * 16);
    EXPECT_EQ(v[0].UV & 0xFFFF, static_cast<uint32_t>(c.texture[0] * 16));
    EXPECT_EQ(v[0].UV >> 16, static_cast<uint32_t>(c.texture[1] * 16));
    EXPECT_EQ(last.UV & 0xFFFF, static_cast<uint32_t>(c.texture[2] * 16));
    EXPECT_EQ(last.UV >> 16, static_cast<uint32_t>(c.texture[3] * 16));
    EXPECT_FLOAT_EQ(r.vertexTrace.min.uvq[0], c.texture[0]);
    EXPECT_FLOAT_EQ(r.vertexTrace.max.uvq[1], c.texture[3]);
    EXPECT_EQ(r.context->pixelScissor[2] <= 2048, true);
    if (triangles) {
        const uint16_t pair[6] = {0, 1, 2, 1, 2, 3};
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(r.indexQueue->buffer[i], pair[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Draws, GSRendererHWShuffleConvert,
    testing::Values(
        // The texture is the frame, two pages across on a one-page-wide
        // target layout: widths halve, texture too.
        ConvertCase{"ownFrameHalvesWidths",
                    {{{0, 0, 128, 32, 0, 0, 128, 32}}, PSM_C_16, kFrameBlock},
                    2, false, {0, 0, 64, 32}, {0.0f, 0.0f, 64.0f, 32.0f}},
        ConvertCase{"ownFrameTriangles",
                    {{{0, 0, 128, 32, 0, 0, 128, 32}}, PSM_C_16, kFrameBlock, 0, 1, true},
                    2, false, {0, 0, 64, 32}, {0.0f, 0.0f, 64.0f, 32.0f}},
        // One page across: heights halve, the texture following.
        ConvertCase{"ownFrameHalvesHeights",
                    {{{0, 0, 64, 32, 0, 0, 64, 32}}, PSM_C_16, kFrameBlock},
                    2, false, {0, 0, 64, 16}, {0.0f, 0.0f, 64.0f, 16.0f}},
        // The 2 x 2 case is drawn as snapped (floored, one more on the far
        // edges); a linear filter starts half a texel of the target's scale
        // inside.
        ConvertCase{"twoByTwoLinear", {{{0, 0, 2, 2, 0, 0, 1, 1}}}, 8, true, {0, 0, 3, 3}, {0.25f, 0.25f, 2.0f, 2.0f}}),
    [](const testing::TestParamInfo<ConvertCase>& i) { return std::string(i.param.name); });

TEST(GSRendererHWShuffle, StqRectangleInUnitsOfTheTexture)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    GSTextureCache::Target* rt = AddTestTarget(rig.cache(), *rig.device, kFrameBlock, 1, PSM_C_32, 0, 64, 64);
    Queue(rig, {{{0, 0, 2, 2, 0, 0, 1, 1}}});
    r.drawnEnv.PRIM &= ~kFst;
    r.m_texture_shuffle = {8, 0, false};
    r.ConvertTextureShuffleDraw(rt, nullptr);
    const GSDrawVertex* v = r.vertexQueue->buffer;
    EXPECT_FLOAT_EQ(v[1].S, 2.0f / 64.0f);  // TW 6
    EXPECT_FLOAT_EQ(v[1].T, 2.0f / 64.0f);
    EXPECT_FLOAT_EQ(v[1].Q, 1.0f);
}

}  // namespace
