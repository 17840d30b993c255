// The colour-range scan in pixels per second beside the scalar loop it
// replaces, and texture-pool fetch/return pairs per second on a pool of 300
// of the tests' recording device (steady state: no texture is created).
#include "GSDirtyArea.h"
#include "GSDeviceTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1021;  // a tail of 1 in every row
constexpr uint32_t kHeight = 512;
constexpr uint32_t kPitch = 1024 * 4;

const std::vector<uint8_t>& Pixels()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t{kPitch} * kHeight);
        std::mt19937 rng(7);
        for (uint8_t& b : p)
            b = static_cast<uint8_t>(rng());
        return p;
    }();
    return pixels;
}

template <class Scan>
void ScanRounds(benchmark::State& state, Scan scan)
{
    const uint8_t* p = Pixels().data();
    uint8_t out[2];
    for (auto _ : state) {
        scan(out, p, kWidth, kHeight, kPitch);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ScanColorRange(benchmark::State& state)
{
    ScanRounds(state, GSScanColorRange);
}
BENCHMARK(BM_ScanColorRange);

void BM_ScanColorRangeScalar(benchmark::State& state)
{
    ScanRounds(state, ScalarAlphaRange);
}
BENCHMARK(BM_ScanColorRangeScalar);

// 300 render targets of 30 sizes in the pool; each round fetches one size
// (a walk through about half the pool) and returns it.
void BM_PoolFetchReturn(benchmark::State& state)
{
    RecordingDevice device;
    device.logCalls = false;
    std::vector<GSTexture*> made;
    for (int i = 0; i < 300; i++)
        made.push_back(device.AcquireRenderTarget(64 + (i % 30) * 8, 64, GSTexture::PixelFormat::Color, false, true));
    for (GSTexture* t : made)
        device.ReturnToPool(t);
    const int createsBefore = device.creates;
    int32_t size = 0;
    for (auto _ : state) {
        GSTexture* t = device.AcquireRenderTarget(64 + size * 8, 64, GSTexture::PixelFormat::Color, false, true);
        device.ReturnToPool(t);
        size = (size + 7) % 30;
    }
    if (device.creates != createsBefore)
        state.SkipWithError("the pool created textures in its steady state");
    state.SetItemsProcessed(state.iterations());
    state.counters["pool"] = static_cast<double>(device.targetPool.size());
}
BENCHMARK(BM_PoolFetchReturn);

// The baseline: making and destroying the texture each time, as without a
// pool (here only host memory; a GPU object costs far more).
void BM_CreateDestroy(benchmark::State& state)
{
    RecordingDevice device;
    device.logCalls = false;
    int32_t size = 0;
    for (auto _ : state) {
        delete device.CreateTextureObject(GSTexture::UsageRenderTarget, 64 + size * 8, 64, 1,
                                          GSTexture::PixelFormat::Color);
        size = (size + 7) % 30;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CreateDestroy);

} // namespace

BENCHMARK_MAIN();
