// The software rasterizers: pixels per second of whole primitives on the C++
// path (a FillRect sprite, Gouraud, bilinear and blended depth-tested
// triangles; the runtime CPU back end's figures for the same primitives come
// from bench_graphics), the scaling of a full-screen mix over 1 to 8 workers,
// and the ring heap beside malloc and free of the same sizes.
#include "GSRasterizerTestSupport.h"
#include "GSScanlineBenchCases.h"
#include "HiResTimer.h"
#include "Renderers/SW/GSRasterizer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using isa_native::GSRasterizerData;
using isa_native::GSRasterizerDataPtr;
using isa_native::GSRasterizerList;
using scanlinebench::ScanlineRig;

// The double in p.d[1] fills the upper half of the position and leaves x and y alone. Colours are
// scaled by 128, so green climbs to 448 x 32 = 112 x 128 at the bottom edge and blue to 640 x 16 =
// 80 x 128 at the right.
GSVertexSW At(float x, float y, float s = 0, float t = 0)
{
    GSVertexSW v = gstest::Vertex();
    v.p.f[0] = x, v.p.f[1] = y;
    v.p.d[1] = 1000.0 + x;
    v.t.f[0] = s, v.t.f[1] = t, v.t.f[2] = 1.0f;
    v.c.f[0] = 200 * 128.0f, v.c.f[1] = y * 32, v.c.f[2] = x * 16, v.c.f[3] = 64 * 128.0f;
    return v;
}

GSScanlineKey WithPrim(GSScanlineKey k, uint32_t prim)
{
    k.prim = prim;
    return k;
}

struct Primitive {
    const char* name;
    GSScanlineKey (*key)();
    uint32_t prim;
};

// The full screen as one sprite or two triangles.
std::vector<GSVertexSW> Screen(uint32_t prim)
{
    // A sprite needs just two opposite corners; any other prim gets two triangles sharing the
    // diagonal from top right to bottom left.
    if (prim == 3)
        return {At(0, 0), At(640, 448)};
    return {At(0, 0, 0, 0), At(640, 0, 63 * 65536, 0), At(0, 448, 0, 63 * 65536),
            At(640, 0, 63 * 65536, 0), At(640, 448, 63 * 65536, 63 * 65536), At(0, 448, 0, 63 * 65536)};
}

GSRasterizerDataPtr MakeDraw(GSRingHeap& heap, const ScanlineRig& rig, GSScanlineKey key, uint32_t prim,
                             std::vector<GSVertexSW>& v)
{
    static constexpr int32_t kScreen[4] = {0, 0, 640, 448};
    return rastertest::MakeRecord(heap, rig.p, key, prim, v, kScreen);
}

// An unmatched name falls back to BaseKey without an error, so a string passed here must equal a
// kCases name exactly.
GSScanlineKey Case(const char* name)
{
    for (const auto& c : scanlinebench::kCases)
        if (std::strcmp(c.name, name) == 0)
            return c.key();
    return scanlinebench::BaseKey();
}

void BM_Primitive(benchmark::State& state, const char* kind, uint32_t prim)
{
    const GSScanlineKey key = WithPrim(Case(kind), prim);
    auto rig = std::make_unique<ScanlineRig>(key);
    rig->ClampTexture(64, 64);
    auto front = GSRasterizerList::Create(0);
    GSRingHeap heap;
    std::vector<GSVertexSW> v = Screen(prim);
    for (auto _ : state) {
        // A new record is made from the ring heap for each draw, so its cost is part of the
        // measured time.
        front->SubmitDraw(MakeDraw(heap, *rig, key, prim, v));
        benchmark::ClobberMemory();
    }
    // Items are the pixels the rasterizer counted, not 640 x 448 times the iterations.
    state.SetItemsProcessed(front->CountDrawnPixels(true));
}
BENCHMARK_CAPTURE(BM_Primitive, FlatSpriteFillRect, "Flat", 3u);
BENCHMARK_CAPTURE(BM_Primitive, GouraudTriangle, "Gouraud", 2u);
BENCHMARK_CAPTURE(BM_Primitive, BilinearTriangle, "Bilinear", 2u);
BENCHMARK_CAPTURE(BM_Primitive, BlendedTriangle, "Blended", 2u);
BENCHMARK_CAPTURE(BM_Primitive, DepthTestedTriangle, "DepthTested", 2u);

