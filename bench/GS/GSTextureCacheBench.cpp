// The texture cache's hash cache and translation memo against doing the work
// again: a hash-cache hit for an unchanged 256 x 256 texture beside hashing
// and uploading it (and beside a hit after a write to one of its pages, which
// hashes again), a memoised page translation beside the block search it
// saves, a steady frame of source lookups beside uploading every texture per
// draw, the invalidation of one upload among many cached sources, and a
// render-target lookup among 32 live targets beside a scan of base blocks,
// many small uploads into one target beside appending their areas, and a
// one-page write off memory's page grid into a large target, and a frame of
// page tile maps: 48 layouts drawn every frame beside 8 new ones.
// "allocs" counts heap allocations per lookup once warm.
#include "CountedAllocations.h"
#include "GSActiveConfig.h"
#include "GSTextureCacheTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <random>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

// The counting operator new below pairs with free in operator delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

struct Rig : TextureCacheRig {
    Rig()
    {
        ActiveGSConfig.TexturePreloading = 2;
        device->logCalls = false;
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
            memory.Words()[i] = rng();
    }
};

const TEX0Register kTex0(MakeTex0(0x1000, 4, PSM_C_32, 8, 8));

void HashCacheHit(benchmark::State& state)
{
    Rig rig;
    bool indexed = false;
    rig.cache->LookupHashCache(kTex0, TEXARegister(), indexed, nullptr, nullptr, 0)->refCount--;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        GSTextureCache::HashCacheEntry* e = rig.cache->LookupHashCache(kTex0, TEXARegister(), indexed, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(e);
        e->refCount--;
    }
    state.counters["allocs"] = benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HashCacheHit);

