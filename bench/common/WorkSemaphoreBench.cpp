// A hand-off between the producer and a worker should cost no kernel call
// when work arrives within the spin limit; with a spin limit of 0 every wait
// sleeps, which shows what the spinning saves.
#include "Threading.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

void BM_PostAndWaitForEmpty(benchmark::State& state)
{
    SetSpinLimitNanoseconds(static_cast<uint32_t>(state.range(0)));
    WorkSemaphore semaphore;
    std::atomic<bool> stop{false};
    Threading::Thread worker;
    worker.start([&] {
        for (;;) {
            semaphore.waitForWork();
            if (stop.load())
                return;
        }
    });
    for (auto _ : state) {
        semaphore.notify();
        semaphore.waitForEmpty();
    }
    stop.store(true);
    semaphore.notify();
    worker.join();
    SetSpinLimitNanoseconds(ParseSpinLimit(nullptr));
}
BENCHMARK(BM_PostAndWaitForEmpty)->Arg(50000)->Arg(0)->UseRealTime();

void BM_CalibratedSpin(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CalibratedSpin());
}
BENCHMARK(BM_CalibratedSpin);

} // namespace
