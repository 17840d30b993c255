// The hardware renderer's per-draw emulation set-up (depth, alpha test and
// blend) in draws per second over a recorded mix of draw states, against
// copying the same HWDrawSetup records, the floor of any per-draw set-up.
#include "GSRendererHWEmulationSupport.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// A mix of the states games draw with: plain and blended sprites, alpha
// tests with each fail mode, depth-tested triangles, colour wrapping, PABE.
std::vector<EmulationDraw> RecordedMix()
{
    std::mt19937 rng(7);
    const uint64_t alphas[] = {0x44, AlphaWord(0, 2, 0, 1), AlphaWord(0, 1, 2, 1, 64), AlphaWord(1, 2, 0, 2),
                               AlphaWord(2, 1, 1, 1), AlphaWord(0, 0, 0, 0)};
    const uint64_t tests[] = {0, TestWord(true, 5, 0x40, 0), TestWord(true, 6, 0x80, 1, false, 0, true, 2),
                              TestWord(true, 2, 0x20, 3), TestWord(false, 0, 0, 0, true, 1, true, 3),
                              TestWord(false, 0, 0, 0, false, 0, true, 2)};
    std::vector<EmulationDraw> mix;
    for (int i = 0; i < 64; i++) {
        EmulationDraw d;
        d.alpha = alphas[rng() % 6];
        d.test = tests[rng() % 6];
        d.zbuf = ZbufWord(0x20, PSM_Z_24, rng() & 1);
        d.primClass = (rng() & 1) ? GS_SPRITE_CLASS : GS_TRIANGLE_CLASS;
        d.prim = d.primClass == GS_SPRITE_CLASS ? 0x46 : 0x43;
        d.colclamp = (rng() % 8) != 0;
        d.pabe = (rng() % 8) == 0;
        d.srcMin = static_cast<int32_t>(rng() % 129);
        d.srcMax = d.srcMin + static_cast<int32_t>(rng() % 127);
        d.overlap = (rng() & 1) ? 2 : 1;
        mix.push_back(d);
    }
    return mix;
}

void BM_EmulationSetup(benchmark::State& state)
{
    EmulationRig rig;
    rig.device->logCalls = false;
    rig.features().textureBarrier = 1;
    rig.features().stencilBuffer = 1;
    const std::vector<EmulationDraw> mix = RecordedMix();
    GSTextureCache::Target ds(0x20, 1, PSM_Z_24, 1);
    GSRendererHW& r = rig.R();
    rig.Load(mix[0]);
    const HWDrawSetup base = r.m_draw_setup;
    size_t i = 0;
    for (auto _ : state) {
        rig.LoadRegisters(mix[i++ & 63]);
        r.m_draw_setup = base;
        DateEmulationPlan plan;
        bool corrected = false;
        r.SetupDepth(&ds);
        r.SetupAlphaTest(plan);
        r.SetupBlend(0, 255, plan, nullptr, false, corrected);
        benchmark::DoNotOptimize(r.m_draw_setup);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The floor: one HWDrawSetup record copied per draw.
void BM_CopySetupRecord(benchmark::State& state)
{
    std::vector<HWDrawSetup> records(64);
    for (HWDrawSetup& s : records)
        s.Clear();
    HWDrawSetup out;
    size_t i = 0;
    for (auto _ : state) {
        out = records[i++ & 63];
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_EmulationSetup);
BENCHMARK(BM_CopySetupRecord);

}  // namespace

BENCHMARK_MAIN();
