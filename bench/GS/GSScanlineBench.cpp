// Pixels per second of the C++ span routine and of the generated one per
// pixel class on spans of 4 to 640 pixels (with the ratio of the two), beside a plain 32-bit fill of the same pixels (the ceiling) and
// the runtime CPU back end's rasteriser drawing the same rectangles.
#include "GSScanlineBenchCases.h"
#include "HiResTimer.h"

#include "GsCpuBackendBenchPrimitive.h"
#include "graphics/GSCpuBackend.h"

#include "Renderers/SW/GSDrawScanlineChoiceFile.h"
#include "Renderers/SW/GSDrawScanlineCodeGenerator.h"
#include "Renderers/SW/GSSetupPrimCodeGenerator.h"

#include <sys/mman.h>

#include <benchmark/benchmark.h>

#include <functional>

#include <memory>
#include <vector>

namespace {

using scanlinebench::kRows;

// One iteration draws a block of kRows spans and counts every pixel of it as an item, so the rates
// of different widths compare directly. Set-up runs once before the loop and is not timed.
void BM_ScanlineReference(benchmark::State& state, const scanlinebench::Case& c)
{
    const int width = static_cast<int>(state.range(0));
    auto rig = std::make_unique<scanlinebench::ScanlineRig>(c.key());
    scanlinebench::Draw draw;
    c.prepare(*rig, draw);
    rig->Setup(draw.dscan, draw.scan);
    for (auto _ : state) {
        for (int y = 0; y < kRows; y++)
            rig->Span(width, 0, y, draw.scan);
        // Makes the compiler treat the pixels as read, so the stores of an iteration cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * kRows);
}

// Kept out of line so that each span costs a real call through the pointer. The 0 is the left
// edge, the same one the C++ path passes to Span.
[[gnu::noinline]] void RunRoutine(GSDrawScanlineRoutine routine, int pixels, int top, const GSVertexSW& scan,
                                  GSScanlineLocalData& local)
{
    routine(pixels, 0, top, scan, local);
}

double SecondsOf(const std::function<void()>& work)
{
    const uint64_t start = HiResTimer::now();
    work();
    return HiResTimer::ticksToSeconds(HiResTimer::now() - start);
}

// The generated routine of the same draw; "speedup" is the C++ routine's time
// over the generated one's on the same spans.
void BM_ScanlineGenerated(benchmark::State& state, const scanlinebench::Case& c)
{
    const int width = static_cast<int>(state.range(0));
    // Set-up stays with the C++ routine and only the span routine comes from the generator, so the
    // ratio measures spans alone.
    auto drawer = std::make_unique<isa_native::GSDrawScanline>(isa_native::GSDrawScanline::ReferenceSetupGenerator,
                                                               isa_native::GSDrawScanline::GeneratedDrawGenerator);
    auto rig = std::make_unique<scanlinebench::ScanlineRig>(c.key());
    scanlinebench::Draw draw;
    c.prepare(*rig, draw);
    // The lookup needs the data that prepare has filled in, and leaves the routine in rig->data.
    // When it fails the benchmark ends with an error before anything is timed.
    if (!LookupDrawFunctions(*drawer, rig->data)) {
        state.SkipWithError("no routine");
        return;
    }
    const GSDrawScanlineRoutine routine = rig->data.drawScanline;
    rig->Setup(draw.dscan, draw.scan);
    auto generatedFrame = [&] {
        for (int y = 0; y < kRows; y++)
            RunRoutine(routine, width, y, draw.scan, rig->local);
    };
    auto referenceFrame = [&] {
        for (int y = 0; y < kRows; y++)
            rig->Span(width, 0, y, draw.scan);
    };
    // Both sides draw the same 20 frames before the benchmark loop starts, so the comparison adds
    // nothing to the reported time.
    constexpr int kRatioFrames = 20;
    const double reference = SecondsOf([&] {
        for (int i = 0; i < kRatioFrames; i++)
            referenceFrame();
    });
    const double generated = SecondsOf([&] {
        for (int i = 0; i < kRatioFrames; i++)
            generatedFrame();
    });
    for (auto _ : state) {
        generatedFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * kRows);
    // The test avoids a division by zero if the clock did not advance. 6 ms for the C++ routine
    // against 2 ms for the generated one gives 3.
    state.counters["speedup"] = generated > 0 ? reference / generated : 0;
    // 0 marks a key that UseReferenceDrawScanline assigns to the C++ routine; read the speedup of
    // such a row with that in mind.
    state.counters["generated"] = UseReferenceDrawScanline(rig->p.key.key) ? 0 : 1;
}

[[gnu::noinline]] void RunSetupRoutine(GSSetupPrimRoutine routine, const GSVertexSW* vertices, const uint16_t* index,
                                       const GSVertexSW& dscan, GSScanlineLocalData& local)
{
    routine(vertices, index, dscan, local);
}

// Set-up calls per second of the class's set-up key: generated (1) or the C++ routine (0).
void BM_SetupPrim(benchmark::State& state, const scanlinebench::Case& c)
{
    auto rig = std::make_unique<scanlinebench::ScanlineRig>(c.key());
    scanlinebench::Draw draw;
    c.prepare(*rig, draw);
    // Only Begin is called here, since the primitive set-up is itself the work being timed.
    rig->Begin();
    std::vector<uint8_t> code;
    GSSetupPrimRoutine routine = &SetupPrimReference;
    if (state.range(0)) {
        auto* area = static_cast<uint8_t*>(
            mmap(nullptr, 8192, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        GenerateSetupPrimRoutine(c.key().SetupKey().key, area, 8192);
        // The code starts at the first byte of the mapping, so the routine pointer is also the
        // address to unmap at the end.
        routine = reinterpret_cast<GSSetupPrimRoutine>(area);
    }
    // Three equal vertices with indices 0 to 2 are enough for any primitive up to a triangle.
    const GSVertexSW vertices[3] = {draw.scan, draw.scan, draw.scan};
    const uint16_t index[3] = {0, 1, 2};
    for (auto _ : state) {
        RunSetupRoutine(routine, vertices, index, draw.dscan, rig->local);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    // With argument 0 the pointer is the compiled C++ function, which was never mapped here and
    // must not be unmapped.
    if (state.range(0))
        munmap(reinterpret_cast<void*>(routine), 8192);
}

// Generation time of one routine per key.
void BM_GenerateRoutine(benchmark::State& state, const scanlinebench::Case& c)
{
    // An ordinary buffer will do because the code is only written, never run; each iteration
    // overwrites the last.
    std::vector<uint8_t> buffer(8192);
    const uint64_t key = c.key().key;
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateDrawScanlineRoutine(key, buffer.data(), buffer.size()));
}

// The ceiling: the same pixels stored into a plain array.
void BM_PlainFill(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    // The row stride is 640 whatever the width, so narrow spans leave gaps as they would in a
    // frame: at width 4, row 1 still starts at element 640. Widths above 640 would run past the
    // row.
    std::vector<uint32_t> frame(640 * kRows);
    for (auto _ : state) {
        for (int y = 0; y < kRows; y++)
            for (int x = 0; x < width; x++)
                frame[y * 640 + x] = 0x80326496u;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * width * kRows);
}

// The runtime's rasteriser on width x rows sprites of the classes it shares.
enum class BackEndClass { Flat, TexturedNearest, Bilinear, Blended, DepthTested };

void BM_CpuBackEnd(benchmark::State& state, BackEndClass kind)
{
    const int width = static_cast<int>(state.range(0));
    // Declared before the back end that draws into it, so it is destroyed after it.
    std::vector<uint8_t> vram(kGSMemorySize);
    GSCpuBackend backend;
    backend.attachVram(vram.data(), static_cast<uint32_t>(vram.size()));
    GSRasterPrimitive p = basePrimitive(kPrimSprite, 2);
    p.vertices[1].X = static_cast<float>(width);
    p.vertices[1].Y = kRows;
    if (kind == BackEndClass::TexturedNearest || kind == BackEndClass::Bilinear) {
        p.attributes.TME = 1;
        p.attributes.FST = 1;
        // Coordinates are in sixteenths of a texel, and U advances a tenth of a texel per pixel:
        // width 640 gives 1024, all 64 texels, while width 4 gives 6 after truncation.
        p.vertices[1].U = static_cast<uint16_t>(width * 16 / 10);
        p.vertices[1].V = 64 * 16;
        p.context.tex0.TBP0 = 0x2000;
        p.context.tex0.TBW = 1;
        // TW and TH are powers of two, so 6 means 64 texels and has to agree with textureWidth and
        // textureHeight below.
        p.context.tex0.TW = p.context.tex0.TH = 6;
        p.textureWidth = p.textureHeight = 64;
        p.bilinear = kind == BackEndClass::Bilinear;
    }
    if (kind == BackEndClass::Blended) {
        p.attributes.ABE = 1;
        // 0x44 selects (source - destination) * source alpha + destination, the usual alpha blend.
        p.context.ALPHA = 0x44;
    }
    if (kind == BackEndClass::DepthTested) {
        p.vertices[1].Z = 1000;
        // The value 2 in the field at bit 17 is the greater-or-equal depth test.
        p.context.TEST = 2ull << 17;
    }
    for (auto _ : state)
        backend.drawPrimitive(p);
    // Items are pixels here too, so these rates stand directly beside those of the span routines.
    state.SetItemsProcessed(state.iterations() * width * kRows);
}

void Widths(benchmark::internal::Benchmark* b)
{
    for (int w : scanlinebench::kSpanWidths)
        b->Arg(w);
}

// The initialiser runs before main and registers one set of benchmarks per entry of the case
// table; the value itself carries nothing. The lambdas hold c by reference, which works because
// kCases lives as long as the program.
const int kRegistered = [] {
    for (const scanlinebench::Case& c : scanlinebench::kCases)
        benchmark::RegisterBenchmark((std::string("BM_ScanlineReference/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { BM_ScanlineReference(s, c); })
            ->Apply(Widths);
    for (const scanlinebench::Case& c : scanlinebench::kCases) {
        benchmark::RegisterBenchmark((std::string("BM_ScanlineGenerated/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { BM_ScanlineGenerated(s, c); })
            ->Apply(Widths);
        // No widths are applied, since generation depends on the key and not on the span length.
        benchmark::RegisterBenchmark((std::string("BM_GenerateRoutine/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { BM_GenerateRoutine(s, c); });
        benchmark::RegisterBenchmark((std::string("BM_SetupPrim/") + c.name).c_str(),
                                     [&c](benchmark::State& s) { BM_SetupPrim(s, c); })
            ->Arg(0)
            ->Arg(1);
    }
    return 0;
}();

} // namespace

BENCHMARK(BM_PlainFill)->Apply(Widths);
BENCHMARK_CAPTURE(BM_CpuBackEnd, Flat, BackEndClass::Flat)->Apply(Widths);
BENCHMARK_CAPTURE(BM_CpuBackEnd, TexturedNearest, BackEndClass::TexturedNearest)->Apply(Widths);
BENCHMARK_CAPTURE(BM_CpuBackEnd, Bilinear, BackEndClass::Bilinear)->Apply(Widths);
BENCHMARK_CAPTURE(BM_CpuBackEnd, Blended, BackEndClass::Blended)->Apply(Widths);
BENCHMARK_CAPTURE(BM_CpuBackEnd, DepthTested, BackEndClass::DepthTested)->Apply(Widths);
