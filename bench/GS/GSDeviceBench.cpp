// The colour-range scan in pixels per second beside the scalar loop it
// replaces, and texture-pool fetch/return pairs per second on a pool of 300
// (steady state: no texture is created).
#include "GSDirtyArea.h"
#include "Renderers/Common/GSDevice.h"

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

void ScalarRange(uint8_t out[2], const uint8_t* pixels, uint32_t w, uint32_t h, uint32_t pitch)
{
    uint8_t lo = 0xFF, hi = 0;
    for (uint32_t y = 0; y < h; y++) {
        const uint8_t* row = pixels + size_t{y} * pitch;
        for (uint32_t x = 0; x < w; x++) {
            const uint8_t a = row[x * 4 + 3];
            lo = a < lo ? a : lo;
            hi = a > hi ? a : hi;
        }
    }
    out[0] = lo;
    out[1] = hi;
}

void BM_ScanColorRange(benchmark::State& state)
{
    const uint8_t* p = Pixels().data();
    uint8_t out[2];
    for (auto _ : state) {
        GSScanColorRange(out, p, kWidth, kHeight, kPitch);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ScanColorRange);

void BM_ScanColorRangeScalar(benchmark::State& state)
{
    const uint8_t* p = Pixels().data();
    uint8_t out[2];
    for (auto _ : state) {
        ScalarRange(out, p, kWidth, kHeight, kPitch);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_ScanColorRangeScalar);

// A device whose textures are plain records; counts creations so that the
// steady state can be checked.
class PoolBenchTexture final : public GSTexture {
public:
    void* GetApiHandle() const override { return nullptr; }
    bool UploadRect(const GSRect&, const void*, uint32_t, int32_t) override { return true; }
    bool MapForWrite(Mapping&, const GSRect&, int32_t) override { return false; }
    void Unmap() override {}
    void BuildMipmaps() override {}
};

class PoolBenchDevice final : public GSDevice {
public:
    PoolBenchDevice() { features.maxTextureSize = 8192; }
    ~PoolBenchDevice() override { PurgePool(); }

    uint64_t creates = 0;

    GSTexture* CreateTextureObject(uint8_t usage, int32_t w, int32_t h, int32_t levels,
                                   GSTexture::PixelFormat f) override
    {
        creates++;
        auto* t = new PoolBenchTexture;
        t->usage = usage;
        t->width = w;
        t->height = h;
        t->mipLevels = levels;
        t->format = f;
        return t;
    }
    void MergeDisplayCircuits(GSTexture* const[3], const GSRectF[3], GSTexture*, const GSRectF[3], uint64_t, uint64_t,
                              uint32_t, bool) override {}
    void ApplyInterlaceFilter(GSTexture*, const GSRectF&, GSTexture*, const GSRectF&, uint32_t, bool,
                              const float[4]) override {}
    void ApplyFxaaPass(GSTexture*, GSTexture*) override {}
    void ApplyShadeBoostPass(GSTexture*, GSTexture*, const float[4]) override {}
    bool ApplyCasPass(GSTexture*, GSTexture*, bool, const CasConstants&) override { return false; }
    void StretchRectConvert(GSTexture*, const GSRectF&, GSTexture*, const GSRectF&, ConvertCopyWord, bool) override {}
    RenderAPI GetRenderApiId() const override { return RenderAPI::None; }
    bool HasWindowSurface() const override { return false; }
    void ReleaseWindowSurface() override {}
    bool ChangeWindow() override { return false; }
    void ResizeWindow(int32_t, int32_t, float) override {}
    bool HasExclusiveFullscreenMode() const override { return false; }
    PresentResult BeginPresent(bool) override { return PresentResult::FrameSkipped; }
    void FinishPresent() override {}
    void SetVSyncMode(VSyncMode, bool) override {}
    std::string DescribeDriver() const override { return {}; }
    bool EnableGpuTiming(bool) override { return false; }
    float TakeAccumulatedGpuTime() override { return 0; }
    bool EnablePipelineStatistics(bool) override { return false; }
    std::pair<uint64_t, uint64_t> TakePipelineStatistics() override { return {0, 0}; }
    void BeginDebugGroup(const char*, ...) override {}
    void EndDebugGroup() override {}
    void AddDebugMarker(int32_t, const char*, ...) override {}
    std::unique_ptr<GSDownloadTexture> CreateReadbackTexture(uint32_t, uint32_t, GSTexture::PixelFormat) override
    {
        return nullptr;
    }
    void CopyTextureRect(GSTexture*, GSTexture*, const GSRect&, uint32_t, uint32_t) override {}
    void PresentTextureRect(GSTexture*, const GSRectF&, GSTexture*, const GSRectF&, DisplayShader, float,
                            bool) override {}
    void WriteClutToTexture(GSTexture*, float, int32_t, int32_t, GSTexture*, int32_t, int32_t) override {}
    void ConvertToPaletteIndexTexture(GSTexture*, float, int32_t, int32_t, uint32_t, uint32_t, GSTexture*,
                                      uint32_t) override {}
    void DownsampleTextureFiltered(GSTexture*, GSTexture*, uint32_t, const int32_t[2], const GSRectF&) override {}
    void ExecuteHardwareDraw(HWDrawSetup&) override {}
    void FlushSamplerCache() override {}
};

// 300 render targets of 30 sizes in the pool; each round fetches one size
// (a walk through about half the pool) and returns it.
void BM_PoolFetchReturn(benchmark::State& state)
{
    PoolBenchDevice device;
    std::vector<GSTexture*> made;
    for (int i = 0; i < 300; i++)
        made.push_back(device.AcquireRenderTarget(64 + (i % 30) * 8, 64, GSTexture::PixelFormat::Color, false, true));
    for (GSTexture* t : made)
        device.ReturnToPool(t);
    const uint64_t createsBefore = device.creates;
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

} // namespace

BENCHMARK_MAIN();
