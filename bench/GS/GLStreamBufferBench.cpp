// Stream-buffer writes (map, copy, unmap) against memcpy of the same bytes
// into a plain ring of the same size, on a surfaceless llvmpipe context.
#include "BenchGLDevice.h"
#include "GLContext.h"
#include "GLStreamBuffer.h"

#include "Error.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// 32 MiB, a multiple of each benchmarked size, so the plain ring wraps exactly at its end.
constexpr uint32_t kBufferSize = 32u << 20;

const std::vector<uint8_t>& Source()
{
    // Must hold at least the largest registered size, 1 MiB, since both benchmarks read that many
    // bytes from its start.
    static const std::vector<uint8_t> bytes(1u << 20, 0x5A);
    return bytes;
}

void BM_MemcpyRing(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    // Zero-filled here, so the ring's memory is already written once before timing starts.
    std::vector<uint8_t> ring(kBufferSize);
    size_t position = 0;
    for (auto _ : state) {
        // Wraps before a copy would run past the end: at 1 MiB, the 33rd copy starts again at 0.
        if (position + size > ring.size())
            position = 0;
        std::memcpy(ring.data() + position, Source().data(), size);
        benchmark::DoNotOptimize(ring.data() + position);
        position += size;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_BufferStorageStream(benchmark::State& state)
{
    BenchGLContext();
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    auto buffer = GLStreamBuffer::MakeForDriver(GL_ARRAY_BUFFER, kBufferSize);
    // A chunk as large as the whole buffer counts as the wrong kind of stream, so the run is
    // skipped rather than timed.
    if (!buffer || buffer->GetChunkSize() == kBufferSize) {
        state.SkipWithError("no buffer-storage stream buffer");
        return;
    }
    for (auto _ : state) {
        const GLStreamBuffer::MappingResult map = buffer->MapRange(64, size);
        std::memcpy(map.pointer, Source().data(), size);
        buffer->UnmapRange(size);
        benchmark::DoNotOptimize(map.pointer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Five sizes: 4, 16, 64 and 256 KiB, then 1 MiB; keep both ranges equal so the results pair up.
BENCHMARK(BM_MemcpyRing)->RangeMultiplier(4)->Range(4 << 10, 1 << 20);
BENCHMARK(BM_BufferStorageStream)->RangeMultiplier(4)->Range(4 << 10, 1 << 20);

} // namespace

BENCHMARK_MAIN();
