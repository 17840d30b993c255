// The VU1 runner: statistics and lines on the error stream, the TSC rate, the
// XGKICK sink and VU1's memories in the code region.
#include "Vu1Runner.h"

#include "CodeRegion.h"
#include "Config.h"
#include "EmuHost.h"
#include "VectorIsa.h"
#include "Vu1Watchdog.h"
#include "VuRecompiler.h"
#include "emitter/x86Emitter.h"
#include "graphics/VuMemorySizes.h"

#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

using namespace vuJit;

namespace {

// A run longer than kSlowRunNanos (1 ms) raises the slowRuns counter; a line is printed only from
// 30 ms on, and for at most 100 runs unless the count is set back.
constexpr double kSlowLineMs = 30.0;
constexpr uint32_t kMaxSlowLines = 100;
constexpr uint64_t kSlowRunNanos = 1'000'000;
constexpr int64_t kCalibrationNanos = 500'000'000;
constexpr uint32_t kMxcsrRoundingShift = 13;
constexpr uint32_t kMxcsrRoundingMask = 3u << kMxcsrRoundingShift;
constexpr uint32_t kStartMask = 0x7FF;  // TPC in instructions

// What vuJit1 was last brought in step with. Null pointers match no run that gets this far, so the
// first run, or the first after forgetVu1Memories, takes the reset path.
struct RunnerMemory {
    uint8_t* micro = nullptr;
    uint8_t* data = nullptr;
    uint64_t generation = 0;
    bool initialised = false;
};
RunnerMemory g_memory;

// The figures of the run in progress; runner thread only.
struct RunFigures {
    uint32_t startAddress = 0;
    uint32_t mode = 0;
    uint32_t slices = 0;
    // One entry per slice: slices is both the next index and the number of filled entries, and the
    // loop in runSlices stops it at kVu1MaxSlices.
    uint64_t sliceTicks[kVu1MaxSlices] = {};
    uint64_t sliceCycles[kVu1MaxSlices] = {};
    // Negative when the emit pointer ended below where it began, which is read as a reset of the
    // code cache.
    int64_t codeBytes = 0;
    uint32_t xgkicks = 0;
    uint64_t xgkickTicks = 0;
};
RunFigures g_run;

// Zero means not calibrated: times then convert to 0 and no run counts as slow.
std::atomic<double> g_nanosPerTick{0.0};
uint32_t g_slowLines = 0;

// Raised by countRun and bringMemoriesInStep, emptied by calibrateTsc. Each field is atomic on its
// own, so figures taken while a run is being counted may hold only part of that run.
struct Counters {
    std::atomic<uint32_t> runs{0};
    std::atomic<uint64_t> totalTicks{0};
    std::atomic<uint64_t> maxTicks{0};
    std::atomic<uint32_t> slowRuns{0};
    std::atomic<uint32_t> programChanges{0};
    std::atomic<uint64_t> codeBytes{0};
    std::atomic<uint32_t> cacheResets{0};
};
Counters g_counters;

std::function<void(const uint8_t*, uint32_t)> g_sink;

thread_local Vu1Watchdog::ThreadTimingRecord* t_vu1Record = nullptr;

// At 0.5 ns a tick, 3,000,000 ticks give 1.5 ms.
double ticksToMs(uint64_t ticks)
{
    return static_cast<double>(ticks) * std::max(g_nanosPerTick.load(), 0.0) / 1'000'000.0;
}

void bringMemoriesInStep(const vaxo::host::Vu1Run& run)
{
    // New memories mean a full reset of the recompiler, with the registers pointed at them first.
    // The generation is taken over as well, so the same run does not also clear the program or
    // count as a program change.
    if (run.micro != g_memory.micro || run.data != g_memory.data) {
        VuRegisters& vu1 = vuRegs[1];
        vu1.mem = run.data;
        vu1.micro = run.micro;
        vu1.index = 1;
        // VF0 is the constant (0, 0, 0, 1.0) and VI0 the constant 0 on a VU; 0x3F800000 is 1.0 as
        // a float.
        vu1.vf[0] = {{0, 0, 0, 0x3F800000}};
        vu1.vi[0].lane[0] = 0;
        // Done once per process, with the encoding chosen before the recompiler is set up;
        // forgetting the memories does not repeat it.
        if (!g_memory.initialised) {
            x86Emitter::xEmitChooseEncoding(g_vectorIsa);
            InitVuJit1();
            g_memory.initialised = true;
        }
        vuJitCpu1.reset();
        g_memory.micro = run.micro;
        g_memory.data = run.data;
        g_memory.generation = run.generation;
    } else if (run.generation != g_memory.generation) {
        // Same memory, new contents: compiled code for the whole micro memory is dropped, since
        // the generation does not tell which part changed.
        vuJitCpu1.clear(0, kVu1MemorySize);
        g_memory.generation = run.generation;
        g_counters.programChanges.fetch_add(1);
    }
}

std::string describeSlices()
{
    std::string text;
    char buffer[96];
    for (uint32_t i = 0; i < g_run.slices; ++i) {
        std::snprintf(buffer, sizeof(buffer), "%s%.1f ms %llu cycles", i ? ", " : "", ticksToMs(g_run.sliceTicks[i]),
                      static_cast<unsigned long long>(g_run.sliceCycles[i]));
        text += buffer;
    }
    return text;
}

std::string describeCode()
{
    if (g_run.codeBytes < 0)
        return "vuJit's code cache was reset";
    return std::to_string(g_run.codeBytes / 1024) + " KB of code compiled";
}

void runSlices(const vaxo::host::Vu1Run& run, Vu1RunResult& result)
{
    VuRegisters& vu1 = vuRegs[1];
    vifRegs[1].top = run.top & kTopMask;
    vifRegs[1].itop = run.itop & kTopMask;
    fbrst() = run.status;
    // VU1 running, its stop flags of the previous run cleared.
    vpuStat() = (vpuStat() & ~0xFF00u) | kVpuStatVu1Running;

    uint32_t& tpc = vu1.vi[kViTpc].lane[0];
    // Mode 1 continues where the last run left TPC, so run.pc is ignored. Otherwise the byte
    // address becomes an instruction index that wraps: pc 0x4008 gives 0x801, masked to 1, which
    // is byte address 8.
    if (run.mode != 1) {
        tpc = (run.pc >> 3) & kStartMask;
        vuJitCpu1.beginProgram();
    }
    vuJitCpu1.setStartPC(tpc * 8);

    const uint32_t savedMxcsr = _mm_getcsr();
    // The dispatchers switch only when the unit's word differs from the main
    // one: the caller's own word (the C++ default) must not stand in for it.
    _mm_setcsr(EmuConfig.SseControl);
    const uint64_t cyclesBefore = vu1.cycle;
    g_run.startAddress = tpc * 8;
    g_run.mode = run.mode;
    g_run.slices = 0;
    const uint8_t* emitBefore = x86Emitter::xGetPtr();
    g_run.xgkicks = 0;
    g_run.xgkickTicks = 0;

    // Ends when the program clears its running bit, or after 8 slices of 3,000,000 cycles, about
    // 24 million in all. The bit is tested between slices only, so a single execute call is never
    // cut short here.
    while ((vpuStat() & kVpuStatVu1Running) && g_run.slices < kVu1MaxSlices) {
        const uint64_t ticks = __rdtsc();
        const uint64_t cycles = vu1.cycle;
        vuJitCpu1.execute(kVu1SliceCycles);
        g_run.sliceTicks[g_run.slices] = __rdtsc() - ticks;
        g_run.sliceCycles[g_run.slices] = vu1.cycle - cycles;
        ++g_run.slices;
    }

    _mm_setcsr(savedMxcsr);
    // Growth of the emitted code during this run. Without an emit pointer beforehand there is
    // nothing to compare with, and the run counts as 0 bytes.
    g_run.codeBytes = emitBefore ? x86Emitter::xGetPtr() - emitBefore : 0;

    // Still running after the last slice: the bit is cleared here so that the caller does not see
    // VU1 as busy for ever.
    if (vpuStat() & kVpuStatVu1Running) {
        std::fprintf(stderr, "[kelvane vu] force stopping VU1, ran for too long (pc %04x)\n", tpc * 8);
        vpuStat() &= ~kVpuStatVu1Running;
    }
    // VU1 interrupt requests are not forwarded.
    (void)PendingIrq::takeAll();
    result.stopBits = vpuStat() & kVpuStatVu1StopBits;
    result.cycles = vu1.cycle - cyclesBefore;
}

void countRun(uint64_t ticks)
{
    g_counters.runs.fetch_add(1);
    g_counters.totalTicks.fetch_add(ticks);
    uint64_t largest = g_counters.maxTicks.load();
    // A failed exchange reloads largest, so the loop ends as soon as another value at least as big
    // is stored.
    while (ticks > largest && !g_counters.maxTicks.compare_exchange_weak(largest, ticks)) {
    }
    const double nanosPerTick = g_nanosPerTick.load();
    if (nanosPerTick > 0 && static_cast<double>(ticks) * nanosPerTick > kSlowRunNanos)
        g_counters.slowRuns.fetch_add(1);
    if (g_run.codeBytes > 0)
        g_counters.codeBytes.fetch_add(static_cast<uint64_t>(g_run.codeBytes));
    else if (g_run.codeBytes < 0)
        g_counters.cacheResets.fetch_add(1);
}

} // namespace

