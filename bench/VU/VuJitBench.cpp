// The VU recompiler: pairs compiled per second (analysis and emission) on a
// 2,048-pair program beside the interpreter decoding the same pairs; a JR loop
// through the jump cache and the transform microprogram (30 vertices, the
// interpreter bench's batch) through runVu1OnVuJit beside the interpreter
// running them, with the ratios printed after the runs.
#include "HiResTimer.h"
#include "PS2Memory.h"
#include "Vu1Runner.h"
#include "VuJitState.h"
#include "VuRecompiler.h"
#include "VuTransformProgram.h"
#include "graphics/VUInterpreter.h"
#include "emitter/x86Emitter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

// The recompiler runs through the one global vuJitCpu1 and the global registers, so what one bench
// loads is still there for the next. Each recompiler bench therefore hands over its own program
// with runVu1OnVuJit, and startVu1, which names no memory, restarts the program handed over last.
// The interpreter runs keep their registers and memories in objects of their own.
constexpr uint32_t kSize = 0x4000;
constexpr uint32_t kPairs = kSize / 8;
constexpr uint32_t kUpperNop = 0x2FF, kLowerNop = 0x8000033C, kEBit = 1u << 30;
constexpr uint32_t kLoopBudget = 1u << 20;

struct alignas(64) Memories {
    uint8_t micro[kSize] = {};
    uint8_t data[kSize] = {};
    // Tells the recompiler that micro holds new code: raise it whenever micro is rewritten, or a
    // program cached under the old number may run.
    uint64_t generation = 1;
};

void put(uint8_t* micro, uint32_t address, uint32_t upper, uint32_t lower)
{
    // The lower word comes first in memory and the upper one 4 bytes on, the reverse of the
    // parameter order.
    std::memcpy(micro + address, &lower, 4);
    std::memcpy(micro + address + 4, &upper, 4);
}

// 2,048 NOP pairs, the E bit on the pair before the last: one block.
void fillLongProgram(uint8_t* micro)
{
    // The pair after the E bit still runs, so the bit goes on pair 2046 (address 0x3FF0) and pair
    // 2047 (0x3FF8) is its slot, which ends the program exactly at the end of micro memory.
    for (uint32_t p = 0; p < kPairs; ++p)
        put(micro, p * 8, kUpperNop | (p == kPairs - 2 ? kEBit : 0), kLowerNop);
}

// 0x00 NOP x3, 0x18 JR VI1 (VI1 = 0) and its slot: forever.
void fillJrLoop(uint8_t* micro)
{
    // The recompiler benches share one micro memory, so this also wipes the long program left
    // there.
    std::memset(micro, 0, kSize);
    for (uint32_t a = 0; a < 0x18; a += 8)
        put(micro, a, kUpperNop, kLowerNop);
    // The jump target is in a register, so it is looked up at run time instead of being fixed when
    // the block is compiled.
    put(micro, 0x18, kUpperNop, 0x24u << 25 | 1u << 11);
    put(micro, 0x20, kUpperNop, kLowerNop);
}

Memories& jitMemories()
{
    static Memories memories;
    return memories;
}

void startVu1(uint32_t pc, uint32_t budget)
{
    vuJit::vpuStat() |= vuJit::kVpuStatVu1Running;
    // TPC counts pairs while setStartPC takes bytes: a pc of 0x20 is stored here as 4.
    vuJit::vuRegs[1].vi[vuJit::kViTpc].lane[0] = pc >> 3;
    vuJitCpu1.setStartPC(pc);
    vuJitCpu1.execute(budget);
}

