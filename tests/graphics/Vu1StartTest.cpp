/*
 * Checks what a VU1 program start reports and to whom. MSCAL codes go in through the VIF1 data
 * path; a run hook, when set, takes the start in place of the interpreter, and the stop bits of
 * either end up in the context's VPU_STAT. With the VIF1 worker running, starts get no FBRST
 * enables and leave that context untouched.
 */
#include "GraphicsFixture.h"
#include "RuntimeFixture.h"

#include "graphics/Vif1Worker.h"

using namespace lyr_test;

namespace {

constexpr uint32_t kUpperDBit = 1u << 28;
constexpr uint32_t kFbrstVu1DEnable = 1u << 10;

class Vu1StartTest : public RuntimeTest {
protected:
    // The worker stops first, so it cannot be calling the hook while it is cleared. The hook must
    // go because its lambda refers to locals of the finished test.
    void TearDown() override
    {
        Vif1Worker::stop();
        setVu1RunHook(nullptr);
    }
    void vif1(const Bytes& b) { runtime->memory.processVif1Data(b.data(), uint32_t(b.size())); }
    // The code's immediate counts 8-byte pairs: pc 0x40 is sent as 8.
    Bytes mscal(uint32_t pc)
    {
        Bytes b;
        put32(b, vifCode(0x14, 0, pc / 8));
        return b;
    }
};

}  // namespace

TEST_F(Vu1StartTest, WithoutARunHookTheInterpreterRunsAndReportsADStop)
{
    // Pair 0 carries the D bit.
    std::memcpy(runtime->memory.vu1Code + 4, &kUpperDBit, 4);
    ctx->fbrst = kFbrstVu1DEnable;
    vif1(mscal(0));
    EXPECT_EQ(ctx->vpuStat & 0x600, 0x200u);
    // The start hook answers the context's VPU_STAT word.
    ctx->vpuStat = 0x1;
    EXPECT_EQ(runtime->memory.vu1StartHook(0, 0, 0), 0x201u);
}

TEST_F(Vu1StartTest, TheRunHookSeesTheGenerationOfMicroMemory)
{
    std::vector<vaxo::host::Vu1Run> runs;
    setVu1RunHook([&](const vaxo::host::Vu1Run& run) {
        runs.push_back(run);
        return 0x400u;
    });
    ctx->fbrst = 0x800;
    Bytes b = mscal(0x40);
    append(b, mscal(0x40));
    // The upload writes one pair at address 0, away from pc 0x40, and still advances the
    // generation.
    put32(b, vifCode(0x4A, 1, 0));
    put64(b, 0);
    append(b, mscal(0x40));
    vif1(b);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].generation, runs[1].generation);
    EXPECT_EQ(runs[2].generation, runs[1].generation + 1);
    EXPECT_EQ(runs[0].pc, 0x40u);
    EXPECT_EQ(runs[0].mode, 0u);
    EXPECT_EQ(runs[0].status, 0x800u);
    EXPECT_EQ(ctx->vpuStat & 0x600, 0x400u);
}

TEST_F(Vu1StartTest, StartsOnTheWorkerLeaveTheGuestContextAlone)
{
    std::memcpy(runtime->memory.vu1Code + 4, &kUpperDBit, 4);
    ctx->fbrst = kFbrstVu1DEnable | 0x800;
    // With both stop bits already set, storing the hook's answer of 0 would show as a change.
    ctx->vpuStat = 0x600;
    Vif1Worker::start(&runtime->memory);

    // The interpreter on the worker: D and T stops are off, VPU_STAT untouched.
    Vif1Worker::submitData(mscal(0));
    Vif1Worker::waitIdle();
    EXPECT_EQ(ctx->vpuStat, 0x600u);
    EXPECT_EQ(runtime->vu1Interpreter.regs.dEnable, 0);
    EXPECT_EQ(runtime->vu1Interpreter.regs.dStopped, 0);

    // The run hook on the worker gets status 0; its answer changes nothing.
    std::vector<uint32_t> statuses;
    setVu1RunHook([&](const vaxo::host::Vu1Run& run) {
        statuses.push_back(run.status);
        return 0u;
    });
    Vif1Worker::submitData(mscal(8));
    Vif1Worker::waitIdle();
    EXPECT_EQ(statuses, std::vector<uint32_t>{0});
    EXPECT_EQ(ctx->vpuStat, 0x600u);
}