Vu1RunResult runVu1OnVuJit(const vaxo::host::Vu1Run& run)
{
    if (!t_vu1Record)
        t_vu1Record = Vu1Watchdog::beginThreadTiming("VU1");
    Vu1Watchdog::beginSection(t_vu1Record);
    g_run.codeBytes = 0;
    g_run.slices = 0;
    // Set ahead of the memory check, so a run without memories still has its own address for a
    // slow line. For a continued run runSlices replaces it with the address taken from TPC.
    g_run.startAddress = (run.pc >> 3 & kStartMask) * 8;
    g_run.mode = run.mode;
    const uint64_t startTicks = __rdtsc();
    Vu1RunResult result;

    if (run.micro && run.data) {
        bringMemoriesInStep(run);
        runSlices(run, result);
    }

    // Read before the thread's load is described, so that work and the printing stay out of the
    // run's counted time.
    const uint64_t endTicks = __rdtsc();
    std::string load;
    // Must be called for every run, even once the line limit is reached: it also closes the
    // section opened above, and an open one would keep the watchdog sampling a thread that is
    // done. It returns 0 below 30 ms.
    const double ms = Vu1Watchdog::describeThreadLoad(t_vu1Record, kSlowLineMs, load);
    if (ms > 0 && g_slowLines < kMaxSlowLines) {
        ++g_slowLines;
        std::fprintf(stderr,
                     "[kelvane vu] a VU1 program took %.1f ms: pc %04x%s, %d slices (%s), %s, %u XGKICKs %.1f ms; %s\n",
                     ms, g_run.startAddress, g_run.mode != 0 ? " (continued)" : "", static_cast<int>(g_run.slices),
                     describeSlices().c_str(), describeCode().c_str(), g_run.xgkicks, ticksToMs(g_run.xgkickTicks),
                     load.c_str());
    }
    countRun(endTicks - startTicks);
    return result;
}

