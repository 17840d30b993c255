// The CPU back end's rasteriser in pixels per second (a flat sprite, a
// bilinear textured triangle, a blended and depth-tested sprite), pixel reads
// and writes per format beside a plain array loop, and presentFrame per frame.
#include "GsCpuBackendBenchPrimitive.h"
#include "graphics/GSCpuBackend.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Drives the software back end over zero-filled video memory, with a new Fixture per benchmark so
// that no run sees another's pixels. The draw cases adjust basePrimitive and pass it to drawBench,
// which redraws it into the same memory, so each draw meets what the last one left. vram is
// declared before backend because attachVram takes its raw pointer and members are destroyed in
// reverse order, which keeps the memory alive longer than its user.
struct Fixture {
    std::vector<uint8_t> vram = std::vector<uint8_t>(kGSMemorySize);
    GSCpuBackend backend;
    Fixture() { backend.attachVram(vram.data(), uint32_t(vram.size())); }
};

// pixels is the caller's figure for one draw, not a measured one, so change it together with the
// vertices: a 256 by 256 sprite passes 65,536, the triangle half of that.
void drawBench(benchmark::State& state, const GSRasterPrimitive& p, int64_t pixels)
{
    Fixture f;
    for (auto _ : state)
        f.backend.drawPrimitive(p);
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_FlatSprite(benchmark::State& state)
{
    GSRasterPrimitive p = basePrimitive(kPrimSprite, 2);
    p.vertices[1].X = 256, p.vertices[1].Y = 256;
    drawBench(state, p, 256 * 256);
}

void BM_BilinearTexturedTriangle(benchmark::State& state)
{
    GSRasterPrimitive p = basePrimitive(kPrimTriangle, 3);
    p.vertices[1].X = 256;
    p.vertices[2].Y = 256;
    p.attributes.TME = 1;
    p.attributes.FST = 1;
    // U and V count sixteenths of a texel, so 1,024 is texel 64: the texture's edge spans 256
    // pixels, a quarter texel per pixel.
    p.vertices[1].U = 64 * 16;
    p.vertices[2].V = 64 * 16;
    p.context.tex0.TBP0 = 0x2000;
    p.context.tex0.TBW = 1;
    p.context.tex0.TW = p.context.tex0.TH = 6;
    p.textureWidth = p.textureHeight = 64;
    p.bilinear = 1;
    drawBench(state, p, 256 * 256 / 2);
}

void BM_BlendedDepthTestedSprite(benchmark::State& state)
{
    GSRasterPrimitive p = basePrimitive(kPrimSprite, 2);
    p.vertices[1].X = 256, p.vertices[1].Y = 256;
    // Redraws meet a stored depth equal to their own; GEQUAL still passes there, where GREATER
    // would reject them.
    p.vertices[1].Z = 100;
    p.attributes.ABE = 1;
    // Selects (Cs - Cd) * As / 128 + Cd. With the base alpha of 0x80 the result equals the source:
    // (200 - 0) * 128 / 128 + 0 = 200.
    p.context.ALPHA = 0x44;
    p.context.TEST = 2ull << 17;  // GEQUAL
    drawBench(state, p, 256 * 256);
}

void pixelBench(benchmark::State& state, uint8_t psm)
{
    Fixture f;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                f.backend.writePixel(psm, 0, 2, x, y, x ^ y);
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                sum += f.backend.readPixel(psm, 0, 2, x, y);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 2 * 64 * 64);
}

// The baseline: the same writes and reads on a plain linear array.
void BM_PixelsLinearArray(benchmark::State& state)
{
    std::vector<uint32_t> pixels(64 * 64);
    uint32_t sum = 0;
    for (auto _ : state) {
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                pixels[y * 64 + x] = x ^ y;
        benchmark::ClobberMemory();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                sum += pixels[y * 64 + x];
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 2 * 64 * 64);
}

void BM_PresentFrame(benchmark::State& state)
{
    Fixture f;
    GSRasterDisplayInput d;
    d.PMODE = 1;
    d.DISPFB1 = 10u << 9;
    // The upper word holds width - 1 = 0x27F and height - 1 = 0x1BF, so the area shown is 640 by
    // 448.
    d.DISPLAY1 = 0x1BF27F00000000ull;
    GSRasterFrame frame;
    for (auto _ : state)
        f.backend.presentFrame(frame, d);
}

}  // namespace

BENCHMARK(BM_FlatSprite);
BENCHMARK(BM_BilinearTexturedTriangle);
BENCHMARK(BM_BlendedDepthTestedSprite);
BENCHMARK_CAPTURE(pixelBench, C32, kPsmC32);
BENCHMARK_CAPTURE(pixelBench, C24, kPsmC24);
BENCHMARK_CAPTURE(pixelBench, C16, kPsmC16);
BENCHMARK_CAPTURE(pixelBench, T8, kPsmT8);
BENCHMARK_CAPTURE(pixelBench, T4, kPsmT4);
BENCHMARK_CAPTURE(pixelBench, Z32, kPsmZ32);
BENCHMARK_CAPTURE(pixelBench, Z16, kPsmZ16);
BENCHMARK(BM_PixelsLinearArray);
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond);
