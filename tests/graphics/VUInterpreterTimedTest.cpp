// With VAXO_XGKICK_TIMED and VAXO_VU1_ROUND=up (set before anything reads them,
// which happens once per process): a timed transfer moves one quadword every
// two cycles and sees stores that land while it runs; the arithmetic rounds
// upward.
#include "VuGifChain.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdlib>

using namespace lyr::test;
namespace vuasm = lyr::test::vu;

namespace {

const bool settingsBeforeAnyRun = [] {
    setenv("VAXO_XGKICK_TIMED", "1", 1);
    setenv("VAXO_VU1_ROUND", "up", 1);
    return true;
}();

TEST(VuTimedSettings, TimedTransferSeesAStoreLandingDuringIt)
{
    ASSERT_TRUE(readXgkickTimed());
    VuTestRig rig;
    const std::vector<uint32_t> chain = threePacketChain();
    putWords(rig, 0x100, chain);
    rig.setVf(2, f32(0x11111111), f32(0x22222222), f32(0x33333333), f32(0x44444444));
    kickFrom(rig, 0x100);
    // The last quadword of the IMAGE data, stored right after the kick.
    rig.program.pair(vuasm::kUpperNop, vuasm::lower("SQ", {.dest = vuasm::XYZW, .fs = 2, .ft = 1, .imm = 6}));
    rig.end();
    rig.start();
    ASSERT_EQ(rig.packets.size(), 1u);
    ASSERT_EQ(rig.packets[0].size(), chain.size() * 4);
    EXPECT_EQ(std::memcmp(rig.packets[0].data(), chain.data(), 96), 0);
    uint32_t last[4];
    std::memcpy(last, rig.packets[0].data() + 96, 16);
    EXPECT_EQ(last[0], 0x11111111u);
    EXPECT_EQ(last[3], 0x44444444u);
    // Seven quadwords from the kick at cycle 1: the last one moves in step 13.
    EXPECT_GE(rig.vu->cycle(), 14u);
}

TEST(VuTimedSettings, UpwardRounding)
{
    ASSERT_EQ(readVu1RoundingMode(), FE_UPWARD);
    VuTestRig rig;
    rig.setVf(1, 1.0f, -1.0f, 0, 0);
    rig.setVf(2, f32(0x33000000), f32(0xB3000000), 0, 0);  // 2^-25
    rig.program.pair(vuasm::upper("ADD", {.dest = vuasm::X | vuasm::Y, .fd = 3, .fs = 1, .ft = 2}),
                     vuasm::kLowerNop);
    rig.end();
    rig.start();
    EXPECT_EQ(bits32(rig.vu->regs.vf[3][0]), 0x3F800001u);
    EXPECT_EQ(rig.vu->regs.vf[3][1], -1.0f);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

}  // namespace