// Baseline: what a source without the hash cache does for the same texture.
void HashAndUploadAgain(benchmark::State& state)
{
    Rig rig;
    GSTexture* texture = rig.device->AcquireTexture(256, 256, 1, GSTexture::PixelFormat::Color);
    XXH3_state_t xxh;
    for (auto _ : state) {
        XXH3_64bits_reset(&xxh);
        rig.cache->HashTextureLevel(kTex0, TEXARegister(), 0, &xxh);
        benchmark::DoNotOptimize(XXH3_64bits_digest(&xxh));
        rig.cache->UploadTextureLevel(kTex0, TEXARegister(), 0, false, texture, 0, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    rig.device->ReturnToPool(texture);
}
BENCHMARK(HashAndUploadAgain);

// A write to one page of the texture: the memo no longer holds and the
// lookup hashes the whole texture again.
void HashCacheHitAfterWrite(benchmark::State& state)
{
    Rig rig;
    bool indexed = false;
    const GSPageRanges page = GSAddressHelper::Make(0x1000, 4, PSM_C_32).PageRangesForRect({0, 0, 64, 32});
    for (auto _ : state) {
        rig.cache->NotePagesWritten(page);
        GSTextureCache::HashCacheEntry* e = rig.cache->LookupHashCache(kTex0, TEXARegister(), indexed, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(e);
        e->refCount--;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(HashCacheHitAfterWrite);

// A frame of 200 draws over 20 textures of 64 x 64, all cached.
constexpr int kFrameTextures = 20, kFrameDraws = 200;
uint64_t FrameTex0(int i) { return MakeTex0(static_cast<uint32_t>(i) * 64, 1, PSM_C_32, 6, 6); }
const GSRect kFrameArea = {0, 0, 64, 64};

void SteadyFrameLookups(benchmark::State& state)
{
    Rig rig;
    for (int i = 0; i < kFrameTextures; i++)
        rig.cache->FindSourceForDraw(FrameTex0(i), 0, 0, kFrameArea, nullptr, 0, {.otherKind = true});
    const uint64_t before = allocations.load();
    for (auto _ : state)
        for (int d = 0; d < kFrameDraws; d++)
            benchmark::DoNotOptimize(rig.cache->FindSourceForDraw(FrameTex0(d % kFrameTextures), 0, 0, kFrameArea,
                                                                  nullptr, 0, {.otherKind = true}));
    state.counters["allocs"] = benchmark::Counter(double(allocations.load() - before) /
                                                  double(state.iterations() * kFrameDraws));
    state.SetItemsProcessed(state.iterations() * kFrameDraws);
}
BENCHMARK(SteadyFrameLookups);

// Baseline: every draw uploads its texture from GS memory again.
void SteadyFrameReupload(benchmark::State& state)
{
    Rig rig;
    GSTexture* texture = rig.device->AcquireTexture(64, 64, 1, GSTexture::PixelFormat::Color);
    for (auto _ : state)
        for (int d = 0; d < kFrameDraws; d++)
            rig.cache->UploadTextureLevel(TEX0Register(FrameTex0(d % kFrameTextures)), TEXARegister(), 0, false,
                                          texture, 0, nullptr);
    state.SetItemsProcessed(state.iterations() * kFrameDraws);
    rig.device->ReturnToPool(texture);
}
BENCHMARK(SteadyFrameReupload);

// A 64 x 64 upload over one of 200 cached sources (kept and marked, as
// without texture preloading).
void InvalidateUploadAmongSources(benchmark::State& state)
{
    Rig rig;
    ActiveGSConfig.TexturePreloading = 0;
    for (int i = 0; i < 200; i++)
        rig.cache->FindSourceForDraw(MakeTex0(static_cast<uint32_t>(i) * 32, 1, PSM_C_32, 6, 5), 0, 0, {0, 0, 64, 32},
                                     nullptr, 0, {.otherKind = true});
    const GSAddressHelper upload = GSAddressHelper::Make(50 * 32, 1, PSM_C_32);
    for (auto _ : state)
        rig.cache->InvalidateWrittenMemory(upload, {0, 0, 64, 64}, true);
    state.SetItemsProcessed(state.iterations());
    ActiveGSConfig.TexturePreloading = 2;
}
BENCHMARK(InvalidateUploadAmongSources);

// The other base nine pages on: the search walks 72 blocks.
constexpr uint32_t kOtherBase = 9 * 32;
const GSRect kRect = {0, 0, 64, 32}, kValid = {0, 0, 640, 448};

void TranslatePagesMemoised(benchmark::State& state)
{
    Rig rig;
    const uint64_t before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rig.cache->TranslatePages(0, 0x1BFF, 10, PSM_C_32, kValid, kOtherBase, PSM_C_32, 10, kRect, true));
    state.counters["allocs"] = benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
}
BENCHMARK(TranslatePagesMemoised);

void TranslatePagesPlain(benchmark::State& state)
{
    Rig rig;
    const GSTextureCache::TranslationMemoKey key = {PSM_C_32, kOtherBase, 10, kRect, PSM_C_32, 0, 10, kValid};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            rig.cache->TranslatePages(0, 0x1BFF, 10, PSM_C_32, kValid, kOtherBase, PSM_C_32, 10, kRect, true));
        rig.cache->translationMemo.erase(key);
    }
}
BENCHMARK(TranslatePagesPlain);

// 32 render targets at distinct bases; lookups go round them.
struct TargetsRig : Rig {
    TargetsRig()
    {
        for (uint32_t i = 0; i < kTargets; i++) {
            GSTextureCache::Target* t = AddTarget(i * 0x200, 10, PSM_C_32, 0, 640, 448);
            t->colorValid = 1;
        }
    }
    static constexpr uint32_t kTargets = 32;
};

void FindTargetAmongLive(benchmark::State& state)
{
    TargetsRig rig;
    const int32_t size[2] = {640, 448};
    const GSRect draw = {0, 0, 64, 64};
    uint32_t i = 0;
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        const uint64_t tex0 = MakeTex0((i++ % TargetsRig::kTargets) * 0x200, 10, PSM_C_32, 0, 0);
        GSTextureCache::Target* t = rig.cache->FindTarget(tex0, size, 1.0f, 0, false, 0, false, false, false, &draw,
                                                          false, false, false, nullptr, nullptr, -1);
        benchmark::DoNotOptimize(t);
    }
    state.counters["allocs"] = benchmark::Counter(double(allocations.load() - before) / double(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FindTargetAmongLive);

// Baseline: the same walk comparing base blocks only.
void LinearScanOfBases(benchmark::State& state)
{
    TargetsRig rig;
    uint32_t i = 0;
    for (auto _ : state) {
        const uint32_t bp = (i++ % TargetsRig::kTargets) * 0x200;
        FastList<GSTextureCache::Target*>& list = rig.cache->targets[0];
        GSTextureCache::Target* found = nullptr;
        for (uint16_t n = list.First(); n; n = list.Next(n))
            if (list[n]->BaseBlock() == bp) {
                found = list[n];
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LinearScanOfBases);

// n uploads of 8 x 8 at the base of a 640 x 448 target, on a 16-pixel grid
// so that none merges with another: each is one more dirty area, and each
// new one is compared with those before it.
GSRect SmallWrite(int i) { return {(i % 40) * 16, (i / 40 % 28) * 16, (i % 40) * 16 + 8, (i / 40 % 28) * 16 + 8}; }

// The writes per iteration as the complexity and the items, the same for the
// measured walk and its baseline so the two compare.
void CountSmallWrites(benchmark::State& state, int n)
{
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}
void SmallWriteCounts(benchmark::internal::Benchmark* b) { b->RangeMultiplier(4)->Range(16, 1024)->Complexity(); }

void ManySmallWritesIntoOneTarget(benchmark::State& state)
{
    Rig rig;
    GSTextureCache::Target* t = rig.AddTarget(0, 10, PSM_C_32, 0, 640, 448);
    t->colorValid = 1;
    const GSAddressHelper at = GSAddressHelper::Make(0, 10, PSM_C_32);
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; i++)
            rig.cache->InvalidateWrittenMemory(at, SmallWrite(i), true);
        state.PauseTiming();
        if (t->dirty.size() != static_cast<size_t>(n))
            state.SkipWithError("the writes merged");
        t->dirty.clear();
        state.ResumeTiming();
    }
    CountSmallWrites(state, n);
}
BENCHMARK(ManySmallWritesIntoOneTarget)->Apply(SmallWriteCounts);

// Baseline: the same areas appended to the list with no merge walk.
void AppendSmallWrites(benchmark::State& state)
{
    GSDirtyAreaList dirty;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < n; i++)
            dirty.emplace_back(SmallWrite(i), PSM_C_32, 10, 0xF, 0);
        benchmark::DoNotOptimize(dirty.data());
        dirty.clear();
    }
    CountSmallWrites(state, n);
}
BENCHMARK(AppendSmallWrites)->Apply(SmallWriteCounts);

// A one-page write off the page grid of memory into a 1024 x 512 target:
// the marks are the blocks it wrote, looked for on the target's pages.
void OffGridPageWriteIntoALargeTarget(benchmark::State& state)
{
    Rig rig;
    GSTextureCache::Target* t = rig.AddTarget(0x10, 16, PSM_C_32, 0, 1024, 512);
    t->colorValid = 1;
    const GSAddressHelper at = GSAddressHelper::Make(0x10 + 32 * 100, 1, PSM_C_32);
    for (auto _ : state) {
        rig.cache->InvalidateWrittenMemory(at, {0, 0, 64, 32}, true);
        state.PauseTiming();
        if (t->dirty.empty()) {
            state.SkipWithError("the write marked nothing");
            break;
        }
        t->dirty.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(OffGridPageWriteIntoALargeTarget);

void PageTileMapsOfAFrame(benchmark::State& state)
{
    Rig rig;
    TEX0Register tex0(MakeTex0(0, 4, PSM_C_32, 7, 7));
    uint32_t fresh = 48;
    for (auto _ : state) {
        for (uint32_t i = 0; i < 48; i++) {
            tex0.TBP0 = i * 32;
            benchmark::DoNotOptimize(rig.memory.GetPageTileMap(tex0.u64));
        }
        for (uint32_t i = 0; i < 8; i++, fresh = fresh == 0x1FF ? 48 : fresh + 1) {
            tex0.TBP0 = fresh * 32;
            benchmark::DoNotOptimize(rig.memory.GetPageTileMap(tex0.u64));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 56);
}
BENCHMARK(PageTileMapsOfAFrame);

}  // namespace

BENCHMARK_MAIN();
