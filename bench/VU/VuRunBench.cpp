// The cost of entering VU code: a start through both dispatchers to a block
// that ends the program (an E-bit NOP pair and its slot) and back,
// beside a direct call of an empty ms_abi function; and the program search's
// quick-table hit beside a hit found by comparing ranges.
#include "Vu1Runner.h"
#include "VuJitState.h"
#include "VuRecompiler.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

struct alignas(64) Memories {
    uint8_t micro[0x4000] = {};
    uint8_t data[0x4000] = {};
};

vuJit::VuJitState& prepareVu1()
{
    static Memories memories;
    static const bool ready = [] {
        const uint32_t words[4] = {0x8000033C, 0x400002FF, 0x8000033C, 0x000002FF};
        std::memcpy(memories.micro, words, sizeof(words));
        runVu1OnVuJit({memories.micro, memories.data, 1, 0, 0, 0, 0, 0});
        return true;
    }();
    (void)ready;
    return vuJit::vuJitStates[1];
}

void LYR_MS_ABI emptyRoutine() {}

void BM_DirectMsAbiCall(benchmark::State& state)
{
    void(LYR_MS_ABI* volatile routine)() = &emptyRoutine;
    for (auto _ : state)
        routine();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectMsAbiCall);

void BM_StartThroughDispatchers(benchmark::State& state)
{
    prepareVu1();
    uint32_t& tpc = vuJit::vuRegs[1].vi[vuJit::kViTpc].lane[0];
    for (auto _ : state) {
        vuJit::vpuStat() |= vuJit::kVpuStatVu1Running;
        tpc = 0;
        vuJitCpu1.setStartPC(0);
        vuJitCpu1.execute(kVu1SliceCycles);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StartThroughDispatchers);

void BM_ProgramSearchQuickHit(benchmark::State& state)
{
    vuJit::VuJitState& vu1 = prepareVu1();
    vuJit::vuRegs[1].startPc = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vuJit::findProgram(vu1, 0, vu1.continueState));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgramSearchQuickHit);

// The cached program covers the first 4 KiB of micro memory, as a mid-sized
// program does.
void BM_ProgramSearchRangeHit(benchmark::State& state)
{
    vuJit::VuJitState& vu1 = prepareVu1();
    vuJit::vuRegs[1].startPc = 0;
    vuJit::MicroProgram* program = vu1.programLists[0]->front();
    program->ranges = {{0, 0x1000}};
    for (auto _ : state) {
        vuJit::clearCache(vu1);
        benchmark::DoNotOptimize(vuJit::findProgram(vu1, 0, vu1.continueState));
    }
    program->ranges.clear();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProgramSearchRangeHit);

} // namespace
