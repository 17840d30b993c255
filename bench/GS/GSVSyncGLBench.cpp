// The renderer base's vsync (both circuits merged, deinterlace, shade boost,
// FXAA, blur, present) on the OpenGL device, surfaceless on llvmpipe, beside
// the one GSDevice::Merge call it cannot do without. Unlike the recording
// device, both sides do their pixel work here, so the ratio is the cost of
// the base's passes over the merge a frame needs anyway. Each iteration
// waits for the GPU, so wall time is what counts; the argument picks the
// post effects, one bit each, to show what each costs on its own.
#include "GSDeviceOGL.h"

#include "EmuHost.h"
#include "GS.h"
#include "GSActiveConfig.h"
#include "GSStateTestSupport.h"
#include "VSyncBenchRegisters.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>

namespace {

GSPrivilegedRegisters g_registers;

gsstate::RecordingRenderer* Start(int effects = 15)
{
    static int started = -1;
    static gsstate::RecordingRenderer* renderer = nullptr;
    if (started == effects)
        return renderer;
    if (renderer)
        GSstop();
    started = effects;
    renderer = [effects] {
        EmuHost::state().acquireWindowHook = [](bool) { return std::optional<WindowInfo>(WindowInfo{}); };
        ActiveGSConfig.setOption(GSOptionDisableShaderCache, true);
        GSRegisterDeviceFactory(12, [](RenderAPI) { return std::make_unique<GSDeviceOGL>(); });
        GSRegisterInterimRenderer([] { return std::make_unique<gsstate::RecordingRenderer>(); });
        SetBenchDisplayRegisters(g_registers);
        GSConfig config;
        config.setOption(GSOptionDisableShaderCache, true);
        config.setOption(GSOptionFxaa, effects & 1);
        config.setOption(GSOptionShadeBoost, effects & 2);
        config.DeinterlaceMode = (effects & 4) ? 6 : 0;  // blend: two passes
        config.OutputBlurFactor = (effects & 8) ? 1.0f : 0.0f;
        if (!GSstart(config, 12, &g_registers, VSyncMode::Disabled, false)) {
            std::fprintf(stderr, "the OpenGL device did not open\n");
            std::exit(1);
        }
        auto* r = static_cast<gsstate::RecordingRenderer*>(GSGetCurrentRenderer());
        GSDevice* device = GSGetCurrentDevice();
        r->displayTextures[0] = device->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
        r->displayTextures[1] = device->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
        // The first frames build the post-effect programs; measure after.
        for (int i = 0; i < 3; i++) {
            r->displayRequests.clear();
            GSframeUpdate(0, true);
        }
        glFinish();
        return r;
    }();
    return renderer;
}

void BM_GLOnVSyncBothCircuitsAllEffects(benchmark::State& state)
{
    gsstate::RecordingRenderer* r = Start(static_cast<int>(state.range(0)));
    state.counters["surface_w"] = GSGetCurrentDevice()->window.surfaceWidth;
    for (auto _ : state) {
        r->displayRequests.clear();
        GSframeUpdate(0, true);
        glFinish();
    }
}
BENCHMARK(BM_GLOnVSyncBothCircuitsAllEffects)->UseRealTime()->Arg(15)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8);  // effect bits: FXAA, shade boost, deinterlace, blur

void BM_GLDeviceMergeOnly(benchmark::State& state)
{
    gsstate::RecordingRenderer* r = Start();
    GSDevice* device = GSGetCurrentDevice();
    GSTexture* sources[3] = {r->displayTextures[0], r->displayTextures[1], nullptr};
    const GSRectF sourceRects[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {}};
    const GSRectF destinationRects[3] = {{0, 0, 640, 448}, {0, 0, 640, 448}, {}};
    for (auto _ : state) {
        device->Merge(sources, sourceRects, destinationRects, 640, 448, g_registers.PMODE, 0, 0);
        glFinish();
    }
}
BENCHMARK(BM_GLDeviceMergeOnly)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
