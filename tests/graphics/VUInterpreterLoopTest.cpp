// The VU interpreter's run loop: stalls and latencies, the order of writes from
// both slots, stop bits with their delay slots and drain, the cycle budget and
// its continuation, pc wrap, the reserved-encoding fault and the rounding mode.
#include "VuTestRig.h"

#include "LogHistory.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <string>

using namespace lyr::test;
namespace vuasm = lyr::test::vu;
using vuasm::lower;
using vuasm::Op;
using vuasm::upper;

namespace {

constexpr uint32_t kNopU = vuasm::kUpperNop;
constexpr uint32_t kNopL = vuasm::kLowerNop;

uint32_t addXyzw(uint32_t fd, uint32_t fs, uint32_t ft)
{
    return upper("ADD", {.dest = vuasm::XYZW, .fd = fd, .fs = fs, .ft = ft});
}

TEST(VuInterpreterLoop, DependentFmacPairIssuesFourCyclesAfterItsSource)
{
    // Independent: three pairs after the first issue back to back.
    VuTestRig independent;
    independent.setVf(2, 1, 2, 3, 4);
    independent.program.pair(addXyzw(1, 2, 2), kNopL);
    independent.program.pair(addXyzw(4, 2, 2), kNopL);
    independent.end();
    independent.start();
    // Pairs at cycles 0..3, then the drain until VF4 lands at 1 + 4.
    EXPECT_EQ(independent.vu->cycle(), 5u);

    VuTestRig dependent;
    dependent.setVf(2, 1, 2, 3, 4);
    dependent.program.pair(addXyzw(1, 2, 2), kNopL);
    dependent.program.pair(addXyzw(4, 1, 1), kNopL);
    dependent.end();
    dependent.start();
    // The second pair waits 3 cycles and issues at 4; its result lands at 8.
    EXPECT_EQ(dependent.vu->cycle(), 8u);
    EXPECT_EQ(dependent.vu->regs.vf[4][0], 4.0f);
    EXPECT_EQ(dependent.vu->regs.vf[4][3], 16.0f);
}

TEST(VuInterpreterLoop, LowerReadingTheUppersDestinationSeesTheOldValueAndTheResultLandsLater)
{
    VuTestRig rig;
    rig.setVf(1, 9, 9, 9, 9);
    rig.setVf(2, 1, 2, 3, 4);
    rig.program.pair(addXyzw(1, 2, 2), lower("MOVE", {.dest = vuasm::XYZW, .fs = 1, .ft = 5}));
    for (int n = 0; n < 4; ++n)
        rig.program.pair(kNopU, kNopL);
    rig.end();

    // One cycle: the pair has run, nothing has landed.
    rig.start(0, 1);
    EXPECT_EQ(rig.vu->cycle(), 1u);
    EXPECT_EQ(rig.vu->regs.vf[1][0], 9.0f);
    EXPECT_EQ(rig.vu->regs.vf[5][0], 0.0f);
    EXPECT_EQ(rig.vu->regs.pc, 8u);
    EXPECT_EQ(rig.vu->regs.dStopped, 0);

    // Continued runs: the queued writes land on their cycles.
    rig.resume(2);
    EXPECT_EQ(rig.vu->cycle(), 3u);
    EXPECT_EQ(rig.vu->regs.vf[1][0], 9.0f);
    rig.resume(1);
    EXPECT_EQ(rig.vu->cycle(), 4u);
    EXPECT_EQ(rig.vu->regs.vf[1][0], 2.0f);  // the upper's result
    EXPECT_EQ(rig.vu->regs.vf[5][0], 9.0f);  // the lower copied the old value
    EXPECT_EQ(rig.vu->regs.vf[5][3], 9.0f);
}

TEST(VuInterpreterLoop, WhenBothSlotsWriteOneRegisterOnlyTheUppersResultLands)
{
    VuTestRig rig;
    rig.setVf(1, 5, 5, 5, 5);
    rig.setVf(2, 1, 2, 3, 4);
    rig.setVf(3, 7, 7, 7, 7);
    rig.program.pair(upper("ADD", {.dest = vuasm::X, .fd = 1, .fs = 2, .ft = 2}),
                     lower("MOVE", {.dest = vuasm::Y | vuasm::Z, .fs = 3, .ft = 1}));
    rig.end();
    rig.start();
    EXPECT_EQ(rig.vu->regs.vf[1][0], 2.0f);
    EXPECT_EQ(rig.vu->regs.vf[1][1], 5.0f);
    EXPECT_EQ(rig.vu->regs.vf[1][2], 5.0f);
}

TEST(VuInterpreterLoop, EndBitRunsItsDelaySlotAndDrainsBeforeReturning)
{
    VuTestRig rig;
    rig.setVf(2, 1, 1, 1, 1);
    rig.program.pair(kNopU, kNopL, vuasm::kE);
    rig.program.pair(addXyzw(1, 2, 2), lower("IADDIU", {.fs = 0, .ft = 1, .imm = 7}));
    rig.program.pair(addXyzw(3, 2, 2), kNopL);  // never runs
    rig.start();
    EXPECT_EQ(rig.vu->regs.vf[1][0], 2.0f);  // landed during the drain
    EXPECT_EQ(rig.vu->regs.vi[1], 7);
    EXPECT_EQ(rig.vu->regs.vf[3][0], 0.0f);
    EXPECT_EQ(rig.vu->regs.pc, 16u);
    EXPECT_EQ(rig.vu->regs.endPending, 0);
    EXPECT_EQ(rig.vu->cycle(), 5u);  // delay slot at 1, its result at 5
}

struct StopCase {
    const char* name;
    uint32_t bits;
    bool dEnable;
    bool tEnable;
    bool onBranch;
    uint8_t dStopped;
    uint8_t tStopped;
    bool delaySlotRuns;
    uint32_t pc;  // after the run
};

class VuStopBits : public ::testing::TestWithParam<StopCase> {};

TEST_P(VuStopBits, StopWhereTheUnitDoes)
{
    const StopCase& c = GetParam();
    VuTestRig rig;
    rig.vu->regs.dEnable = c.dEnable;
    rig.vu->regs.tEnable = c.tEnable;
    // Pair 0 carries the bits; a branch goes to pair 4. Pair 1 is the delay slot.
    rig.program.pair(kNopU, c.onBranch ? lower("B", {.imm = 3}) : lower("IADDIU", {.ft = 3, .imm = 1}), c.bits);
    rig.program.pair(kNopU, lower("IADDIU", {.ft = 1, .imm = 1}));
    rig.program.pair(kNopU, lower("IADDIU", {.ft = 2, .imm = 1}), vuasm::kE);
    rig.program.pair(kNopU, kNopL);
    rig.program.pair(kNopU, lower("IADDIU", {.ft = 4, .imm = 1}), vuasm::kE);
    rig.program.pair(kNopU, kNopL);
    rig.start();
    EXPECT_EQ(rig.vu->regs.dStopped, c.dStopped);
    EXPECT_EQ(rig.vu->regs.tStopped, c.tStopped);
    EXPECT_EQ(rig.vu->regs.vi[1], c.delaySlotRuns ? 1 : 0);
    EXPECT_EQ(rig.vu->regs.pc, c.pc);
    EXPECT_EQ(rig.vu->regs.delayedStopPending, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VuStopBits,
    ::testing::Values(
        // On a plain pair the run stops right after it.
        StopCase{"DOffBranch", vuasm::kD, true, false, false, 1, 0, false, 8},
        StopCase{"TOffBranch", vuasm::kT, false, true, false, 0, 1, false, 8},
        StopCase{"DAndTOffBranch", vuasm::kD | vuasm::kT, true, true, false, 1, 1, false, 8},
        // On a branch the delay slot runs and pc is the target.
        StopCase{"DOnBranch", vuasm::kD, true, false, true, 1, 0, true, 32},
        StopCase{"TOnBranch", vuasm::kT, false, true, true, 0, 1, true, 32},
        // Disabled: the bit is ignored and the program ends on its E bit.
        StopCase{"DDisabled", vuasm::kD, false, true, false, 0, 0, true, 32},
        StopCase{"DDisabledOnBranch", vuasm::kD, false, false, true, 0, 0, true, 48}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VuInterpreterLoop, BudgetRunsOutMidProgramAndContinueResumesAtTheNextPair)
{
    VuTestRig rig;
    rig.vu->regs.dEnable = 1;
    for (int n = 0; n < 6; ++n)
        rig.program.pair(kNopU, lower("IADDIU", {.fs = 1, .ft = 1, .imm = 1}));
    rig.program.pair(kNopU, kNopL, vuasm::kD);
    rig.start(0, 3);
    EXPECT_EQ(rig.vu->regs.pc, 24u);
    EXPECT_EQ(rig.vu->regs.vi[1], 3);
    EXPECT_EQ(rig.vu->regs.dStopped, 0);
    EXPECT_FALSE(rig.vu->halted());
    rig.resume(100);
    EXPECT_EQ(rig.vu->regs.vi[1], 6);
    EXPECT_EQ(rig.vu->regs.dStopped, 1);
    EXPECT_EQ(rig.vu->regs.pc, 56u);
}

TEST(VuInterpreterLoop, BudgetEndingInAStallLeavesThePairForTheContinuedRun)
{
    VuTestRig rig;
    rig.setVf(2, 1, 1, 1, 1);
    rig.program.pair(addXyzw(1, 2, 2), kNopL);
    rig.program.pair(addXyzw(3, 1, 1), kNopL);
    rig.end();
    rig.start(0, 2);
    EXPECT_EQ(rig.vu->cycle(), 2u);
    EXPECT_EQ(rig.vu->regs.pc, 8u);  // the dependent pair has not issued
    rig.resume(100);
    EXPECT_EQ(rig.vu->regs.vf[3][0], 4.0f);
    EXPECT_EQ(rig.vu->cycle(), 8u);
}

TEST(VuInterpreterLoop, SecondDivisionIssuesWhenTheFirstQHasLanded)
{
    VuTestRig rig;
    rig.setVf(1, 6, 0, 0, 0);
    rig.setVf(2, 3, 0, 0, 0);
    rig.setVf(3, 8, 0, 0, 0);
    rig.program.pair(kNopU, lower("DIV", {.fs = 1, .ft = 2, .fsf = vuasm::kX, .ftf = vuasm::kX}));
    rig.program.pair(kNopU, lower("DIV", {.fs = 3, .ft = 2, .fsf = vuasm::kX, .ftf = vuasm::kX}));
    rig.end();
    rig.start(0, 8);
    EXPECT_EQ(rig.vu->regs.q, 2.0f);  // the first landed at 7, the second issued then
    EXPECT_EQ(rig.vu->regs.pc, 16u);
    EXPECT_EQ(rig.vu->cycle(), 8u);
    rig.resume(100);
    EXPECT_FLOAT_EQ(rig.vu->regs.q, 8.0f / 3.0f);
    EXPECT_EQ(rig.vu->cycle(), 14u);
}

TEST(VuInterpreterLoop, PcAtTheLastPairWrapsToZero)
{
    VuTestRig rig;
    rig.end();
    rig.program.copyTo(rig.micro.data(), VuTestRig::kMemorySize);
    const uint32_t last = lower("IADDIU", {.ft = 1, .imm = 5});
    std::memcpy(&rig.micro[0x3FF8], &last, 4);
    std::memcpy(&rig.micro[0x3FFC], &kNopU, 4);
    rig.microWritten();
    rig.vu->startProgram(rig.micro.data(), VuTestRig::kMemorySize, rig.data.data(), VuTestRig::kMemorySize,
                         nullptr, &rig.memory, 0x3FF8, 0, 0, 100);
    EXPECT_EQ(rig.vu->regs.vi[1], 5);
    EXPECT_EQ(rig.vu->regs.pc, 16u);

    // A start address beyond micro memory is masked into it.
    rig.vu->startProgram(rig.micro.data(), VuTestRig::kMemorySize, rig.data.data(), VuTestRig::kMemorySize,
                         nullptr, &rig.memory, 0x4000 + 0x3FF8, 0, 0, 100);
    EXPECT_EQ(rig.vu->regs.vi[1], 5);
    EXPECT_EQ(rig.vu->regs.pc, 16u);
}

TEST(VuInterpreterLoop, ReservedUpperIsReportedAndNothingOfThePairRuns)
{
    VuTestRig rig;
    rig.program.pair(kNopU, lower("IADDIU", {.ft = 2, .imm = 1}));
    rig.program.pair(0x30, lower("IADDIU", {.ft = 1, .imm = 1}));
    rig.end();
    ::testing::internal::CaptureStderr();
    rig.start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[VU1 reserved upper] cycle=1 pc=0x8 instruction=0x30\n");
    EXPECT_EQ(rig.vu->regs.vi[1], 0);
    EXPECT_TRUE(rig.vu->halted());
    const auto history = logHistorySnapshot();
    ASSERT_FALSE(history.empty());
    EXPECT_NE(history.back().text.find("[VU1 reserved upper] cycle=1 pc=0x8 instruction=0x30"), std::string::npos);

    // Halted until the next start: a continue does nothing.
    const uint64_t cycle = rig.vu->cycle();
    rig.resume(100);
    EXPECT_EQ(rig.vu->cycle(), cycle);
    rig.start(16);
    EXPECT_FALSE(rig.vu->halted());
    EXPECT_EQ(rig.vu->regs.pc, 32u);
}

TEST(VuInterpreterLoop, Vu1OnlyLowerCodesAreReservedOnUnit0)
{
    const uint32_t words[] = {lower("MFP", {.dest = vuasm::X, .ft = 1}), lower("XGKICK", {.fs = 1}),
                              lower("ESADD", {.fs = 1}), lower("EEXP", {.fs = 1})};
    for (const uint32_t word : words) {
        VuTestRig rig(0, 0x1000);
        rig.program.pair(kNopU, word);
        rig.end();
        ::testing::internal::CaptureStderr();
        rig.start();
        const std::string err = ::testing::internal::GetCapturedStderr();
        char expected[96];
        std::snprintf(expected, sizeof(expected), "[VU0 reserved lower] cycle=%llu pc=0x0 instruction=0x%x\n",
                      static_cast<unsigned long long>(rig.vu->cycle()), word);
        EXPECT_EQ(err, expected);
        EXPECT_TRUE(rig.vu->halted());

        // The same word runs on unit 1 (an empty EOP packet for the kick).
        VuTestRig vu1;
        const uint32_t emptyPacket[4] = {0x8000, 0, 0, 0};
        vu1.putQuadword(0, emptyPacket);
        vu1.program.pair(kNopU, word);
        vu1.end();
        vu1.start();
        EXPECT_FALSE(vu1.vu->halted());
    }
}

TEST(VuInterpreterLoop, DecodedPairsAreKeptUntilTheMicroGenerationChanges)
{
    VuTestRig rig;
    rig.program.pair(kNopU, lower("IADDIU", {.ft = 1, .imm = 1}), vuasm::kE);
    rig.program.pair(kNopU, kNopL);
    rig.start();
    EXPECT_EQ(rig.vu->regs.vi[1], 1);

    // Written without a new generation: the decoded program still runs.
    const uint32_t changed = lower("IADDIU", {.ft = 1, .imm = 9});
    std::memcpy(&rig.micro[0], &changed, 4);
    auto rerun = [&rig] {
        rig.vu->startProgram(rig.micro.data(), VuTestRig::kMemorySize, rig.data.data(), VuTestRig::kMemorySize,
                             nullptr, &rig.memory, 0, 0, 0, 100);
    };
    rerun();
    EXPECT_EQ(rig.vu->regs.vi[1], 1);
    rig.microWritten();
    rerun();
    EXPECT_EQ(rig.vu->regs.vi[1], 9);
    // Without the memory object every pair is decoded where it stands.
    std::memcpy(&rig.micro[0], &kNopL, 4);
    rig.vu->startProgram(rig.micro.data(), VuTestRig::kMemorySize, rig.data.data(), VuTestRig::kMemorySize,
                         nullptr, nullptr, 0, 0, 0, 100);
    EXPECT_EQ(rig.vu->regs.vi[1], 9);
    EXPECT_EQ(rig.vu->regs.pc, 16u);
}

TEST(VuInterpreterLoop, RoundingModeTable)
{
    EXPECT_EQ(vu1RoundingModeFromText(nullptr), FE_TOWARDZERO);
    EXPECT_EQ(vu1RoundingModeFromText("nearest"), FE_TONEAREST);
    EXPECT_EQ(vu1RoundingModeFromText("down"), FE_DOWNWARD);
    EXPECT_EQ(vu1RoundingModeFromText("up"), FE_UPWARD);
    EXPECT_EQ(vu1RoundingModeFromText("upward"), FE_TOWARDZERO);
    EXPECT_EQ(vu1RoundingModeFromText("Up"), FE_TOWARDZERO);
    EXPECT_EQ(vu1RoundingModeFromText(""), FE_TOWARDZERO);
}

TEST(VuInterpreterLoop, RunsTowardZeroByDefaultAndRestoresTheHostMode)
{
    ASSERT_EQ(readVu1RoundingMode(), FE_TOWARDZERO) << "run without VAXO_VU1_ROUND";
    VuTestRig rig;
    rig.setVf(1, 1.0f, -1.0f, 0, 0);
    rig.setVf(2, f32(0x33C00000), f32(0xB3C00000), 0, 0);  // 1.5 x 2^-24
    rig.program.pair(upper("ADD", {.dest = vuasm::X | vuasm::Y, .fd = 3, .fs = 1, .ft = 2}), kNopL);
    rig.end();
    std::fesetround(FE_TONEAREST);
    rig.start();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(rig.vu->regs.vf[3][0], 1.0f);   // nearest would give 1 + 2^-23
    EXPECT_EQ(rig.vu->regs.vf[3][1], -1.0f);
}

}  // namespace
