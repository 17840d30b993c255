// The rewrite of perspective coordinates too large or NaN for floats.
#include "GSDrawAnalysisSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gsanalysis;

namespace {

constexpr uint64_t kTME = 0x10, kFST = 0x100;
const float kLimit[4] = {2048, 2048, 2048, 2048};

GSDrawVertex Textured(int x, int y, float s, float t, float q)
{
    GSDrawVertex v = Pixel(x, y);
    v.S = s, v.T = t, v.Q = q;
    return v;
}

void SetTexture(AnalysisRenderer& gs, uint32_t wms = 0, uint32_t wmt = 0)
{
    // Both fields hold log2 sizes: 1 << 8 is 256. That size turns S/Q into texels in the bounds
    // checked below, so 0.5 becomes 128.
    gs.env.ctxt[0].TEX0 = uint64_t{8} << 26 | uint64_t{8} << 30;  // 256 x 256
    gs.env.ctxt[0].CLAMP = wms | wmt << 2;
}

}  // namespace

TEST(GSLargeST, RewritesTheTriangleThatReachesTheLimit)
{
    AnalysisRenderer gs;
    SetTexture(gs);
    // Two triangles; one vertex of the first has S/Q = 10,000.
    gs.Queue(GS_TRIANGLELIST,
             {Textured(0, 0, 20000, 0.5f, 2), Textured(8, 0, 0.5f, 0.5f, 1), Textured(0, 8, 0.25f, 0.5f, 0.5f),
              Textured(8, 8, 0.75f, 0.5f, 1)},
             {0, 1, 2, 1, 3, 2}, kTME);
    // 20000 / 2 is past 2048, and S is rewritten on all three vertices of that triangle: the two
    // with S/Q = 0.5 end at 2048 as well.
    gs.RewriteLargeST(kLimit, false);
    // Six indices give six vertices. The triangles share vertices 1 and 2, and only separate
    // copies let v[1].S become 2048 while v[3].S, from the same source vertex, stays 0.5.
    ASSERT_EQ(gs.vertexQueue->tail, 6u);
    EXPECT_EQ(gs.vertexQueue->next, 6u);
    const GSDrawVertex* v = gs.vertexQueue->buffer;
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(gs.indexQueue->buffer[i], i);
    EXPECT_FLOAT_EQ(v[0].S, 2048 * 2.0f);
    EXPECT_FLOAT_EQ(v[1].S, 2048 * 1.0f);
    EXPECT_FLOAT_EQ(v[2].S, 2048 * 0.5f);
    EXPECT_FLOAT_EQ(v[0].T, 0.5f);  // T was small: kept
    EXPECT_FLOAT_EQ(v[3].S, 0.5f);  // the other triangle is copied as it was
    EXPECT_FLOAT_EQ(v[4].S, 0.75f);
    EXPECT_FLOAT_EQ(v[5].S, 0.25f);
    // Bounds recomputed in texels.
    EXPECT_FLOAT_EQ(gs.vertexTrace.max.uvq[0], 2048 * 256.0f);
    EXPECT_FLOAT_EQ(gs.vertexTrace.min.uvq[0], 0.5f / 0.5f * 256 * 0.5f);
    EXPECT_FLOAT_EQ(gs.vertexTrace.min.uvq[1], 0.5f / 2 * 256);
    EXPECT_FLOAT_EQ(gs.vertexTrace.max.uvq[2], 2.0f);
    EXPECT_FALSE(gs.vertexTrace.equal & VertexTrace::kEqualQ);
}

