// The draw analysis on large draws: the overlap walk over sprites and over
// straight and winding strip triangles, and the large-ST rewrite, each
// beside a plain loop that only reads every vertex once (bounding boxes, or
// a de-indexing copy).
#include "Renderers/Common/GSRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Gives bodies to the two overrides so that a GSRenderer can be made without drawing anything; the
// benchmarks call its analysis directly.
class NullRenderer final : public GSRenderer {
public:
    GSTexture* RenderDisplayOutput(int, float&, int&) override { return nullptr; }
    void DrawPrimitives() override {}
};

NullRenderer& State()
{
    // Made on first use and never deleted, so no destructor runs at exit. All benchmarks share it,
    // and each replaces the queued draw through Queue.
    static NullRenderer* gs = new NullRenderer;
    return *gs;
}

// Fields not set here are zero. Q is 1 so that dividing S or T by it is defined. Coordinates must
// stay below 65536, as the casts keep only 16 bits.
GSDrawVertex Vertex(uint32_t x, uint32_t y)
{
    GSDrawVertex v{};
    v.X = static_cast<uint16_t>(x);
    v.Y = static_cast<uint16_t>(y);
    v.Q = 1.0f;
    return v;
}

// Puts a ready draw into the renderer's queues without going through its vertex input. PRIM and
// the pointers are set before the context is selected, and the vertex trace is measured last, when
// both queues hold the new draw.
void Queue(NullRenderer& gs, uint32_t type, const std::vector<GSDrawVertex>& v, const std::vector<uint16_t>& idx,
           uint64_t primBits = 0)
{
    gs.env.PRIM = type | primBits;
    gs.primAttributes = &gs.env.PRIM;
    gs.activeEnv = &gs.env;
    gs.SelectCurrentContext();
    // The capacity has to cover the longer of the two lists: BM_RewriteLargeST has 20,000 vertices
    // but 60,000 indices. Growing may replace the buffers, so take pointers to them only after
    // Queue.
    while (gs.vertexCapacity < v.size() || gs.vertexCapacity < idx.size())
        gs.GrowBuffer();
    std::memcpy(gs.vertexQueue->buffer, v.data(), v.size() * sizeof(GSDrawVertex));
    gs.vertexQueue->head = gs.vertexQueue->tail = gs.vertexQueue->next = static_cast<uint32_t>(v.size());
    std::memcpy(gs.indexQueue->buffer, idx.data(), idx.size() * sizeof(uint16_t));
    gs.indexQueue->count = static_cast<uint32_t>(idx.size());
    // The renderer is shared, so what was noted for an earlier draw must not carry over to this
    // one.
    gs.pairTestsComputed[0] = gs.pairTestsComputed[1] = 0;
    gs.vertexTrace.Measure(gs.vertexQueue->buffer, gs.indexQueue->buffer, gs.vertexQueue->next,
                           gs.indexQueue->count, kGSPrimClass[type]);
}

// 10,000 sprites scattered over a 1024 x 1024 target, some overlapping.
void QueueSprites(NullRenderer& gs)
{
    std::mt19937 rng(1);
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    for (int i = 0; i < 10000; i++) {
        // The far corner is at most 15999 + 64 = 16063, inside the 16384 units of 1024 pixels at
        // 16 units each. A sprite is 4 pixels wide.
        const uint32_t x = rng() % 16000, y = rng() % 16000;
        v.push_back(Vertex(x, y));
        v.push_back(Vertex(x + 64, y + 64));
        // Two vertices a sprite give 19999 as the highest index, which fits 16 bits.
        idx.push_back(static_cast<uint16_t>(2 * i));
        idx.push_back(static_cast<uint16_t>(2 * i + 1));
    }
    Queue(gs, GS_SPRITE, v, idx);
}

// 10,000 triangles: strips of 100 cells (200 triangles) in 50 rows.
void QueueStrips(NullRenderer& gs)
{
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    const int rows = 50, cols = 100;
    for (int y = 0; y <= rows; y++)
        for (int x = 0; x <= cols; x++)
            v.push_back(Vertex(static_cast<uint32_t>(x * 128 + y * 40), static_cast<uint32_t>(y * 128)));
    // A row has 101 vertices, so at(0, 1) is 101.
    auto at = [&](int x, int y) { return static_cast<uint16_t>(y * (cols + 1) + x); };
    for (int y = 0; y < rows; y++) {
        std::vector<uint16_t> s;
        for (int x = 0; x <= cols; x++)
            s.push_back(at(x, y)), s.push_back(at(x, y + 1));
        // The 202 indices of a row alternate between its upper and lower edge; each window of
        // three is a triangle, first (0, 101, 1), then (101, 1, 102). That makes 200 a row and
        // shares an edge between neighbours.
        for (size_t t = 0; t + 2 < s.size(); t++)
            idx.insert(idx.end(), {s[t], s[t + 1], s[t + 2]});
    }
    Queue(gs, GS_TRIANGLELIST, v, idx);
}