uint32_t runVu1OnVuJitStopBits(vaxo::host::Vu1Run run)
{
    return runVu1OnVuJit(run).stopBits;
}

void setVu1XgkickSink(int roundingMode, std::function<void(const uint8_t*, uint32_t)> sink)
{
    g_sink = std::move(sink);
    XgkickSink::setCallback(&vu1XgkickCallback, nullptr);
    // Only the two rounding bits of VU1's control word change. Mode 3 gives 0x6000, mode 1 gives
    // 0x2000, and higher bits of the argument are masked off.
    const uint32_t field = (static_cast<uint32_t>(roundingMode) & 3) << kMxcsrRoundingShift;
    EmuConfig.Vu1SseControl = (EmuConfig.Vu1SseControl & ~kMxcsrRoundingMask) | field;
}

void vu1XgkickCallback(const uint8_t* data, uint32_t size, void*)
{
    // Without a sink the packet is dropped and not counted. Otherwise the sink runs inside the VU1
    // program, so its time is part of the slice's time and is kept separately for the slow line.
    if (!g_sink)
        return;
    const uint64_t ticks = __rdtsc();
    g_sink(data, size);
    g_run.xgkickTicks += __rdtsc() - ticks;
    ++g_run.xgkicks;
}

uint8_t* vuJitMemory(uint8_t block)
{
    // Block 2 starts 2 x kVu1MemorySize bytes into the code region; null while the region has no
    // base.
    uint8_t* base = CodeRegion::base();
    return base ? base + static_cast<size_t>(block) * kVu1MemorySize : nullptr;
}

Vu1Stats calibrateTsc()
{
    static uint64_t referenceTicks = 0;
    static int64_t referenceNanos = 0;
    const uint64_t ticks = __rdtsc();
    const int64_t nanos = Vu1Watchdog::monotonicNanos();
    // The first call only stores a reference point. A later call at least 0.5 s on sets the rate,
    // once: 1,000,000,000 ns over 2,000,000,000 ticks gives 0.5. A rate already set, also by
    // setVu1TscNanosPerTick, is kept.
    if (referenceNanos == 0) {
        referenceTicks = ticks;
        referenceNanos = nanos;
    } else if (g_nanosPerTick.load() == 0 && nanos - referenceNanos >= kCalibrationNanos && ticks > referenceTicks) {
        g_nanosPerTick.store(static_cast<double>(nanos - referenceNanos) / static_cast<double>(ticks - referenceTicks));
    }
    const double nanosPerTick = g_nanosPerTick.load();
    auto toNanos = [nanosPerTick](uint64_t t) { return static_cast<uint64_t>(static_cast<double>(t) * nanosPerTick); };
    Vu1Stats stats;
    // Every counter restarts at 0 here, so each call reports only what came since the one before.
    // Counts are valid before calibration, while the two times read 0.
    stats.runs = g_counters.runs.exchange(0);
    stats.totalNanos = toNanos(g_counters.totalTicks.exchange(0));
    stats.maxNanos = toNanos(g_counters.maxTicks.exchange(0));
    stats.slowRuns = g_counters.slowRuns.exchange(0);
    stats.programChanges = g_counters.programChanges.exchange(0);
    stats.codeBytes = g_counters.codeBytes.exchange(0);
    stats.cacheResets = g_counters.cacheResets.exchange(0);
    return stats;
}

void setVu1TscNanosPerTick(double nanosPerTick) { g_nanosPerTick.store(nanosPerTick); }
uint32_t vu1SlowLinesPrinted() { return g_slowLines; }
void setVu1SlowLinesPrinted(uint32_t count) { g_slowLines = count; }
void forgetVu1Memories()
{
    g_memory.micro = g_memory.data = nullptr;
}