void BM_VuJitCompilePairs(benchmark::State& state)
{
    Memories& memories = jitMemories();
    fillLongProgram(memories.micro);
    // Hands the memories over and runs the program once, untimed; the loop below needs only
    // startVu1.
    runVu1OnVuJit({memories.micro, memories.data, ++memories.generation, 0, 0, 0, 0, 0});
    for (auto _ : state) {
        state.PauseTiming();
        // Drops the compiled code outside the timing, so the next start has to compile all 2,048
        // pairs again. The timed part also runs the resulting NOP block once.
        vuJitCpu1.reset();
        state.ResumeTiming();
        startVu1(0, kVu1SliceCycles);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_VuJitCompilePairs);

void BM_VuInterpreterDecodePairs(benchmark::State& state)
{
    static Memories memories;
    fillLongProgram(memories.micro);
    VUInterpreter vu(1);
    for (auto _ : state) {
        for (uint32_t p = 0; p < kPairs; ++p)
            benchmark::DoNotOptimize(vu.decodePair(memories.micro, kSize, p * 8));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_VuInterpreterDecodePairs);

// Needs prepareJitLoop first, for the program and for VI1. The loop has no end of its own, so the
// budget is what stops it.
void runJitLoop()
{
    startVu1(0, kLoopBudget);
}

void prepareJitLoop()
{
    Memories& memories = jitMemories();
    fillJrLoop(memories.micro);
    runVu1OnVuJit({memories.micro, memories.data, ++memories.generation, 0x20, 0, 0, 0, 0});
    // VI1 is the JR target: with another value the jump would leave the five-pair loop.
    vuJit::vuRegs[1].vi[1].lane[0] = 0;
    runJitLoop();  // compiled once; later runs hit the cache
}

void BM_VuJitJrLoop(benchmark::State& state)
{
    prepareJitLoop();
    for (auto _ : state)
        runJitLoop();
    // Counts one pair for each unit of the budget, as the interpreter's bench does, so the two
    // rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoopBudget);
}
BENCHMARK(BM_VuJitJrLoop);

struct InterpreterLoop {
    Memories memories;
    PS2Memory memory;
    VUInterpreter vu{1};

    InterpreterLoop()
    {
        fillJrLoop(memories.micro);
        memory.vu1Code = memories.micro;
    }
    // The memory only borrows the array. The pointer is cleared before the members are destroyed,
    // so PS2Memory's destructor doesn't find a pointer to storage it didn't allocate.
    ~InterpreterLoop() { memory.vu1Code = nullptr; }
    void run()
    {
        vu.regs.vi[1] = 0;
        vu.startProgram(memories.micro, kSize, memories.data, kSize, nullptr, &memory, 0, 0, 0, kLoopBudget);
    }
};

void BM_VuInterpreterJrLoop(benchmark::State& state)
{
    InterpreterLoop loop;
    for (auto _ : state)
        loop.run();
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoopBudget);
}
BENCHMARK(BM_VuInterpreterJrLoop);

namespace vuasm = lyr::test::vu;
// Used both to fill the batch and to start the program; the two must agree, or the program would
// look for its input in the wrong place.
constexpr uint32_t kTop = 0x100;
constexpr uint32_t kVertices = vuasm::kTransformMaxVertices;

struct TransformMemories {
    Memories memories;
    TransformMemories()
    {
        vuasm::transformProgram().copyTo(memories.micro, kSize);
        vuasm::fillTransformBatch(memories.data, kTop, kVertices);
    }
};

void runJitTransform(TransformMemories& t)
{
    // The same generation: the program stays cached between batches.
    benchmark::DoNotOptimize(runVu1OnVuJit({t.memories.micro, t.memories.data, 7, 0, 0, kTop, kVertices, 0}));
}

void BM_VuJitTransformBatch(benchmark::State& state)
{
    static TransformMemories t;
    // Discards what the program kicks, so the figure holds no cost of drawing it.
    setVu1XgkickSink(3, [](const uint8_t*, uint32_t) {});
    runJitTransform(t);  // compiled once
    for (auto _ : state)
        runJitTransform(t);
    // One item is a pair run, not a vertex or a batch.
    state.SetItemsProcessed(int64_t(state.iterations() * vuasm::transformPairs(kVertices)));
}
BENCHMARK(BM_VuJitTransformBatch);

// The program compiled anew every time: the compile cost per program.
void BM_VuJitTransformCompile(benchmark::State& state)
{
    static TransformMemories t;
    uint64_t generation = 100;
    for (auto _ : state) {
        state.PauseTiming();
        // With the cache emptied and a new generation each time, no iteration can reuse the code
        // of the one before. The timed call compiles the program and also runs one batch.
        vuJitCpu1.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(runVu1OnVuJit({t.memories.micro, t.memories.data, ++generation, 0, 0, kTop, kVertices, 0}));
    }
}
BENCHMARK(BM_VuJitTransformCompile);

struct InterpreterTransform {
    TransformMemories t;
    PS2Memory memory;
    VUInterpreter vu{1};
    InterpreterTransform() { memory.vu1Code = t.memories.micro; }
    ~InterpreterTransform() { memory.vu1Code = nullptr; }
    void run()
    {
        vu.startProgram(t.memories.micro, kSize, t.memories.data, kSize, nullptr, &memory, 0, kTop, kVertices, 0x10000);
    }
};

// Returns the total for all runs, not the mean. Callers compare two totals taken with the same
// count, so the count cancels out.
template <typename F>
double secondsFor(F&& run, int times)
{
    const uint64_t start = HiResTimer::now();
    for (int i = 0; i < times; ++i)
        run();
    return HiResTimer::ticksToSeconds(HiResTimer::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The benches above may have been filtered out on the command line or have left the transform
    // program loaded, so the loop is set up again here.
    prepareJitLoop();
    InterpreterLoop loop;
    // Both sides run the same number of pairs, so the ratio of times is the ratio of speeds: 0.50
    // s against 0.05 s prints 10.0x. A time of 0 prints 0.0 instead of dividing by it.
    const double jit = secondsFor(runJitLoop, 5);
    const double interpreter = secondsFor([&loop] { loop.run(); }, 5);
    std::printf("JR loop through the jump cache: recompiler %.1fx the interpreter's pairs per second\n",
                jit > 0 ? interpreter / jit : 0.0);

    // Static so that the lambda below can use it without a capture.
    static TransformMemories t;
    setVu1XgkickSink(3, [](const uint8_t*, uint32_t) {});
    // Compiles the program before the clock starts, leaving only cached runs in the 2,000 timed
    // ones.
    runJitTransform(t);
    InterpreterTransform oracle;
    const double jitTransform = secondsFor([] { runJitTransform(t); }, 2000);
    const double interpreterTransform = secondsFor([&oracle] { oracle.run(); }, 2000);
    std::printf("transform batch of %u vertices: recompiler %.1fx the interpreter's pairs per second\n", kVertices,
                jitTransform > 0 ? interpreterTransform / jitTransform : 0.0);
    return 0;
}
