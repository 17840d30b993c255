// Throughput of the whole-image hash that the start-up check runs once per
// image state over more than 4 GiB: it should be bound by SHA-1, not by reads.
#include "ImageFile.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kImageBytes = 256u << 20;

fs::path writeImage()
{
    const fs::path path = fs::temp_directory_path() / ("lyr_hashbench_" + std::to_string(::getpid()) + ".iso");
    std::vector<char> block(1u << 20);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t done = 0; done < kImageBytes; done += block.size())
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    return path;
}

void BM_WholeImageSha1(benchmark::State& state)
{
    const fs::path path = writeImage();
    {
        const lyr::ImageFile image(path);
        for (auto _ : state)
            benchmark::DoNotOptimize(image.sha1OfContent(static_cast<std::size_t>(state.range(0))));
    }
    fs::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kImageBytes));
}
BENCHMARK(BM_WholeImageSha1)->Arg(64 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