// A full-screen mix per iteration; "vs1" is the speed over one worker's.
double g_oneWorkerSeconds = 0;

// Depends on run order: the one-worker run stores the time the later runs divide by. If it took 8
// ms and four workers take 2 ms, "vs1" is 4. When a filter leaves out the one-worker run, the
// stored time stays 0 and the counter is omitted.
void BM_WorkerScaling(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    auto rig = std::make_unique<ScanlineRig>(Case("Gouraud"));
    auto front = GSRasterizerList::Create(workers);
    GSRingHeap heap;
    const char* kinds[] = {"Gouraud", "Bilinear", "Blended", "DepthTested"};
    std::vector<GSVertexSW> tri = Screen(2);
    const uint64_t start = HiResTimer::now();
    for (auto _ : state) {
        for (const char* k : kinds)
            front->SubmitDraw(MakeDraw(heap, *rig, WithPrim(Case(k), 2), 2, tri));
        // Waits inside the loop so an iteration covers the drawing itself, not just the queueing
        // of four draws.
        front->WaitForWorkers();
    }
    const double seconds =
        HiResTimer::ticksToSeconds(HiResTimer::now() - start) / state.iterations();
    if (workers == 1)
        g_oneWorkerSeconds = seconds;
    if (g_oneWorkerSeconds > 0)
        state.counters["vs1"] = g_oneWorkerSeconds / seconds;
    state.SetItemsProcessed(front->CountDrawnPixels(true));
}
// Real time is used because the drawing happens on worker threads, which the main thread's CPU
// time would miss. Arg(1) has to stay first for the baseline.
BENCHMARK(BM_WorkerScaling)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sizes of a draw's blocks: the record, vertices, indices, a palette copy.
constexpr size_t kSizes[] = {640, 64 * 6, 2 * 6, 1024, 64 * 300, 96};

void BM_RingHeapAllocateFree(benchmark::State& state)
{
    GSRingHeap heap;
    std::vector<void*> live(64);
    size_t n = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < live.size(); i++) {
            // Adding n shifts the size pattern by one each iteration, so a slot does not keep
            // asking for the same size: slot 0 gets 640, then 384, then 12.
            const size_t size = kSizes[(n + i) % std::size(kSizes)];
            // Free needs a size, so each block carries size + 8 in its own first 8 bytes. Every
            // entry of kSizes must therefore be at least 8; the smallest is 12.
            live[i] = heap.Allocate(size, 31, 8);
            *static_cast<uint64_t*>(live[i]) = size + 8;
        }
        // The stored size is read as an argument, before Free takes the block back.
        for (void* b : live)
            GSRingHeap::Free(b, *static_cast<uint64_t*>(b));
        n++;
        benchmark::DoNotOptimize(live.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_RingHeapAllocateFree);

void BM_MallocFree(benchmark::State& state)
{
    std::vector<void*> live(64);
    size_t n = 0;
    for (auto _ : state) {
        // Walks the same size pattern as the ring heap loop, rounded up to a multiple of 32 as
        // aligned_alloc requires: 12 becomes 43 / 32 x 32 = 32, while 640 stays 640.
        for (size_t i = 0; i < live.size(); i++)
            live[i] = std::aligned_alloc(32, (kSizes[(n + i) % std::size(kSizes)] + 31) / 32 * 32);
        for (void* b : live)
            std::free(b);
        n++;
        benchmark::DoNotOptimize(live.data());
    }
    // One item is an allocation with its free, 64 an iteration, as in the ring heap benchmark.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(live.size()));
}
BENCHMARK(BM_MallocFree);

} // namespace
