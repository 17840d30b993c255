// The heavy scene's frames (recorded from the recompiled guest program's GIF
// stream: a render-to-texture step, a few thousand textured, blended sprites
// and triangles on PATH3, VU1 batches on PATH1) replayed through the software
// renderer with 0, 2 and 4 workers and through the runtime GS device's CPU
// back end, the baseline; "fps" is frames per second of GS work. The first
// frame (texture, CLUT and microprogram uploads) is replayed once before.
#include "BenchSoftwareRenderer.h"
#include "HeavySceneRun.h"
#include "Renderers/SW/GSRendererSW.h"
#include "graphics/PS2GsDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kRecordedFrames = 4;

const std::vector<HeavySceneFrame>& Frames()
{
    static const std::vector<HeavySceneFrame> frames = [] {
        std::vector<HeavySceneFrame> f = RunHeavyScene(kRecordedFrames);
        if (f.empty()) {
            std::fprintf(stderr, "the heavy scene did not run\n");
            std::exit(1);
        }
        return f;
    }();
    return frames;
}

void Replay(isa_native::GSRendererSW& r, const HeavySceneFrame& frame)
{
    TransferHeavySceneFrame(r, frame);
    r.FlushForReason(GSFlushVSync);
    r.SyncWorkers();
}

void SetFrameRate(benchmark::State& st, uint64_t frames)
{
    st.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_HeavySceneSoftwareRenderer(benchmark::State& st)
{
    const std::vector<HeavySceneFrame>& frames = Frames();
    isa_native::GSRendererSW& r = BenchSoftwareRenderer(static_cast<int>(st.range(0)));
    Replay(r, frames[0]);
    const int64_t before = GSState::drawSerial;
    uint64_t n = 0;
    for (auto _ : st)
        Replay(r, frames[1 + n++ % (kRecordedFrames - 1)]);
    SetFrameRate(st, n);
    st.counters["draws/frame"] = static_cast<double>(GSState::drawSerial - before) / static_cast<double>(n);
}
BENCHMARK(BM_HeavySceneSoftwareRenderer)->Arg(0)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HeavySceneCpuBackend(benchmark::State& st)
{
    const std::vector<HeavySceneFrame>& frames = Frames();
    std::vector<uint8_t> vram(kGSMemorySize);
    uint64_t privileged[64] = {};
    PS2GsDevice cpu(true);
    cpu.attachMemory(vram.data(), vram.size(), privileged);
    auto replay = [&](const HeavySceneFrame& frame) {
        for (const HeavyScenePacket& p : frame)
            cpu.processGifPacket(p.data.data(), static_cast<uint32_t>(p.data.size()));
        cpu.backend()->flush();
    };
    replay(frames[0]);
    uint64_t n = 0;
    for (auto _ : st)
        replay(frames[1 + n++ % (kRecordedFrames - 1)]);
    SetFrameRate(st, n);
}
BENCHMARK(BM_HeavySceneCpuBackend)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
