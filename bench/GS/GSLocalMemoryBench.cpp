// Image transfers and texture reads of a 1024 x 1024 image per main format,
// beside memcpy of the same bytes (bytes per second in the report).
#include "GSLocalMemory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 1024;

// A function-local static, built on the first call and shared by all benchmarks here, so what one
// writes stays in memory for the next.
GSLocalMemory& Memory()
{
    static GSLocalMemory memory;
    return memory;
}

const uint32_t kFormats[] = {PSM_C_32, PSM_C_24, PSM_C_16, PSM_P_8, PSM_P_4, PSM_Z_32, PSM_P_8H};

// Multiplies before dividing so that formats below 8 bits keep their size: a transferBpp of 4
// gives 1024 x 1024 x 4 / 8 = 524288 bytes. The largest product, at 32 bits, still fits an int.
int ImageBytes(uint32_t psm) { return kSide * kSide * GSLocalMemory::Format(psm).transferBpp / 8; }

// The seed is fixed, so the same size yields the same bytes in every run and in both write
// benchmarks.
std::vector<uint8_t> RandomImage(int bytes)
{
    std::vector<uint8_t> v(static_cast<size_t>(bytes));
    std::mt19937 rng(1);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

struct Registers {
    BITBLTBUFRegister bitbltbuf;
    TRXPOSRegister trxpos;
    TRXREGRegister trxreg;
};

// Fills the source and destination fields alike, so one set of registers serves writes and reads.
// The buffer width counts units of 64 pixels: 1024 / 64 = 16.
Registers Whole(uint32_t psm)
{
    Registers r;
    r.bitbltbuf.DBP = r.bitbltbuf.SBP = 0;
    r.bitbltbuf.DBW = r.bitbltbuf.SBW = kSide / 64;
    r.bitbltbuf.DPSM = r.bitbltbuf.SPSM = psm;
    r.trxreg.RRW = kSide;
    r.trxreg.RRH = kSide;
    return r;
}

// The argument is bits per pixel, not an index into kFormats: 24 copies 3145728 bytes.
void BM_Memcpy(benchmark::State& state)
{
    const int bytes = kSide * kSide * static_cast<int>(state.range(0)) / 8;
    const std::vector<uint8_t> src = RandomImage(bytes);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        // Nothing reads dst, so without this the compiler could drop the copy.
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_WriteImage(benchmark::State& state)
{
    const uint32_t psm = kFormats[state.range(0)];
    state.SetLabel(GSPsmName(psm));
    const std::vector<uint8_t> image = RandomImage(ImageBytes(psm));
    const Registers r = Whole(psm);
    const GSPixelFormatDesc& d = GSLocalMemory::Format(psm);
    for (auto _ : state) {
        // Declared inside the loop so each transfer starts at 0, 0, whatever the previous call
        // left in them.
        int tx = 0, ty = 0;
        d.WriteImage(Memory(), tx, ty, image.data(), static_cast<int>(image.size()), r.bitbltbuf, r.trxpos, r.trxreg);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

void BM_WriteImagePixels(benchmark::State& state)
{
    const uint32_t psm = kFormats[state.range(0)];
    state.SetLabel(GSPsmName(psm));
    const std::vector<uint8_t> image = RandomImage(ImageBytes(psm));
    const Registers r = Whole(psm);
    for (auto _ : state) {
        int tx = 0, ty = 0;
        GSLocalMemory::WriteImagePixels(Memory(), tx, ty, image.data(), static_cast<int>(image.size()), r.bitbltbuf,
                                        r.trxpos, r.trxreg);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}

// Nothing is written first: the read returns whatever the shared memory holds at that point.
void BM_ReadImage(benchmark::State& state)
{
    const uint32_t psm = kFormats[state.range(0)];
    state.SetLabel(GSPsmName(psm));
    std::vector<uint8_t> out(static_cast<size_t>(ImageBytes(psm)));
    const Registers r = Whole(psm);
    for (auto _ : state) {
        int tx = 0, ty = 0;
        GSLocalMemory::ReadImageRoutine(Memory(), tx, ty, out.data(), static_cast<int>(out.size()), r.bitbltbuf,
                                        r.trxpos, r.trxreg);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}

// Texels out, 4 bytes each.
void BM_ReadTexture(benchmark::State& state)
{
    const uint32_t psm = kFormats[state.range(0)];
    state.SetLabel(GSPsmName(psm));
    const int pitch = kSide * 4;
    // aligned_alloc wants a size that is a multiple of the alignment; 4096 x 1024 is one of 64.
    // The block must be released with free.
    uint8_t* out = static_cast<uint8_t*>(std::aligned_alloc(64, static_cast<size_t>(pitch) * kSide));
    const GSAddressHelper h = GSAddressHelper::Make(0, kSide / 64, psm);
    const TEXARegister texa;
    for (auto _ : state) {
        Memory().ReadTexture(h, GSRect{0, 0, kSide, kSide}, out, pitch, texa);
        benchmark::DoNotOptimize(out);
    }
    // Counts output bytes, 4194304 an iteration for every format, so these rates compare with one
    // another but not directly with the transfer rates of narrower formats.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pitch) * kSide);
    std::free(out);
}

// Passes indices, not PSM values, so a format added to kFormats is picked up by each benchmark
// registered through here.
void FormatArgs(benchmark::internal::Benchmark* b)
{
    for (int i = 0; i < static_cast<int>(std::size(kFormats)); i++)
        b->Arg(i);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Arg(32)->Arg(24)->Arg(16)->Arg(8)->Arg(4);
BENCHMARK(BM_WriteImage)->Apply(FormatArgs);
BENCHMARK(BM_WriteImagePixels)->Apply(FormatArgs);
BENCHMARK(BM_ReadImage)->Apply(FormatArgs);
BENCHMARK(BM_ReadTexture)->Apply(FormatArgs);

BENCHMARK_MAIN();
