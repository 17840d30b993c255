// The recompiler objects: execute's TPC shift and interrupt, clear, and the
// XGKICK resume of a stopped unit.
#include "VuTestSupport.h"

#include "EmuHost.h"

namespace {

using namespace vu_test;
using namespace x86Emitter;

class VuRecompilerTest : public VuJitTest {};

TEST_F(VuRecompilerTest, NamesAndZero)
{
    EXPECT_STREQ(vuJitCpu1.getShortName(), "vuJit1");
    EXPECT_STREQ(vuJitCpu1.getName(), "vuJit1 Recompiler");
    EXPECT_STREQ(vuJitCpu0.getName(), "vuJit0 Recompiler");
    EXPECT_EQ(vuJitCpu1.queryZero(), 0u);
    EXPECT_EQ(vuJitCpu0.cpuIndex, 0u);
    EXPECT_EQ(vuJitCpu1.cpuIndex, 1u);
}

TEST_F(VuRecompilerTest, ExecuteLeavesTpcAsAnInstructionIndexAndRaisesIrqSevenOnce)
{
    runVu1OnVuJit(startRun(memories, 0x30));
    replaceBlock(0x30, [] {
        xEmitMov(xPtr32(&vu1Tpc()), 0x88);  // generated code stores bytes
        xEmitAlu(xOR, xPtr32(&vuJit::vuRegs[1].flags), static_cast<int32_t>(vuJit::kFlagsIrqDue));
        clearVu1Running();
        leaveToExit();
    });
    (void)PendingIrq::takeAll();
    vuJit::vpuStat() |= vuJit::kVpuStatVu1Running;
    vu1Tpc() = 0x30 / 8;
    vuJitCpu1.setStartPC(0x30);
    vuJitCpu1.execute(100);
    EXPECT_EQ(vu1Tpc(), 0x88u / 8);
    EXPECT_EQ(vuJit::vuRegs[1].flags & vuJit::kFlagsIrqDue, 0u);
    EXPECT_EQ(PendingIrq::takeAll(), 1u << 7);

    vuJitCpu1.execute(100);  // not running: nothing
    EXPECT_EQ(PendingIrq::takeAll(), 0u);
}

TEST_F(VuRecompilerTest, ClearWipesTheQuickTableOnceUntilTheNextSearch)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    ASSERT_NE(state.quick[0].program, nullptr);
    EXPECT_EQ(state.cacheCleared, 0);
    vuJitCpu1.clear(0, 0x4000);
    EXPECT_EQ(state.quick[0].program, nullptr);
    EXPECT_EQ(state.cacheCleared, 1);

    vuJit::MicroProgram* marker = state.programLists[0]->front();
    state.quick[0].program = marker;
    vuJitCpu1.clear(0, 0x4000);
    EXPECT_EQ(state.quick[0].program, marker) << "a second clear does nothing";

    state.quick[0] = {nullptr, nullptr};
    runVu1OnVuJit(startRun(memories, 0));
    EXPECT_EQ(state.cacheCleared, 0);
    vuJitCpu1.clear(0, 0x4000);
    EXPECT_EQ(state.quick[0].program, nullptr) << "after a search it wipes again";
}

TEST_F(VuRecompilerTest, ResumeXgkickOnAStoppedUnitDoesNothing)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    static uint32_t resumed = 0;
    resumed = 0;
    xSetPtr(state.codePtr);
    state.xgkickResumePoint = xGetPtr();
    xEmitMov(xPtr32(&resumed), 1);
    xEmitJump(xAlways, state.exitDispatcherXg);
    state.codePtr = xGetPtr();

    vuJit::vpuStat() = 0;
    vuJitCpu1.resumeXgkick(100);
    EXPECT_EQ(resumed, 0u);

    vuJit::vuRegs[1].statusFlagInstances[2] = 0x55;
    vuJit::vpuStat() = vuJit::kVpuStatVu1Running;
    vuJitCpu1.resumeXgkick(100);
    EXPECT_EQ(resumed, 1u);
    EXPECT_EQ(vuJit::vuRegs[1].statusFlagInstances[2], 0x55u) << "R14D kept its loaded instance";
}

} // namespace
