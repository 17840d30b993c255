// The VU1 runner: starts and continuations, memory and generation changes,
// the force stop, the slow-run line, the statistics and TOP/ITOP.
#include "VuTestSupport.h"

#include "Config.h"

#include <xmmintrin.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace vu_test;
using namespace x86Emitter;

// Drives runVu1OnVuJit through whole runs and checks what each leaves in the registers, the
// statistics and stderr. Where a test needs a particular outcome, it runs an address once, puts
// its own code there with replaceBlock, and runs the same address again. Such a block has to clear
// the running bit itself, or the runner enters it for another slice. calibrateTsc hands out the
// counts gathered since its previous call, so moving one of these calls changes the numbers
// expected after it.
class Vu1RunnerTest : public VuJitTest {};

TEST_F(Vu1RunnerTest, StartSetsTpcAndContinueResumesAtIt)
{
    const Vu1RunResult first = runVu1OnVuJit(startRun(memories, 0x48));
    EXPECT_EQ(first.stopBits, 0u);
    // Zeroed micro memory has no end: the largest block runs once round and
    // ends where it started.
    EXPECT_EQ(vu1Tpc(), 0x48u / 8);
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);

    // The address differs from the saved one on purpose: had the continuation used it, TPC would
    // end at 0x1000 / 8 = 0x200 and not at 0x48 / 8 = 9.
    vaxo::host::Vu1Run resume = startRun(memories, 0x1000);
    resume.mode = 1;
    runVu1OnVuJit(resume);
    EXPECT_EQ(vu1Tpc(), 0x48u / 8) << "a continuation ignores the start address";
    EXPECT_EQ(vuJit::vuRegs[1].startPc, 0x48u);
}

TEST_F(Vu1RunnerTest, PointerChangeResetsAndGenerationChangeClearsOnce)
{
    runVu1OnVuJit(startRun(memories, 0, 5));
    EXPECT_EQ(vu1State().programCount, 1);
    EXPECT_EQ(calibrateTsc().programChanges, 0u) << "the first run resets, it is no change";

    Vu1Memories other;
    // The generation stays 5, so only the changed pointers can cause the reset. Without one,
    // programCount would go on to 2.
    runVu1OnVuJit(startRun(other, 0, 5));
    EXPECT_EQ(vu1State().programCount, 1) << "a reset numbers programs from 0 again";
    EXPECT_EQ(calibrateTsc().programChanges, 0u);

    // Now the pointers stay and the generation moves from 5 to 6, which clears the cache and
    // counts as a change.
    runVu1OnVuJit(startRun(other, 0, 6));
    const Vu1Stats stats = calibrateTsc();
    EXPECT_EQ(stats.programChanges, 1u);
    EXPECT_EQ(stats.runs, 1u);
    EXPECT_EQ(vu1State().programCount, 1) << "no ranges: the cleared program is found again";
    EXPECT_EQ(vuJit::vuRegs[1].mem, other.data);
    EXPECT_EQ(vuJit::vuRegs[1].micro, other.micro);
}

TEST_F(Vu1RunnerTest, EighthSliceForceStopsWithItsLineAndCycles)
{
    runVu1OnVuJit(startRun(memories, 0x20));
    // Spends the budget and keeps running.
    replaceBlock(0x20, [] {
        // A negative remainder with the running bit still set looks like a slice that ran out, so
        // the runner starts the next one. The 5 overspent cycles don't show in the total, which is
        // exactly the slice limit times the slice budget.
        xEmitMov(xPtr32(&vu1State().cyclesLeft), -5);
        leaveToExit();
    });
    testing::internal::CaptureStderr();
    const Vu1RunResult result = runVu1OnVuJit(startRun(memories, 0x20));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[kelvane vu] force stopping VU1, ran for too long (pc 0020)\n"), std::string::npos) << err;
    EXPECT_EQ(result.cycles, uint64_t{kVu1MaxSlices} * kVu1SliceCycles);
    EXPECT_EQ(result.stopBits, 0u);
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);
}

TEST_F(Vu1RunnerTest, StopBitsComeFromVpuStat)
{
    runVu1OnVuJit(startRun(memories, 0));
    replaceBlock(0, [] {
        xEmitAlu(xOR, xPtr32(&vuJit::vpuStat()), 0x400);
        // Ends the program after this slice; otherwise the run would go on to the force stop.
        clearVu1Running();
        leaveToExit();
    });
    EXPECT_EQ(runVu1OnVuJit(startRun(memories, 0)).stopBits, 0x400u);
    EXPECT_EQ(runVu1OnVuJit(startRun(memories, 0)).stopBits, 0x400u) << "cleared at the start of each run";
}

// Called from the emitted block. sleep_for waits at least the time given, so 31 ms is sure to pass
// the 30 ms of a slow line.
void LYR_MS_ABI sleepPastTheLine()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(31));
}

