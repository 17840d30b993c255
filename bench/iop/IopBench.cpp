// The IOP interpreter's speed: instructions per second on a loop of ALU,
// memory and branch instructions (against the host's own run of the same
// loop), and the cost of one call through an import stub (against a call
// of a plain guest function).
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"

#include <benchmark/benchmark.h>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

constexpr uint32_t kLoop = 0x2000;
constexpr uint32_t kData = 0x3000;
constexpr uint32_t kStubCaller = 0x4000;
constexpr uint32_t kImportHeader = 0x5000;
constexpr uint32_t kPlainFunction = 0x6000;
constexpr uint32_t kIterations = 100000;

struct Machine {
    iop_test::FakeIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();

    Machine()
    {
        // a0 counts down; a1 points at data. Seven instructions per turn.
        place(impl.bus, kLoop,
              {lw(8, 5, 0), nop, addu(9, 9, 8), rType(38, 9, 4, 10), sw(10, 5, 4), addiu(4, 4, uint32_t(-1)),
               bne(4, 0, -7), rType(0, 0, 10, 11, 1), jr(31), addu(2, 9, 0)});
        impl.bus.write32(kData, 3);
        // An import table of dmacman, which every index answers at once.
        impl.bus.write32(kImportHeader, kIopImportTableMagic);
        impl.bus.write16(kImportHeader + 8, 0x0101);
        impl.bus.writeBlock(kImportHeader + 12, "dmacman", 8);
        place(impl.bus, kImportHeader + 20, {kIopStubReturn, (kIopStubIndexHigh << 16) | 3, 0, 0});
        place(impl.bus, kPlainFunction, {jr(31), nop});
    }

    void placeCaller(uint32_t target)
    {
        place(impl.bus, kStubCaller,
              {addiu(29, 29, uint32_t(-8)), sw(31, 29, 0), jal(target), nop, addiu(4, 4, uint32_t(-1)),
               bne(4, 0, -4), nop, lw(31, 29, 0), nop, jr(31), addiu(29, 29, 8)});
    }
};

void BM_InterpreterAluMemoryBranchLoop(benchmark::State& state)
{
    Machine m;
    uint64_t steps = 0;
    for (auto _ : state) {
        const uint64_t before = m.impl.stepCount;
        benchmark::DoNotOptimize(m.impl.callGuestWithBudget(kLoop, kIterations, kData, 0, 0, 0, 0xFFFFFFFF));
        steps += m.impl.stepCount - before;
    }
    state.counters["instructions/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InterpreterAluMemoryBranchLoop)->Unit(benchmark::kMillisecond);

// The same loop as host code: the natural baseline.
void BM_HostAluMemoryBranchLoop(benchmark::State& state)
{
    volatile uint32_t data[2] = {3, 0};
    uint64_t steps = 0;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t a0 = kIterations; a0 != 0; --a0) {
            sum += data[0];
            data[1] = sum ^ a0;
        }
        benchmark::DoNotOptimize(sum);
        steps += 7 * uint64_t(kIterations);
    }
    state.counters["instructions/s"] = benchmark::Counter(double(steps), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostAluMemoryBranchLoop)->Unit(benchmark::kMillisecond);

void runCalls(benchmark::State& state, uint32_t target)
{
    Machine m;
    m.placeCaller(target);
    uint64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.impl.callGuestWithBudget(kStubCaller, 10000, 0, 0, 0, 0, 0xFFFFFFFF));
        calls += 10000;
    }
    state.counters["calls/s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
    state.counters["time/call"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ImportStubCall(benchmark::State& state) { runCalls(state, kImportHeader + 20); }
BENCHMARK(BM_ImportStubCall)->Unit(benchmark::kMillisecond);

void BM_PlainGuestCall(benchmark::State& state) { runCalls(state, kPlainFunction); }
BENCHMARK(BM_PlainGuestCall)->Unit(benchmark::kMillisecond);

}  // namespace
