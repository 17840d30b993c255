// The heavy scene's frames (a render-to-texture step, a few thousand
// textured, blended sprites and triangles on PATH3, VU1 batches on PATH1),
// replayed from the GIF packet dumps that lyrport's display trace wrote of
// its first frames at build time, through the software renderer with 0, 2
// and 4 workers, through the runtime GS device's CPU back end, the
// baseline, and through the hardware renderer on the OpenGL device
// (surfaceless llvmpipe, native scale); "fps" is frames per second of GS
// work, waited for. The first frame (texture, CLUT and microprogram uploads)
// is replayed once before. The software lines count the pixels the GS
// writes per frame, the hardware line the fragments llvmpipe writes.
#include "BenchCpuTime.h"
#include "BenchGLDevice.h"
#include "BenchSoftwareRenderer.h"
#include "GSDeviceOGL.h"
#include "GifDump.h"
#include "GSPerfCounters.h"
#include "HiResTimer.h"
#include "Renderers/HW/GSRendererHW.h"
#include "Renderers/SW/GSRendererSW.h"
#include "graphics/PS2GsDevice.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kDumpedFrames = 5;

using HeavySceneFrame = std::vector<GifDumpPacket>;

const std::vector<HeavySceneFrame>& Frames()
{
    static const std::vector<HeavySceneFrame> frames = [] {
        std::vector<HeavySceneFrame> f(kDumpedFrames);
        for (uint32_t i = 0; i < kDumpedFrames; i++) {
            char name[32];
            std::snprintf(name, sizeof(name), "/gif_%06u.bin", i);
            std::string error;
            if (!readGifDumpFile((std::string(HEAVY_SCENE_DUMP) + name).c_str(), f[i], error)) {
                std::fprintf(stderr, "the heavy scene's dump: %s\n", error.c_str());
                std::exit(1);
            }
        }
        return f;
    }();
    return frames;
}

// A frame's packets, flushed as at its V-blank; the caller waits for the work.
void Feed(GSState& r, const HeavySceneFrame& frame)
{
    for (const GifDumpPacket& p : frame) {
        const uint32_t qwords = static_cast<uint32_t>(p.data.size() / 16);
        if (p.path == 1)
            r.TransferGIFPath1(p.data.data(), qwords);
        else if (p.path == 2)
            r.TransferGIFPath2(p.data.data(), qwords);
        else
            r.TransferGIFPath3(p.data.data(), qwords);
    }
    r.FlushForReason(GSFlushVSync);
}

void Replay(isa_native::GSRendererSW& r, const HeavySceneFrame& frame)
{
    Feed(r, frame);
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
    const double pixelsBefore = r.perf.Get(GSPerfCounters::Fillrate);
    uint64_t n = 0;
    for (auto _ : st)
        Replay(r, frames[1 + n++ % (kDumpedFrames - 1)]);
    SetFrameRate(st, n);
    st.counters["draws/frame"] = static_cast<double>(GSState::drawSerial - before) / static_cast<double>(n);
    // The pixels the GS writes: what the hardware line's samples compare with.
    st.counters["Mpixels/frame"] = (r.perf.Get(GSPerfCounters::Fillrate) - pixelsBefore) * 1e-6 / static_cast<double>(n);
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
        for (const GifDumpPacket& p : frame)
            cpu.processGifPacket(p.data.data(), static_cast<uint32_t>(p.data.size()));
        cpu.backend()->flush();
    };
    replay(frames[0]);
    uint64_t n = 0;
    for (auto _ : st)
        replay(frames[1 + n++ % (kDumpedFrames - 1)]);
    SetFrameRate(st, n);
}
BENCHMARK(BM_HeavySceneCpuBackend)->UseRealTime()->Unit(benchmark::kMillisecond);

class BenchDevice : public GSDeviceOGL {
public:
    using GSDeviceOGL::OpenOnCurrentContext;
};

