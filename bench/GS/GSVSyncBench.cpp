// The renderer base's work per vsync (both circuits merged, deinterlace,
// shade boost, FXAA, blur, present) on the recording device, beside the one
// GSDevice::Merge call that is its natural floor. The argument chooses whether
// the device does its CPU pixel work: with it (1), the pair compares a frame
// against one merge of the same 640 x 448 output; without it (0), the merge is
// empty and the vsync's figure is the base's own overhead in absolute terms.
#include "GS.h"
#include "GSActiveConfig.h"
#include "GSStateTestSupport.h"
#include "VSyncBenchRegisters.h"
#include "RecordingDevice.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

namespace {

GSPrivilegedRegisters g_registers;

gsstate::RecordingRenderer* Start()
{
    static gsstate::RecordingRenderer* renderer = [] {
        GSRegisterDeviceFactory(12, FrontEndDevice::Make);
        GSRegisterInterimRenderer([] { return std::make_unique<gsstate::RecordingRenderer>(); });
        FrontEndDevice::endUiFrame = [] {
            if (ImGuiContext* c = ImGui::GetCurrentContext(); c && c->WithinFrameScope)
                ImGui::Render();
        };
        SetBenchDisplayRegisters(g_registers);
        GSConfig config;
        config.setOption(GSOptionFxaa, true);
        config.setOption(GSOptionShadeBoost, true);
        config.DeinterlaceMode = 6;  // blend: two passes
        GSstart(config, 12, &g_registers, VSyncMode::Disabled, false);
        auto* r = static_cast<gsstate::RecordingRenderer*>(GSGetCurrentRenderer());
        auto* device = static_cast<FrontEndDevice*>(GSGetCurrentDevice());
        device->logCalls = false;
        r->displayTextures[0] = device->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
        r->displayTextures[1] = device->AcquireRenderTarget(640, 224, GSTexture::PixelFormat::Color);
        return r;
    }();
    return renderer;
}

void BM_OnVSyncBothCircuitsAllEffects(benchmark::State& state)
{
    gsstate::RecordingRenderer* r = Start();
    FrontEndDevice::pixelWork = state.range(0) != 0;
    for (auto _ : state) {
        r->displayRequests.clear();
        GSframeUpdate(0, true);
    }
}
BENCHMARK(BM_OnVSyncBothCircuitsAllEffects)->Arg(0)->Arg(1);

void BM_DeviceMergeOnly(benchmark::State& state)
{
    gsstate::RecordingRenderer* r = Start();
    FrontEndDevice::pixelWork = state.range(0) != 0;
    GSDevice* device = GSGetCurrentDevice();
    GSTexture* sources[3] = {r->displayTextures[0], r->displayTextures[1], nullptr};
    const GSRectF sourceRects[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {}};
    const GSRectF destinationRects[3] = {{0, 0, 640, 448}, {0, 0, 640, 448}, {}};
    for (auto _ : state)
        device->Merge(sources, sourceRects, destinationRects, 640, 448, g_registers.PMODE, 0, 0);
}
BENCHMARK(BM_DeviceMergeOnly)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
