// The VU1 run hook through installVu1 with the recompiler's entries: a VIF1
// stream of MPG and MSCAL runs through the dispatchers and compiled blocks on
// the GameThread and on the VIF1 worker.
#include "HostInstall.h"
#include "Vu1Runner.h"
#include "VuJitState.h"
#include "core/RuntimeFixture.h"
#include "graphics/GraphicsFixture.h"
#include "graphics/GraphicsHooks.h"
#include "graphics/Vif1Worker.h"

#include <xmmintrin.h>

#include <cstdlib>

namespace {

using namespace lyr_test;

constexpr uint32_t kUpperEBit = 1u << 30;
constexpr uint32_t kUpperNop = 0x2FF;
constexpr uint32_t kLowerNop = 0x8000033C;

class Vu1OnVuJit : public ::testing::Test {
protected:
    void SetUp() override
    {
        setVu1RunHook(nullptr);
        setVu1MemoryHook(nullptr);
        unsetenv("LY1_VU1");
        runtime = std::make_unique<PS2Runtime>(module.descriptor());
        testing::internal::CaptureStderr();
        lyr::installVu1(*runtime, &entries);
        installLine = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(runtime->memory.initialize());
        ASSERT_TRUE(runtime->syncCoreSubsystems());
        (void)calibrateTsc();
    }
    void TearDown() override
    {
        Vif1Worker::stop();
        setVu1RunHook(nullptr);
        setVu1MemoryHook(nullptr);
    }

    // MPG of two NOP pairs, the first with the E bit, then MSCAL at `pc`.
    static Bytes program(uint32_t pc)
    {
        Bytes b;
        put32(b, vifCode(0x4A, 2, pc / 8));
        put64(b, uint64_t{kUpperEBit | kUpperNop} << 32 | kLowerNop);
        put64(b, uint64_t{kUpperNop} << 32 | kLowerNop);
        put32(b, vifCode(0x14, 0, pc / 8));
        return b;
    }

    // MPG of "NOP; B back to it; NOP" at 0, then MSCAL 0: a program that
    // never ends.
    static Bytes loopForever()
    {
        Bytes b;
        put32(b, vifCode(0x4A, 3, 0));
        put64(b, uint64_t{kUpperNop} << 32 | kLowerNop);
        put64(b, uint64_t{kUpperNop} << 32 | (0x20u << 25 | 0x7FE));  // B -2
        put64(b, uint64_t{kUpperNop} << 32 | kLowerNop);
        put32(b, vifCode(0x14, 0, 0));
        return b;
    }

    // The loop's block list: one block per quick key, reused every turn.
    static void expectOneLoopBlock()
    {
        const vuJit::MicroProgram* program = vuJit::vuJitStates[1].quick[0].program;
        ASSERT_NE(program, nullptr);
        const vuJit::MicroBlockList* blocks = program->blockLists[0];
        ASSERT_NE(blocks, nullptr);
        EXPECT_EQ(blocks->quickCount, 1u);
        EXPECT_EQ(blocks->exactCount, 0u);
    }

    const lyr::VuJitEntries entries{&setVu1XgkickSink, &vuJitMemory, &runVu1OnVuJitStopBits};
    TestModule module;
    std::unique_ptr<PS2Runtime> runtime;
    std::string installLine;
};

TEST_F(Vu1OnVuJit, RunsOnTheGameThreadAndTheWorker)
{
    EXPECT_EQ(installLine, "[ly2] VU1: Kelvane's vuJit\n");
    // vuJitMemory is the code region's base (the runtime has a CodeRegion of
    // its own, so the header stays out).
    ASSERT_NE(vuJitMemory(0), nullptr);
    EXPECT_EQ(runtime->memory.vu1Data, vuJitMemory(0));
    EXPECT_EQ(runtime->memory.vu1Code, vuJitMemory(0) + 0x4000);

    const uint32_t mxcsr = _mm_getcsr();
    const Bytes stream = program(0x20);
    runtime->memory.processVif1Data(stream.data(), uint32_t(stream.size()));
    EXPECT_EQ(_mm_getcsr(), mxcsr);
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);
    EXPECT_EQ(vuJit::vuRegs[1].vi[vuJit::kViTpc].lane[0], 0x30u / 8) << "the pair after the E bit's delay slot";
    EXPECT_EQ(vuJit::vuRegs[1].micro, runtime->memory.vu1Code);
    EXPECT_EQ(vuJit::vuJitStates[1].cyclesLeft, 2) << "one cycle per pair";

    Vif1Worker::start(&runtime->memory);
    uint32_t workerBefore = 0, workerAfter = 1;
    Vif1Worker::submitCall([&] { workerBefore = _mm_getcsr(); });
    Vif1Worker::submitData(program(0x40));
    Vif1Worker::submitCall([&] { workerAfter = _mm_getcsr(); });
    Vif1Worker::waitIdle();
    EXPECT_EQ(workerAfter, workerBefore);
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);
    EXPECT_EQ(vuJit::vuRegs[1].vi[vuJit::kViTpc].lane[0], 0x50u / 8);

    const Vu1Stats stats = calibrateTsc();
    EXPECT_EQ(stats.runs, 2u);
    EXPECT_EQ(stats.programChanges, 1u) << "the second MPG cleared the cache once";
    EXPECT_EQ(stats.cacheResets, 0u);
}

TEST_F(Vu1OnVuJit, ALoopThatNeverEndsRunsEightSlicesThenStops)
{
    testing::internal::CaptureStderr();
    runtime->memory.processVif1Data(loopForever().data(), uint32_t(loopForever().size()));
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("[kelvane vu] force stopping VU1, ran for too long (pc 0000)"), std::string::npos) << errors;
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);
    expectOneLoopBlock();
    const Vu1Stats stats = calibrateTsc();
    EXPECT_EQ(stats.runs, 1u);
    EXPECT_LT(stats.codeBytes, 4096u) << "eight slices of a loop compile it once";

    Vif1Worker::start(&runtime->memory);
    testing::internal::CaptureStderr();
    Vif1Worker::submitData(loopForever());
    Vif1Worker::waitIdle();
    errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("force stopping VU1"), std::string::npos) << errors;
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);
    expectOneLoopBlock();
}

} // namespace
