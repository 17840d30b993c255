// The hardware renderer's CPU sprite draw into GS memory in pixels per
// second, beside the runtime CPU back end drawing the same blended 64 x 64
// sprite (its sprite path in bench/graphics/GsCpuBackendBench.cpp).
#include "GSRendererHWTestSupport.h"
#include "../graphics/GsCpuBackendBenchPrimitive.h"
#include "graphics/GSCpuBackend.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kSide = 64;
constexpr uint64_t kBlend = 0x44;  // (Cs - Cd) x As + Cd

void BM_HWCpuSprite(benchmark::State& state)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    rig.QueueSprites({{0, 0, kSide, kSide, 0, 0, 0, 0}}, 1u << 6);
    for (int i = 0; i < 2; i++) {
        GSDrawVertex& v = r.vertexQueue->buffer[i];
        v.RGBA[0] = 200, v.RGBA[1] = 100, v.RGBA[2] = 50, v.RGBA[3] = 0x80;
    }
    FRAMERegister frame;
    frame.FBW = 10;
    r.context->FRAME = frame.u64;
    r.context->ALPHA = kBlend;
    r.drawnEnv.COLCLAMP = 1;
    const int32_t rect[4] = {0, 0, kSide, kSide};
    std::copy(rect, rect + 4, r.drawRect);
    r.CaptureDrawContext();
    for (auto _ : state)
        r.DrawSpriteIntoLocalMemory();
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_CpuBackendSprite(benchmark::State& state)
{
    std::vector<uint8_t> vram(0x400000);
    GSCpuBackend backend;
    backend.attachVram(vram.data(), uint32_t(vram.size()));
    GSRasterPrimitive p = basePrimitive(kPrimSprite, 2);
    p.vertices[1].X = kSide, p.vertices[1].Y = kSide;
    p.attributes.ABE = 1;
    p.context.ALPHA = kBlend;
    for (auto _ : state)
        backend.drawPrimitive(p);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_HWCpuSprite);
BENCHMARK(BM_CpuBackendSprite);

}  // namespace

BENCHMARK_MAIN();