TEST(GSLargeST, NaNCoordinates)
{
    AnalysisRenderer gs;
    SetTexture(gs);
    gs.Queue(GS_SPRITE, {Textured(0, 0, 0, 0.5f, 0), Textured(8, 8, 0, 0.5f, 0)}, {0, 1}, kTME);
    // S and Q are both 0, so S/Q is 0 / 0. The flag is set by hand to mark the draw as holding
    // NaN.
    gs.vertexTrace.nan = 1;
    // Respecting REPEAT on t: the infinite T/Q stays, the NaN S/Q becomes 0.
    gs.RewriteLargeST(kLimit, true);
    const GSDrawVertex* v = gs.vertexQueue->buffer;
    EXPECT_EQ(v[0].S, 0.0f);
    EXPECT_EQ(v[1].S, 0.0f);
    EXPECT_EQ(v[0].Q, 0.0f);
    EXPECT_EQ(v[1].T, 0.5f);
    // Without: T/Q = 0.5 / 0 reaches the limit too, so Q becomes 1 and T the limit.
    gs.Queue(GS_SPRITE, {Textured(0, 0, 0, 0.5f, 0), Textured(8, 8, 0, 0.5f, 0)}, {0, 1}, kTME);
    gs.vertexTrace.nan = 1;
    gs.RewriteLargeST(kLimit, false);
    v = gs.vertexQueue->buffer;
    EXPECT_EQ(v[0].Q, 1.0f);
    EXPECT_EQ(v[1].S, 0.0f);
    EXPECT_FLOAT_EQ(v[1].T, 2048.0f);

    // Only the first vertex has Q = 0, yet its NaN clears S on the whole triangle: v[1].S goes
    // from 0.5 to 0.
    gs.Queue(GS_TRIANGLELIST, {Textured(0, 0, 0, 0, 0), Textured(8, 0, 0.5f, 0.5f, 1), Textured(0, 8, 1, 1, 1)},
             {0, 1, 2}, kTME);
    gs.vertexTrace.nan = 1;
    gs.RewriteLargeST(kLimit, false);
    v = gs.vertexQueue->buffer;
    EXPECT_EQ(v[0].Q, 1.0f);
    EXPECT_EQ(v[0].S, 0.0f);
    EXPECT_EQ(v[0].T, 0.0f);
    EXPECT_EQ(v[1].S, 0.0f);
}

TEST(GSLargeST, LeftAlone)
{
    struct Case {
        const char* name;
        uint64_t primBits;
        uint32_t wms;
        bool respectClamp;
        float s0, s1;
        bool rewritten;
    };
    // Q is 1, so s0 and s1 are S/Q itself. With clamping respected, the repeat row is kept, and a
    // clamp row is rewritten only if even its smaller coordinate is past the limit; without it,
    // one huge coordinate is enough.
    const Case cases[] = {
        {"integer coordinates", kTME | kFST, 0, false, 1e7f, 1e7f, false},
        {"untextured", 0, 0, false, 1e7f, 1e7f, false},
        {"small", kTME, 0, false, 0.5f, 1.0f, false},
        {"repeat, respecting clamp", kTME, 0, true, 1e7f, 1e7f, false},
        {"clamp, huge maximum only", kTME, 1, true, 0.5f, 1e7f, false},
        {"clamp, huge minimum", kTME, 1, true, 1e7f, 1e7f, true},
        {"not respecting clamp", kTME, 0, false, 0.5f, 1e7f, true},
    };
    for (const Case& c : cases) {
        AnalysisRenderer gs;
        SetTexture(gs, c.wms, c.wms);
        // The indices start as {1, 0} and a de-indexed draw counts 0, 1, so the first index alone
        // tells whether the rewrite took place.
        gs.Queue(GS_LINELIST, {Textured(0, 0, c.s0, 0, 1), Textured(8, 0, c.s1, 0, 1)}, {1, 0}, c.primBits);
        gs.RewriteLargeST(kLimit, c.respectClamp);
        // De-indexing reorders the two vertices.
        EXPECT_EQ(gs.indexQueue->buffer[0] == 0, c.rewritten) << c.name;
    }
}

TEST(GSLargeST, TooManyIndices)
{
    AnalysisRenderer gs;
    SetTexture(gs);
    std::vector<GSDrawVertex> v(4, Textured(0, 0, 1e7f, 0, 1));
    // One vertex per index would take 65,536 vertices; the draw is left as queued instead,
    // although S/Q = 1e7 is far past the limit.
    std::vector<uint16_t> idx(65536, 3);
    gs.Queue(GS_POINTLIST, v, idx, kTME);
    gs.RewriteLargeST(kLimit, false);
    EXPECT_EQ(gs.vertexQueue->tail, 4u);
    EXPECT_EQ(gs.indexQueue->buffer[0], 3);
    EXPECT_EQ(gs.vertexQueue->buffer[3].S, 1e7f);
}
