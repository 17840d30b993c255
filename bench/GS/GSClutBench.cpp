// CLUT loads of 256 entries and palette expansions per second, beside the
// natural baselines: the same entries read pixel by pixel through the
// local-memory accessors, and memcpy of the bytes a load moves.
#include "GSLocalMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

// One memory for the program, filled with random words once.
GSLocalMemory& FilledMemory()
{
    static GSLocalMemory memory;
    static const bool filled = [] {
        // The fixed seed gives the same words in every run, so two runs time the same data.
        std::mt19937 rng(3);
        for (uint32_t i = 0; i < kGSMemorySize / 4; i++)
            memory.Words()[i] = rng();
        return true;
    }();
    (void)filled;
    return memory;
}

// CBP 1000 is also the block that the per-pixel and memcpy baselines read; changing it here alone
// would have them time different memory.
TEX0Register ClutTex0(uint32_t psm, uint32_t cpsm, uint32_t csm, uint32_t csa)
{
    TEX0Register t;
    t.PSM = psm;
    t.CBP = 1000;
    t.CPSM = cpsm;
    t.CSM = csm;
    t.CSA = csa;
    t.CLD = 1;
    return t;
}

TEXCLUTRegister Texclut()
{
    TEXCLUTRegister t;
    t.CBW = 4;
    t.COU = 1;
    t.COV = 3;
    return t;
}

struct LoadCase {
    const char* label;
    uint32_t cpsm, csm;
};
// The benchmark's argument is a row number. The CSM 0 rows must stay first, because
// BM_ClutLoad256PerPixel runs rows 0 and 1 only.
const LoadCase kLoads[] = {
    {"C_32 CSM 0", PSM_C_32, 0},
    {"C_16 CSM 0", PSM_C_16, 0},
    {"C_32 CSM 1", PSM_C_32, 1},
    {"C_16 CSM 1", PSM_C_16, 1},
};

void BM_ClutLoad256(benchmark::State& state)
{
    const LoadCase& c = kLoads[state.range(0)];
    state.SetLabel(c.label);
    GSLocalMemory& mem = FilledMemory();
    const TEX0Register tex0 = ClutTex0(PSM_P_8, c.cpsm, c.csm, 0);
    const TEXCLUTRegister texclut = Texclut();
    for (auto _ : state) {
        mem.clut.Load(tex0, texclut);
        // Together with the clobber below, this makes the compiler treat the buffer as read, so
        // that no store of a load can be dropped.
        benchmark::DoNotOptimize(mem.clut.ClutBuffer());
        benchmark::ClobberMemory();
    }
    // One item is a whole load of 256 entries, here and in both baselines, so the rates compare
    // directly.
    state.SetItemsProcessed(state.iterations());
}

// The baseline: the CSM 0 entries read one pixel at a time.
void BM_ClutLoad256PerPixel(benchmark::State& state)
{
    const LoadCase& c = kLoads[state.range(0)];
    state.SetLabel(c.label);
    GSLocalMemory& mem = FilledMemory();
    const GSPixelFormatDesc& d = GSLocalMemory::Format(c.cpsm);
    uint16_t* buffer = mem.clut.ClutBuffer();
    const bool wide = c.cpsm == PSM_C_32;
    for (auto _ : state) {
        for (uint32_t e = 0; e < 256; e++) {
            // Swaps bits 3 and 4 of the entry number to get its pixel in a 16 x 16 square. Entry 8
            // becomes j = 16, the pixel (0, 1); entry 16 becomes j = 8, the pixel (8, 0); entries
            // 0 to 7 and 24 to 31 stay in place.
            const uint32_t j = (e & ~0x18u) | ((e & 8) << 1) | ((e & 16) >> 1);
            const uint32_t v = d.ReadPixel(mem, static_cast<int>(j % 16), static_cast<int>(j / 16), 1000, 1);
            buffer[e] = static_cast<uint16_t>(v);
            // A 32-bit entry is split over two halves of the buffer: 0x80402010 puts 0x2010 at e
            // and 0x8040 at 256 + e.
            if (wide)
                buffer[256 + e] = static_cast<uint16_t>(v >> 16);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClutMemcpy(benchmark::State& state)
{
    // 512 bytes are 256 entries of 16 bits, 1024 bytes are 256 entries of 32 bits.
    const size_t bytes = static_cast<size_t>(state.range(0));
    GSLocalMemory& mem = FilledMemory();
    for (auto _ : state) {
        std::memcpy(mem.clut.ClutBuffer(), mem.BlockPointer(1000), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

struct ExpandCase {
    const char* label;
    uint32_t psm, cpsm;
};
const ExpandCase kExpansions[] = {
    {"P_8 C_32", PSM_P_8, PSM_C_32},
    {"P_8 C_16", PSM_P_8, PSM_C_16},
    {"P_4 C_32", PSM_P_4, PSM_C_32},
    {"P_4 C_16", PSM_P_4, PSM_C_16},
};

// Every call expands: TEXA's TA0 alternates for the 16-bit CLUTs, CSA for
// the 32-bit ones.
void BM_UpdatePaletteExpand(benchmark::State& state)
{
    const ExpandCase& c = kExpansions[state.range(0)];
    state.SetLabel(c.label);
    GSClut& clut = FilledMemory().clut;
    // Loaded once, outside the timing, so that the rounds expand entries of this case's format and
    // pay for the expansion alone.
    clut.Load(ClutTex0(c.psm, c.cpsm, 0, 0), Texclut());
    TEX0Register tex0 = ClutTex0(c.psm, c.cpsm, 0, 0);
    TEXARegister texa;
    uint32_t flip = 0;
    for (auto _ : state) {
        // Runs 1, 0, 1, 0, so the registers differ from those of the round before.
        flip ^= 1;
        if (c.cpsm == PSM_C_16)
            texa.TA0 = flip;
        else
            tex0.CSA = flip;
        clut.UpdatePalette(tex0, texa);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// Nothing changed: what renderers pay before every palette draw.
void BM_UpdatePaletteUnchanged(benchmark::State& state)
{
    GSClut& clut = FilledMemory().clut;
    const TEX0Register tex0 = ClutTex0(PSM_P_8, PSM_C_16, 0, 0);
    const TEXARegister texa;
    // This untimed call takes up any change left by an earlier benchmark on the shared memory; the
    // timed calls then repeat the same arguments.
    clut.UpdatePalette(tex0, texa);
    for (auto _ : state) {
        clut.UpdatePalette(tex0, texa);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// DenseRange includes both ends, so 0 to 3 covers the four rows of kLoads; a new row needs a wider
// range.
BENCHMARK(BM_ClutLoad256)->DenseRange(0, 3);
BENCHMARK(BM_ClutLoad256PerPixel)->DenseRange(0, 1);
BENCHMARK(BM_ClutMemcpy)->Arg(512)->Arg(1024);
BENCHMARK(BM_UpdatePaletteExpand)->DenseRange(0, 3);
BENCHMARK(BM_UpdatePaletteUnchanged);

BENCHMARK_MAIN();