TEST_F(Vu1RunnerTest, SlowRunPrintsOneLineUpToTheCap)
{
    runVu1OnVuJit(startRun(memories, 0x10));
    replaceBlock(0x10, [] {
        xEmitCall(&sleepPastTheLine);
        clearVu1Running();
        leaveToExit();
    });
    // With a factor of 0 the slice and XGKICK times print as 0.0 ms, which the pattern below can
    // match literally. The program's own time doesn't depend on the factor and is matched as a
    // number.
    setVu1TscNanosPerTick(0);
    // Two lines remain below the cap of 100: the start prints the 99th, the continuation the
    // 100th, and the third run, just as slow, prints none.
    setVu1SlowLinesPrinted(98);
    testing::internal::CaptureStderr();
    runVu1OnVuJit(startRun(memories, 0x10));
    vaxo::host::Vu1Run resume = startRun(memories, 0x10);
    resume.mode = 1;
    runVu1OnVuJit(resume);
    runVu1OnVuJit(startRun(memories, 0x10));
    const std::string err = testing::internal::GetCapturedStderr();
    // Before calibration every slice reads 0 ms.
    const std::regex line(
        R"(\[kelvane vu\] a VU1 program took [0-9]+\.[0-9] ms: pc 0010, 1 slices \(0\.0 ms 0 cycles\), 0 KB of code compiled, 0 XGKICKs 0\.0 ms; no looks\n)"
        R"(\[kelvane vu\] a VU1 program took [0-9]+\.[0-9] ms: pc 0010 \(continued\), 1 slices \(0\.0 ms 0 cycles\), 0 KB of code compiled, 0 XGKICKs 0\.0 ms; no looks\n)");
    // regex_match has to cover the whole text, so a third line would fail here.
    EXPECT_TRUE(std::regex_match(err, line)) << err;
    EXPECT_EQ(vu1SlowLinesPrinted(), 100u);
    EXPECT_EQ(calibrateTsc().totalNanos, 0u) << "nanoseconds are 0 before calibration";
}

TEST_F(Vu1RunnerTest, FastRunPrintsNothing)
{
    // Compiled first: under a sanitizer the compile alone can pass the 30 ms
    // of a slow line.
    runVu1OnVuJit(startRun(memories, 0));
    testing::internal::CaptureStderr();
    runVu1OnVuJit(startRun(memories, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Vu1RunnerTest, TopAndItopAreMaskedToTenBits)
{
    const struct {
        uint32_t top, itop, wantTop, wantItop;
    } cases[] = {{0x3FF, 0x12, 0x3FF, 0x12}, {0x400, 0xFFFF, 0, 0x3FF}, {0xFFFFF801, 0x7FF, 1, 0x3FF}};
    for (const auto& c : cases) {
        vaxo::host::Vu1Run run = startRun(memories, 0);
        run.top = c.top;
        run.itop = c.itop;
        // Unlike TOP and ITOP, the status arrives whole: a ten-bit mask would turn 0xC00 into 0.
        run.status = 0xC00;
        runVu1OnVuJit(run);
        EXPECT_EQ(vuJit::vifRegs[1].top, c.wantTop);
        EXPECT_EQ(vuJit::vifRegs[1].itop, c.wantItop);
        EXPECT_EQ(vuJit::fbrst(), 0xC00u);
    }
}

TEST_F(Vu1RunnerTest, NullMemoryRunsNothingButCounts)
{
    vaxo::host::Vu1Run run = startRun(memories, 0);
    run.micro = nullptr;
    // Leaves bits in VPU_STAT that must not come back as the stop bits of a run that executed
    // nothing.
    vuJit::vpuStat() = 0x600;
    const Vu1RunResult result = runVu1OnVuJit(run);
    EXPECT_EQ(result.stopBits, 0u);
    EXPECT_EQ(result.cycles, 0u);
    EXPECT_EQ(calibrateTsc().runs, 1u);
}

uint32_t g_mxcsrInside = 0;
void LYR_MS_ABI recordMxcsr()
{
    g_mxcsrInside = _mm_getcsr();
}

TEST_F(Vu1RunnerTest, MxcsrIsTheUnitsInsideAndRestoredAfter)
{
    // EmuConfig outlives the test, so the value is put back at the end.
    const uint32_t saved = EmuConfig.Vu1SseControl;
    setVu1XgkickSink(0, nullptr);
    EXPECT_EQ(EmuConfig.Vu1SseControl, 0x9FC0u) << "round to nearest";
    runVu1OnVuJit(startRun(memories, 0));  // resets with the switching dispatchers
    replaceBlock(0, [] {
        xEmitCall(&recordMxcsr);
        clearVu1Running();
        leaveToExit();
    });
    const uint32_t before = _mm_getcsr();
    runVu1OnVuJit(startRun(memories, 0));
    // The mask drops the low six bits, the sticky exception flags, which float operations may set
    // at any time.
    EXPECT_EQ(g_mxcsrInside & 0xFFC0, 0x9FC0u);
    EXPECT_EQ(_mm_getcsr(), before);
    setVu1XgkickSink(3, nullptr);
    // Differs from 0x9FC0 only by 0x6000, the rounding field of MXCSR.
    EXPECT_EQ(EmuConfig.Vu1SseControl, 0xFFC0u);
    EmuConfig.Vu1SseControl = saved;
}

TEST_F(Vu1RunnerTest, MemoryBlocksLieAtTheCodeRegionBase)
{
    uint8_t* base = vuJitMemory(0);
    // Stops the test before an offset is added to a null pointer.
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(vuJitMemory(1), base + 0x4000);
}

} // namespace
