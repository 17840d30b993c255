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

void BM_DroppedPrintf(benchmark::State& state)
{
    EmuLog::setHostCallback(2, Discard);
    for (auto _ : state)
        GSErrorPrintf("draw %d of %s", 12, "frame");
    EmuLog::setHostCallback(0, nullptr);
}
BENCHMARK(BM_DroppedPrintf);

void BM_DroppedFmt(benchmark::State& state)
{
    EmuLog::setHostCallback(2, Discard);
    for (auto _ : state)
        EmuLog::writeFmt(3, 0, "draw {} of {}", 12, "frame");
    EmuLog::setHostCallback(0, nullptr);
}
BENCHMARK(BM_DroppedFmt);

void BM_DeliveredPrintf(benchmark::State& state)
{
    EmuLog::setHostCallback(3, Discard);
    for (auto _ : state)
        GSErrorPrintf("draw %d of %s", 12, "frame");
    EmuLog::setHostCallback(0, nullptr);
}
BENCHMARK(BM_DeliveredPrintf);

void BM_DeliveredFmt(benchmark::State& state)
{
    EmuLog::setHostCallback(3, Discard);
    for (auto _ : state)
        EmuLog::writeFmt(3, 0, "draw {} of {}", 12, "frame");
    EmuLog::setHostCallback(0, nullptr);
}
BENCHMARK(BM_DeliveredFmt);

} // namespace