void BM_HeavySceneHardwareRenderer(benchmark::State& st)
{
    const std::vector<HeavySceneFrame>& frames = Frames();
    // The GS memory mapping is one per process: the software renderer goes.
    delete BenchSoftwareRendererSlot();
    BenchSoftwareRendererSlot() = nullptr;
    static GSRendererHW* renderer = [] {
        BenchDevice& device = BenchGLDevice<BenchDevice>();
        // The device belongs to the current-device slot from here on.
        GSSetCurrentDevice(std::unique_ptr<GSDevice>(&device));
        ActiveGSConfig.UpscaleFactor = 1.0f;
        return new GSRendererHW;
    }();
    GSRendererHW& r = *renderer;
    Feed(r, frames[0]);
    glFinish();
    const int64_t before = GSState::drawSerial;
    uint64_t n = 0;
    double feedSeconds = 0;
    const double cpuBefore = ProcessCpuSeconds();
    const GSPerfCounters counted = GSDevicePerfCounters();
    for (auto _ : st) {
        const uint64_t start = HiResTimer::now();
        Feed(r, frames[1 + n++ % (kDumpedFrames - 1)]);
        feedSeconds += HiResTimer::ticksToSeconds(HiResTimer::now() - start);
        glFinish();
    }
    SetFrameRate(st, n);
    st.counters["all_threads_cpu_ms"] = (ProcessCpuSeconds() - cpuBefore) * 1000.0 / static_cast<double>(n);
    // The main thread's part of a frame, before it waits for llvmpipe's threads.
    st.counters["feed ms"] = 1000.0 * feedSeconds / static_cast<double>(n);
    const GSPerfCounters frameCounts = GSPerfCounters::Difference(GSDevicePerfCounters(), counted);
    for (auto [name, c] : {std::pair{"draw calls", GSPerfCounters::DrawCalls}, {"barriers", GSPerfCounters::Barriers},
                           {"copies", GSPerfCounters::TextureCopies}, {"uploads", GSPerfCounters::TextureUploads},
                           {"readbacks", GSPerfCounters::Readbacks}})
        st.counters[name] = frameCounts.Get(c) / static_cast<double>(n);
    st.counters["draws/frame"] = static_cast<double>(GSState::drawSerial - before) / static_cast<double>(n);
    // The fragments llvmpipe writes, counted over the frames once more,
    // untimed: the query would slow every draw it counts.
    GLuint query = 0;
    glCreateQueries(GL_SAMPLES_PASSED, 1, &query);
    GLuint64 samples = 0;
    for (uint32_t i = 1; i < kDumpedFrames; i++) {
        glBeginQuery(GL_SAMPLES_PASSED, query);
        Feed(r, frames[i]);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint64 frameSamples = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &frameSamples);
        samples += frameSamples;
    }
    glDeleteQueries(1, &query);
    st.counters["Msamples/frame"] = static_cast<double>(samples) * 1e-6 / (kDumpedFrames - 1);
}
BENCHMARK(BM_HeavySceneHardwareRenderer)->UseRealTime()->Unit(benchmark::kMillisecond);

// Prints, after the table, how many times the CPU back end's frame rate the
// software renderer with 4 workers reaches, and the hardware renderer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto fps = run.counters.find("fps");
            if (fps == run.counters.end())
                continue;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_HeavySceneSoftwareRenderer/4/", 0) == 0)
                software4 = fps->second.value;
            else if (name.rfind("BM_HeavySceneCpuBackend/", 0) == 0)
                cpu = fps->second.value;
            else if (name.rfind("BM_HeavySceneHardwareRenderer/", 0) == 0)
                hardware = fps->second.value;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (software4 > 0 && cpu > 0)
            std::printf("software renderer, 4 workers: %.1f times the CPU back end's frame rate\n", software4 / cpu);
        if (hardware > 0 && cpu > 0)
            std::printf("hardware renderer on llvmpipe: %.1f times the CPU back end's frame rate\n", hardware / cpu);
    }

private:
    double software4 = 0, cpu = 0, hardware = 0;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