// 10,000 triangles: 50 strips of 200 that wind as they go, so that the
// triangle two before often lies on the near side of the next one's edge.
void QueueWindingStrips(NullRenderer& gs)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    for (int strip = 0; strip < 50; strip++) {
        const uint16_t first = static_cast<uint16_t>(v.size());
        // The centre moves at most 101 steps of 40 units, so coordinates stay between about 7900
        // and 24100: never negative, and within 16 bits.
        double x = 12000 + 8000 * unit(rng), y = 12000 + 8000 * unit(rng), angle = 6.28 * unit(rng);
        for (int i = 0; i < 202; i++) {
            // Even and odd vertices lie 48 units to either side of the centre, at right angles to
            // the heading. After each pair the heading turns by up to 0.75 radians and the centre
            // moves on by 40.
            const double side = i & 1 ? 48 : -48;
            v.push_back(Vertex(static_cast<uint32_t>(x - side * std::sin(angle)),
                               static_cast<uint32_t>(y + side * std::cos(angle))));
            if (i & 1) {
                angle += 1.5 * (unit(rng) - 0.5);
                x += 40 * std::cos(angle);
                y += 40 * std::sin(angle);
            }
        }
        for (int t = 0; t < 200; t++)
            idx.insert(idx.end(), {static_cast<uint16_t>(first + t), static_cast<uint16_t>(first + t + 1),
                                   static_cast<uint16_t>(first + t + 2)});
    }
    Queue(gs, GS_TRIANGLELIST, v, idx);
}

// Queues the draw once, untimed, then times the walk alone. indicesPerPrimitive must fit the
// queued type, 2 for sprites and 3 for triangles, or the rate is counted wrongly.
void OverlapRounds(benchmark::State& st, void (*queue)(NullRenderer&), uint32_t indicesPerPrimitive)
{
    NullRenderer& gs = State();
    queue(gs);
    for (auto _ : st) {
        // Emptied in each round so that a walk starts without the results of the one before; the
        // lists of the last round remain for the batch counter.
        gs.drawLists.clear();
        gs.primitiveBoxes.clear();
        benchmark::DoNotOptimize(gs.FindOverlappingPrimitives(true, true, 1.0f, nullptr));
    }
    st.SetItemsProcessed(st.iterations() * (gs.indexQueue->count / indicesPerPrimitive));
    // Fewer batches, fewer target reads for the renderer.
    st.counters["batches"] = static_cast<double>(gs.drawLists.size());
}

void BM_OverlapSprites(benchmark::State& st)
{
    OverlapRounds(st, QueueSprites, 2);
}
BENCHMARK(BM_OverlapSprites);

void BM_OverlapStripTriangles(benchmark::State& st)
{
    OverlapRounds(st, QueueStrips, 3);
}
BENCHMARK(BM_OverlapStripTriangles);

void BM_OverlapWindingStrips(benchmark::State& st)
{
    OverlapRounds(st, QueueWindingStrips, 3);
}
BENCHMARK(BM_OverlapWindingStrips);

// Baseline: one bounding box per primitive, nothing else.
void BM_BaselineBoxesPerTriangle(benchmark::State& st)
{
    NullRenderer& gs = State();
    QueueStrips(gs);
    // Read after QueueStrips, which may have grown the buffers.
    const GSDrawVertex* v = gs.vertexQueue->buffer;
    const uint16_t* s = gs.indexQueue->buffer;
    const uint32_t n = gs.indexQueue->count;
    for (auto _ : st) {
        int32_t acc = 0;
        for (uint32_t i = 0; i + 2 < n; i += 3) {
            const GSDrawVertex &a = v[s[i]], &b = v[s[i + 1]], &c = v[s[i + 2]];
            // Only X is measured. Each triangle of these strips is 128 units wide, so the sum is
            // 1,280,000 and fits 32 bits.
            acc += std::max({a.X, b.X, c.X}) - std::min({a.X, b.X, c.X});
        }
        benchmark::DoNotOptimize(acc);
    }
    st.SetItemsProcessed(st.iterations() * (n / 3));
}
BENCHMARK(BM_BaselineBoxesPerTriangle);

// 60,000 indices of triangles whose S/Q is past the limit.
void BM_RewriteLargeST(benchmark::State& st)
{
    NullRenderer& gs = State();
    // The casts make the shifts 64 bits wide: 8 << 30 is 2^33, too large for a 32-bit int.
    gs.env.ctxt[0].TEX0 = uint64_t{8} << 26 | uint64_t{8} << 30;
    std::vector<GSDrawVertex> v;
    std::vector<uint16_t> idx;
    for (int i = 0; i < 20000; i++) {
        GSDrawVertex a = Vertex(0, 0);
        // With Q at 1, S/Q is 1,000,000, far above the limit of 2048.
        a.S = 1e6f;
        v.push_back(a);
    }
    // Each vertex is used by three indices, so the triangles share vertices.
    for (int i = 0; i < 60000; i++)
        idx.push_back(static_cast<uint16_t>(i % 20000));
    const float limit[4] = {2048, 2048, 2048, 2048};
    for (auto _ : st) {
        st.PauseTiming();
        // The rewrite changes the queued draw, so each round needs a fresh one. The timer is
        // stopped meanwhile, which leaves the copies and the vertex trace out of the result.
        Queue(gs, GS_TRIANGLELIST, v, idx, 0x10);
        st.ResumeTiming();
        gs.RewriteLargeST(limit, false);
    }
    st.SetItemsProcessed(st.iterations() * 60000);
}
BENCHMARK(BM_RewriteLargeST);

// Baseline: the de-indexing copy alone.
void BM_BaselineDeindexCopy(benchmark::State& st)
{
    // The output is allocated before the timing, and the sizes and index pattern are those of
    // BM_RewriteLargeST, so the two rates compare index for index.
    std::vector<GSDrawVertex> v(20000, Vertex(0, 0)), out(60000);
    std::vector<uint16_t> idx(60000);
    for (int i = 0; i < 60000; i++)
        idx[i] = static_cast<uint16_t>(i % 20000);
    for (auto _ : st) {
        for (int i = 0; i < 60000; i++)
            out[i] = v[idx[i]];
        // Without this the copies have no reader and the compiler could remove the loop.
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * 60000);
}
BENCHMARK(BM_BaselineDeindexCopy);

}  // namespace

BENCHMARK_MAIN();
