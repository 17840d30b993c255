// Sequential disc reads as a game streams a movie: 16-sector readSectors calls
// over a 64 MiB image, served by the read-ahead, against pread of the same
// frame ranges from the warm file. Plain 2048-byte and raw 2352-byte frames.
#include "disc/DiscImage.h"
#include "disc/DiscReadAhead.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kImageSectors = (64u << 20) / kCdSectorBytes;
constexpr uint32_t kReadSectors = 16;

struct BenchImage {
    fs::path path;
    uint32_t frameSize;
    uint32_t dataOffset;

    BenchImage(uint32_t size, uint32_t offset)
        : path(fs::temp_directory_path() /
               ("lyr_discbench_" + std::to_string(::getpid()) + "_" + std::to_string(size) + ".bin")),
          frameSize(size), dataOffset(offset)
    {
        std::ofstream out(path, std::ios::binary);
        std::vector<char> frame(frameSize, 0);
        for (uint32_t i = 0; i < kImageSectors; ++i) {
            std::memset(frame.data() + dataOffset, int(i * 131), kCdSectorBytes);
            if (i == 16)
                std::memcpy(frame.data() + dataOffset + 1, "CD001", 5);
            out.write(frame.data(), frameSize);
        }
    }
    ~BenchImage() { fs::remove(path); }
};

const BenchImage& image(uint32_t frameSize)
{
    static const BenchImage plain(2048, 0);
    static const BenchImage raw(2352, 16);
    return frameSize == 2048 ? plain : raw;
}

// The whole image read in runs of kReadSectors; with kWaitForReadAhead the
// worker finishes its run ahead (untimed) after each read.
template <bool kWaitForReadAhead>
void readWholeImage(benchmark::State& state)
{
    const BenchImage& file = image(uint32_t(state.range(0)));
    std::string error;
    const std::unique_ptr<DiscImage> disc = DiscImage::open(file.path, error);
    if (!disc) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<uint8_t> buffer(kReadSectors * kCdSectorBytes);
    takeCdReadStats();
    for (auto _ : state) {
        for (uint32_t first = 0; first + kReadSectors <= kImageSectors; first += kReadSectors) {
            benchmark::DoNotOptimize(disc->readSectors(first, kReadSectors, buffer.data()));
            if constexpr (kWaitForReadAhead) {
                state.PauseTiming();
                disc->readAhead().waitIdle();
                state.ResumeTiming();
            }
        }
        benchmark::ClobberMemory();
    }
    const CdReadStats stats = takeCdReadStats();
    state.counters["ahead_hits"] = stats.reads ? double(stats.readAheadHits) / stats.reads : 0.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSectors) * kCdSectorBytes);
}

void BM_ReadSectorsSequential(benchmark::State& state)
{
    readWholeImage<false>(state);
}
BENCHMARK(BM_ReadSectorsSequential)->Arg(2048)->Arg(2352)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reads with the worker idle whenever the reader asks: a game reads
// at the drive's pace, far slower than the worker, so its reads find the run
// loaded and each is one lock and one copy.
void BM_ReadAheadHits(benchmark::State& state)
{
    readWholeImage<true>(state);
}
BENCHMARK(BM_ReadAheadHits)->Arg(2048)->Arg(2352)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same frames straight from the page cache.
void BM_PreadSameRanges(benchmark::State& state)
{
    const BenchImage& file = image(uint32_t(state.range(0)));
    const int fd = ::open(file.path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the image");
        return;
    }
    const size_t bytes = size_t(kReadSectors) * file.frameSize;
    std::vector<uint8_t> buffer(bytes);
    for (auto _ : state) {
        for (uint32_t first = 0; first + kReadSectors <= kImageSectors; first += kReadSectors)
            benchmark::DoNotOptimize(::pread(fd, buffer.data(), bytes, off_t(first) * file.frameSize));
        benchmark::ClobberMemory();
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSectors) * kCdSectorBytes);
}
BENCHMARK(BM_PreadSameRanges)->Arg(2048)->Arg(2352)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
