// The runtime's VU1 start and continue hooks without a VU1 run hook: the
// interpreter runs the micro memory that guest stores wrote, sends XGKICK to
// the runtime GS device and reports a D-bit stop in VPU_STAT.
#include "RuntimeFixture.h"
#include "VuGifChain.h"

#include <gtest/gtest.h>

using namespace lyr::test;
namespace vuasm = lyr::test::vu;

namespace {

constexpr uint32_t kFbrstVu1DEnable = 1u << 10;
constexpr uint32_t kVpuStatVu1DStop = 1u << 9;

class VuRuntimeTest : public lyr_test::RuntimeTest {
protected:
    // Writes a program into VU1 micro memory by guest stores.
    void storeProgram(const vuasm::Program& program)
    {
        const auto& words = program.words();
        for (size_t n = 0; n < words.size(); ++n)
            runtime->memory.write32(kVu1CodeBase + uint32_t(n * 4), words[n]);
    }
    void mscal(uint32_t pc) { runtime->memory.vu1StartHook(pc, 0, 0); }
};

TEST_F(VuRuntimeTest, DBitUnderTheFbrstEnableSetsVpuStatBit9)
{
    vuasm::Program program;
    program.pair(vuasm::kUpperNop, vuasm::lower("IADDIU", {.ft = 1, .imm = 3}));
    program.pair(vuasm::kUpperNop, vuasm::kLowerNop, vuasm::kD);
    program.pair(vuasm::kUpperNop, vuasm::kLowerNop, vuasm::kE);
    program.pair(vuasm::kUpperNop, vuasm::kLowerNop);
    storeProgram(program);

    ctx->fbrst = 0;
    mscal(0);
    EXPECT_EQ(ctx->vpuStat & kVpuStatVu1DStop, 0u);
    EXPECT_EQ(runtime->vu1Interpreter.regs.pc, 32u);

    ctx->fbrst = kFbrstVu1DEnable;
    mscal(0);
    EXPECT_EQ(ctx->vpuStat & kVpuStatVu1DStop, kVpuStatVu1DStop);
    EXPECT_EQ(runtime->vu1Interpreter.regs.pc, 16u);
    EXPECT_EQ(runtime->vu1Interpreter.regs.vi[1], 3);

    // MSCNT carries on after the stop and clears it.
    runtime->memory.vu1ContinueHook(0, 0);
    EXPECT_EQ(ctx->vpuStat & kVpuStatVu1DStop, 0u);
    EXPECT_EQ(runtime->vu1Interpreter.regs.pc, 32u);
}

TEST_F(VuRuntimeTest, AStoreIntoMicroMemoryReplacesTheCachedProgram)
{
    vuasm::Program first;
    first.pair(vuasm::kUpperNop, vuasm::lower("IADDIU", {.ft = 1, .imm = 1}), vuasm::kE);
    first.pair(vuasm::kUpperNop, vuasm::kLowerNop);
    storeProgram(first);
    mscal(0);
    EXPECT_EQ(runtime->vu1Interpreter.regs.vi[1], 1);

    runtime->memory.write32(kVu1CodeBase, vuasm::lower("IADDIU", {.ft = 1, .imm = 7}));
    mscal(0);
    EXPECT_EQ(runtime->vu1Interpreter.regs.vi[1], 7);
}

TEST_F(VuRuntimeTest, XgkickReachesTheRuntimeGsDevice)
{
    const std::vector<uint32_t> chain = threePacketChain();
    std::memcpy(runtime->memory.vu1Data + 0x40 * 16, chain.data(), chain.size() * 4);
    vuasm::Program program;
    program.pair(vuasm::kUpperNop, vuasm::lower("IADDIU", {.ft = 1, .imm = 0x40}));
    program.pair(vuasm::kUpperNop, vuasm::lower("XGKICK", {.fs = 1}), vuasm::kE);
    program.pair(vuasm::kUpperNop, vuasm::kLowerNop);
    storeProgram(program);
    const uint64_t before = runtime->gsDevice.packetsProcessed();
    mscal(0);
    EXPECT_EQ(runtime->gsDevice.packetsProcessed(), before + 1);
}

}  // namespace
