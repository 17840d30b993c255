// The kernel's hot paths: the charge at every dispatched call and loop
// back-edge, and a full thread switch through the scheduler (a kernel call
// that readies a more urgent thread, which gives the processor back).
#include "kernel/EeKernel.h"
#include "PS2Runtime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kEntries = 16;

struct Bench {
    std::array<GuestFunction, kEntries> table{};
    std::unique_ptr<PS2Runtime> runtime;

    Bench()
    {
        runtime = std::make_unique<PS2Runtime>(
            GuestModuleDescriptor{table.data(), kBase, kBase + 4 * kEntries, kEntries, "bench"});
        runtime->memory.initialize();
        runtime->syncCoreSubsystems();
        runtime->eeKernel().setHostClock(std::make_shared<ManualHostClock>());
    }
};

void BM_NoteExecuted(benchmark::State& state)
{
    Bench bench;
    EeKernel& kernel = bench.runtime->eeKernel();
    kernel.reset(bench.runtime->memory.rdram, bench.runtime->context);
    kernel.ensureCurrentThread(bench.runtime->context, bench.runtime->memory.rdram);
    {
        std::lock_guard lock(kernel.mutex);
        kernel.timedEvents.clear();
        kernel.earliestDueUnits = 0;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kernel.noteExecuted(32));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoteExecuted);

int64_t switchesLeft = 0;
int32_t partnerId = 0;

// Thread 1 wakes its more urgent partner, which goes back to sleep at once:
// two switches per round, each unwinding by EeDispatcherTransfer.
void mainLoop(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    if (--switchesLeft <= 0) {
        runtime->requestStop();
        return;
    }
    ctx->pc = kBase;
    kernel.wakeupThread(partnerId, false);
    kernel.checkPreemption(false);
}

void partnerLoop(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    ctx->pc = kBase + 4;
    runtime->eeKernel().sleepThread();
}

void BM_WakeAndSleepSwitch(benchmark::State& state)
{
    Bench bench;
    bench.runtime->replaceFunction(kBase, mainLoop);
    bench.runtime->replaceFunction(kBase + 4, partnerLoop);
    EeKernel& kernel = bench.runtime->eeKernel();
    for (auto _ : state) {
        state.PauseTiming();
        bench.runtime->context.pc = kBase;
        kernel.reset(bench.runtime->memory.rdram, bench.runtime->context);
        int32_t old = 0;
        kernel.changePriority(1, 20, false, old);
        EeThreadParams params;
        params.entry = kBase + 4;
        params.initPriority = 10;
        partnerId = kernel.createThread(params);
        kernel.startThread(partnerId, 0, bench.runtime->context, false);
        switchesLeft = 1000;
        state.ResumeTiming();
        kernel.runScheduler();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_WakeAndSleepSwitch)->Unit(benchmark::kMicrosecond);

}  // namespace
