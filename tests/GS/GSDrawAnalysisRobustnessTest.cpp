// Every analysis of a queued draw answers for odd draws: empty, degenerate,
// at the coordinate limits, with NaN or infinite coordinates, or 65,536
// indices long.
#include "GSDrawAnalysisSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace gsanalysis;

namespace {

void AskEverything(AnalysisRenderer& gs)
{
    uint32_t limit = 3;
    gs.FindOverlappingPrimitives(true, true, 1e30f, nullptr);
    gs.FindOverlappingPrimitives(false, true, NAN, &limit);
    gs.FindOverlappingPrimitives(false, false, 1.0f, nullptr);
    gs.ClassifyPrimitiveOverlap(true);
    gs.ComputeCoverageFlags();
    gs.TrianglePairsFormRects(true);
    GSDrawVertex a, b;
    if (gs.indexQueue->count >= 6)
        gs.IsFullRectangleQuad(gs.vertexQueue->buffer, gs.indexQueue->buffer, a, b);
    gs.ComputeAlphaRange();
    uint32_t fm = 0, zm = 0;
    gs.ResolveAlphaTest(fm, zm);
    gs.BlendingHasNoEffect();
    GSState::TextureRange r{};
    for (uint32_t wrap = 0; wrap < 4; wrap++)
        gs.ComputeTextureRange(r, uint64_t{10} << 26 | uint64_t{10} << 30, wrap | wrap << 2 | 0x3FFull << 14, true,
                               false);
    const float big[4] = {1, 1, 1, 1};
    gs.RewriteLargeST(big, false);
}

}  // namespace

TEST(GSDrawAnalysisRobustness, OddDraws)
{
    AnalysisRenderer gs;
    gs.env.ctxt[0].TEST = 1 | 5 << 1 | 0x80 << 4;
    gs.env.ctxt[0].ALPHA = 1 | 0 << 6;
    std::mt19937 rng(7);
    const float odd[] = {NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, 0.0f, 1e-40f, -0.0f};
    for (uint32_t type = 0; type < 7; type++) {
        for (uint64_t bits : {uint64_t{0}, uint64_t{0x10}, uint64_t{0x110}, uint64_t{0xD8}}) {
            gs.coverage = (bits & 0x80) != 0;
            gs.Queue(type, {}, {}, bits);
            AskEverything(gs);
            // Degenerate: every vertex the same, at the coordinate limits.
            gs.Queue(type, std::vector<GSDrawVertex>(6, Vertex(0xFFFF, 0xFFFF)), Sequence(6), bits);
            AskEverything(gs);
            // Random positions with odd texture coordinates.
            std::vector<GSDrawVertex> v(60);
            for (GSDrawVertex& x : v) {
                const uint16_t y = static_cast<uint16_t>(rng());  // y before x, as the seeds were first drawn
                x = Vertex(static_cast<uint16_t>(rng()), y);
                x.S = odd[rng() % 8], x.T = odd[rng() % 8], x.Q = odd[rng() % 8];
                x.UV = rng();
            }
            std::vector<uint16_t> idx(59);
            for (uint16_t& i : idx)
                i = static_cast<uint16_t>(rng() % v.size());
            gs.Queue(type, v, idx, bits);
            gs.vertexTrace.nan = 1;
            AskEverything(gs);
        }
    }
    // The longest draw the indices can describe.
    std::vector<GSDrawVertex> v(65536);
    for (uint32_t i = 0; i < v.size(); i++)
        v[i] = Vertex(static_cast<uint16_t>(i * 7), static_cast<uint16_t>(i * 13));
    std::vector<uint16_t> idx(65536);
    for (uint32_t i = 0; i < idx.size(); i++)
        idx[i] = static_cast<uint16_t>(i);
    gs.Queue(GS_TRIANGLESTRIP, v, idx, 0x10);
    AskEverything(gs);
    EXPECT_EQ(gs.indexQueue->count, 65536u);
}
