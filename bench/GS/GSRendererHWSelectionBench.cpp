// The source and target selection of a hardware draw in draws per second,
// over a recorded mix (clears with depth, sprites from GS memory, sprites
// out of another target, masked sprites) across 16 render and 16 depth
// targets, against the same mix doing only the texture-cache lookups (the
// floor the selection stands on).
#include "GSRendererHWSelectionSupport.h"

#include <benchmark/benchmark.h>

namespace {

// TCC and TFX go in through the register's own fields, on top of the address, width, format and
// size that MakeTex0 packs.
uint64_t Tex0(uint32_t tbp, uint32_t tbw, uint32_t psm, uint32_t tw, uint32_t th, uint32_t tcc, uint32_t tfx)
{
    TEX0Register t(MakeTex0(tbp, tbw, psm, tw, th));
    t.TCC = tcc;
    t.TFX = tfx;
    return t.u64;
}
// Each argument is shifted to its field unmasked, so a value wider than its field would spill into
// the next. Bit 15, between date and zte, stays 0. With zte 1 and ztst 2 the result is 0x10000 |
// 0x40000 = 0x50000.
uint64_t TestReg(uint32_t ate, uint32_t atst, uint32_t aref, uint32_t afail, uint32_t date, uint32_t zte, uint32_t ztst)
{
    return ate | (atst << 1) | (aref << 4) | (afail << 12) | (date << 14) | (zte << 16) | (uint64_t{ztst} << 17);
}
// The last two arguments are ignored, so only the wrap modes are set: Clamp(1, 1, 0, 0) gives 5.
uint64_t Clamp(uint32_t wms, uint32_t wmt, uint32_t, uint32_t)
{
    return wms | (wmt << 2);
}

constexpr int kTargets = 16;
constexpr uint32_t kPagesPerTarget = 8;  // 128 x 128 C_32
// Depth targets follow the colour targets: colour k starts at page 8k and depth k at page 128 +
// 8k, so the last depth target ends at page 255.
constexpr uint32_t kDepthBase = kTargets * kPagesPerTarget;
// Counted in blocks, 32 to a page, this is page 256, the first one past the depth targets, so no
// draw of the mix overwrites the texture.
constexpr uint32_t kTextureBlock = 0x2000;

struct MixDraw {
    uint64_t frame, zbuf, test, tex0, clamp, prim;
    HWRendererRig::Sprite sprite;
};

std::vector<MixDraw> RecordedMix()
{
    std::vector<MixDraw> mix;
    for (int k = 0; k < kTargets; k++) {
        const uint32_t fbp = static_cast<uint32_t>(k) * kPagesPerTarget;
        // The next target in the ring, as a block address: target 0 reads from page 8, block 256,
        // and target 15 wraps round to block 0.
        const uint32_t other = static_cast<uint32_t>((k + 1) % kTargets) * kPagesPerTarget * 32;
        const uint64_t frame = fbp | (uint64_t{2} << 16);
        const uint64_t zbuf = (kDepthBase + fbp) | (uint64_t{PSM_Z_32} << 24);
        // Bit 32 is the depth write mask, the ZMSK that the lookup benchmark tests.
        const uint64_t noDepth = zbuf | (uint64_t{1} << 32);
        const uint64_t always = TestReg(0, 0, 0, 0, 0, 1, 1), gequal = TestReg(0, 0, 0, 0, 0, 1, 2);
        mix.push_back({frame, zbuf, gequal, 0, 0, 0, {0, 0, 128, 128, 0, 0, 0, 0}});
        mix.push_back({frame, noDepth, always, Tex0(kTextureBlock, 1, PSM_C_32, 6, 6, 1, 1), Clamp(1, 1, 0, 0), 0x110,
                       {16, 16, 80, 80, 0, 0, 64, 64}});
        // The texture address is the frame address of another target, so the source lookup meets
        // memory that a target covers.
        mix.push_back({frame, noDepth, always, Tex0(other, 2, PSM_C_32, 7, 7, 1, 1), Clamp(1, 1, 0, 0), 0x110,
                       {0, 0, 64, 64, 0, 0, 64, 64}});
        // The upper half of the frame register is the write mask; these bits hold back blue and
        // let the other channels through.
        mix.push_back({frame | (uint64_t{0x00FF0000} << 32), noDepth, always, 0, 0, 0, {32, 32, 96, 96, 0, 0, 0, 0}});
    }
    return mix;
}

// The vertex trace is filled in by hand: one colour and one depth across the sprite, with a red
// maximum of 0x80. Both benchmarks call this inside their timed loops, so its cost is in both
// figures.
void Load(SelectionRig& rig, const MixDraw& d)
{
    rig.QueueSprites({d.sprite}, d.prim);
    rig.renderer->vertexTrace.equal = VertexTrace::kEqualRgba | VertexTrace::kEqualZ;
    rig.renderer->vertexTrace.max.rgba[0] = 0x80;
    rig.Registers(d.frame, d.zbuf, d.test, d.tex0, d.clamp);
}

struct BenchRig {
    BenchRig()
    {
        rig.device->logCalls = false;
        rig.r().keepLog = false;
        std::memset(rig.renderer->mem.memoryBase, 0x5A, kGSMemorySize);
        // One pass makes the 32 targets; the bench measures the steady state.
        for (int pass = 0; pass < 2; pass++)
            for (const MixDraw& d : mix) {
                Load(rig, d);
                rig.r().DrawPrimitives();
            }
        // The share of the mix that reaches a device draw with a target.
        rig.r().keepLog = true;
        // A third pass, with the log on, runs once the targets exist, so the count describes the
        // steady state and not the warm-up.
        for (const MixDraw& d : mix) {
            Load(rig, d);
            rig.r().DrawPrimitives();
        }
        for (const SelectedDraw& d : rig.r().log)
            selected += d.outcome == GSRendererHW::DrawOutcome::Continue && d.rt;
        rig.r().log.clear();
        rig.r().keepLog = false;
    }
    // The default initialisers of all members run before the constructor body, so the mix is
    // already recorded when the warm-up walks it, although it is declared last.
    int selected = 0;
    size_t LiveTargets() { return rig.cache().targets[0].size() + rig.cache().targets[1].size(); }
    SelectionRig rig;
    std::vector<MixDraw> mix = RecordedMix();
};

void BM_SelectionPerDraw(benchmark::State& state)
{
    BenchRig b;
    size_t i = 0;
    for (auto _ : state) {
        Load(b.rig, b.mix[i++ % b.mix.size()]);
        b.rig.r().DrawPrimitives();
        GSState::AdvanceDrawSerial();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["live_targets"] = static_cast<double>(b.LiveTargets());
    state.counters["drawn_of_mix"] = static_cast<double>(b.selected) / static_cast<double>(b.mix.size());
}

// The floor: the same draws, only the cache's source and target lookups.
void BM_CacheLookupsOnly(benchmark::State& state)
{
    BenchRig b;
    GSTextureCache& tc = b.rig.cache();
    GSRendererHW& r = *b.rig.renderer;
    size_t i = 0;
    for (auto _ : state) {
        const MixDraw& d = b.mix[i++ % b.mix.size()];
        Load(b.rig, d);
        const GSRect rect = r.DrawRectangle();
        // Bit 0x10 marks a textured draw, which is two of every four in the mix; clears and masked
        // sprites skip the source lookup.
        if (d.prim & 0x10) {
            GSState::TextureRange range;
            r.ComputeTextureRange(range, d.tex0, d.clamp, false, false);
            benchmark::DoNotOptimize(tc.FindSourceForDraw(d.tex0, 0, d.clamp,
                                                          {range.rect[0], range.rect[1], range.rect[2], range.rect[3]},
                                                          nullptr, d.frame, {.otherKind = true, .needsAlpha = false}));
        }
        const int32_t size[2] = {128, 128};
        const FRAMERegister frame(d.frame);
        const ZBUFRegister zbuf(d.zbuf);
        GSTextureCache::Target* ds = nullptr;
        // Only the clears write depth, so one draw in four looks up a depth target and for the
        // rest ds stays null. ZBP counts pages, hence the factor 32 to get blocks.
        if (!zbuf.ZMSK)
            ds = tc.FindTarget(MakeTex0(static_cast<uint32_t>(zbuf.ZBP) * 32, 2, PSM_Z_32, 0, 0), size, 1.0f, 1, true, 0,
                               false, true, true, &rect, false, false, true, nullptr, nullptr, -1);
        // The colour lookup comes second because it takes the depth target found above, with 0 as
        // the last argument when there is one and -1 when there is none.
        benchmark::DoNotOptimize(tc.FindTarget(MakeTex0(static_cast<uint32_t>(frame.FBP) * 32, 2, PSM_C_32, 0, 0),
                                               size, 1.0f, 0, true, static_cast<uint32_t>(frame.FBMSK), false, true,
                                               true, &rect, false, false, true, nullptr, ds, ds ? 0 : -1));
        tc.DropHeldObject();
        GSState::AdvanceDrawSerial();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["live_targets"] = static_cast<double>(b.LiveTargets());
}

BENCHMARK(BM_SelectionPerDraw);
BENCHMARK(BM_CacheLookupsOnly);

}  // namespace

BENCHMARK_MAIN();
