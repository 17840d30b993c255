// Guarded 32-bit reads (the slow memory path of generated code) and dispatched
// guest calls per second.
#include "PS2Runtime.h"
#include "RuntimeHotPaths.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

// The runtime gets a table with one function for every 4-byte guest address from kBase up to
// 0x100100, all of them the same trivial return, so a dispatched call measures the dispatch and
// hardly any guest work.
constexpr uint32_t kBase = 0x100000;
constexpr uint32_t kEntries = 64;

void returnThroughRa(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Does what a guest's JR RA does, so the dispatcher finds the pc at the return address it was
    // given.
    ctx->pc = ctx->gpr[guest_reg::ra].u32[0];
}

struct BenchRuntime {
    BenchRuntime() : runtime({table.data(), kBase, kBase + 4 * kEntries, kEntries, "bench"})
    {
        table.fill(returnThroughRa);
        runtime.memory.initialize();
        runtime.syncCoreSubsystems();
    }
    // Must stay declared before runtime: members are built in order, and runtime's initialiser
    // takes this array's address. The entries are null until the constructor body fills them. A
    // copied BenchRuntime would still refer to the first one's table.
    std::array<GuestFunction, kEntries> table{};
    PS2Runtime runtime;
};

void guardedRead32(benchmark::State& state, uint32_t address)
{
    BenchRuntime b;
    PS2Runtime& r = b.runtime;
    R5900Context* ctx = &r.context;
    uint8_t* rdram = r.memory.rdram;
    for (auto _ : state)
        benchmark::DoNotOptimize(r.guardedRead32(rdram, ctx, address));
    state.SetItemsProcessed(state.iterations());
}

void BM_GuardedRead32Scratchpad(benchmark::State& state)
{
    // Offset 0x100 in the scratchpad, which the EE maps at 0x70000000.
    guardedRead32(state, 0x70000100);
}
BENCHMARK(BM_GuardedRead32Scratchpad);

void BM_GuardedRead32TimerCount(benchmark::State& state)
{
    guardedRead32(state, kEeIoBase + 2 * kEeTimerStride + timer_register::count);  // timer 2
}
BENCHMARK(BM_GuardedRead32TimerCount);

void BM_GuardedRead32GsCsr(benchmark::State& state)
{
    guardedRead32(state, kGsPrivilegedBase + gs_privileged::kCsr);
}
BENCHMARK(BM_GuardedRead32GsCsr);

void BM_DispatchJal(benchmark::State& state)
{
    BenchRuntime b;
    PS2Runtime& r = b.runtime;
    R5900Context* ctx = &r.context;
    uint8_t* rdram = r.memory.rdram;
    constexpr uint32_t kReturn = kBase + 0x18;
    for (auto _ : state) {
        // A real JAL writes its link register before the callee runs, and returnThroughRa reads
        // its target from there. The call at kBase + 0x10 returns to kBase + 0x18, past its delay
        // slot; its target, kBase + 0x40, is table entry 16.
        ctx->gpr[guest_reg::ra].u64[0] = kReturn;
        benchmark::DoNotOptimize(r.dispatchGuestBranch(rdram, ctx, kBase + 0x40, kBase + 0x10, kReturn, 1, "JAL"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DispatchJal);

}  // namespace
