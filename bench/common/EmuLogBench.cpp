// The log must cost next to nothing for messages no sink accepts, and build
// short lines without the heap.
#include "EmuLog.h"
#include "GSLog.h"

#include <benchmark/benchmark.h>

namespace {

void Discard(int, int, std::string_view text)
{
    benchmark::DoNotOptimize(text.data());
}

// The host callback's level: 2 drops these lines, 3 delivers them.
void BM_Printf(benchmark::State& state, int level)
{
    EmuLog::setHostCallback(level, Discard);
    for (auto _ : state)
        GSErrorPrintf("draw %d of %s", 12, "frame");
    EmuLog::setHostCallback(0, nullptr);
}
BENCHMARK_CAPTURE(BM_Printf, Dropped, 2);
BENCHMARK_CAPTURE(BM_Printf, Delivered, 3);

void BM_Fmt(benchmark::State& state, int level)
{
    EmuLog::setHostCallback(level, Discard);
    for (auto _ : state)
        EmuLog::writeFmt(3, 0, "draw {} of {}", 12, "frame");
    EmuLog::setHostCallback(0, nullptr);
}
BENCHMARK_CAPTURE(BM_Fmt, Dropped, 2);
BENCHMARK_CAPTURE(BM_Fmt, Delivered, 3);

} // namespace
