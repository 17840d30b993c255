// The hardware renderer's CPU sprite draw into GS memory in pixels per
// second, beside the runtime CPU back end drawing the same blended 64 x 64
// sprite (its sprite path in bench/graphics/GsCpuBackendBench.cpp); and its
// fill of a 640 x 448 frame into GS memory, beside a memset of its bytes.
#include "GSRendererHWTestSupport.h"
#include "../graphics/GsCpuBackendBenchPrimitive.h"
#include "graphics/GSCpuBackend.h"

#include <benchmark/benchmark.h>

#include <cstring>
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
    std::vector<uint8_t> vram(kGSMemorySize);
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

constexpr GSRect kFrame{0, 0, 640, 448};
constexpr int64_t kFrameBytes = 640 * 448 * 4;

// Arg: the frame mask (0, or one that keeps the green channel).
void BM_HWFillFrame(benchmark::State& state)
{
    HWRendererRig rig;
    GSRendererHW& r = *rig.renderer;
    FRAMERegister frame;
    frame.FBW = 10;
    frame.FBMSK = static_cast<uint32_t>(state.range(0));
    r.m_draw_ctx.FRAME = frame.u64;
    const GSAddressHelper fb = GSAddressHelper::Make(0, 10, PSM_C_32);
    for (auto _ : state) {
        r.FillLocalMemoryRect(fb, kFrame, 0x80402010);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

void BM_MemsetFrame(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kFrameBytes);
    for (auto _ : state) {
        std::memset(bytes.data(), 0x40, bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}

BENCHMARK(BM_HWCpuSprite);
BENCHMARK(BM_HWFillFrame)->Arg(0)->Arg(0x0000FF00);
BENCHMARK(BM_MemsetFrame);
BENCHMARK(BM_CpuBackendSprite);

}  // namespace

BENCHMARK_MAIN();
