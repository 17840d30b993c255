// The VU instruction executors in one table of cases: each case loads
// registers, runs a few pairs to their end (every queued write landed) and
// checks registers, flags and data memory.
#include "VuTestRig.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

using namespace lyr::test;
namespace vuasm = lyr::test::vu;
using vuasm::lower;
using vuasm::Op;
using vuasm::upper;

namespace {

// Filler halves. A case that exercises just one half of a pair puts the matching nop in the other,
// so the flags and registers it checks come from the instruction under test.
constexpr uint32_t kNopU = vuasm::kUpperNop;
constexpr uint32_t kNopL = vuasm::kLowerNop;
// The largest finite single, about 3.4028e38. The cases expect it, with the right sign, where IEEE
// arithmetic would give an infinity or a NaN.
constexpr float kMax = FLT_MAX;

// STATUS bits.
constexpr uint32_t kZ = 1, kS = 2, kU = 4, kO = 8, kI = 0x10, kD = 0x20;
// Each sticky bit sits six places above its low bit: kO is 8, so kOs is 0x200. The low bits
// describe the latest result, the sticky ones gather what earlier results raised.
constexpr uint32_t kZs = kZ << 6, kSs = kS << 6, kUs = kU << 6, kOs = kO << 6, kIs = kI << 6, kDs = kD << 6;

// One instruction pair as the table spells it. A row that gives two words leaves bits at zero, so
// just the pairs that need a control bit name one.
struct PairWords {
    uint32_t upperWord;
    uint32_t lowerWord;
    uint32_t bits = 0;
};

// One row of the table. An empty setup is skipped and the registers keep the rig's starting
// values, while check is called without a test and so must be set.
struct ExecutorCase {
    const char* name;
    std::function<void(VuTestRig&)> setup;
    std::vector<PairWords> pairs;
    std::function<void(VuTestRig&)> check;
};

// Takes the list by value, so the caller's copy is untouched. With a count of 0 it returns the
// pairs unchanged; a larger count appends that many idle pairs behind them.
std::vector<PairWords> withNops(std::vector<PairWords> pairs, int nops)
{
    for (int n = 0; n < nops; ++n)
        pairs.push_back({kNopU, kNopL});
    return pairs;
}

class VuExecutors : public ::testing::TestWithParam<ExecutorCase> {};

// The order matters: setup fills registers and data memory first, then the pairs are assembled
// from address 0, then the program is closed and run. The check sees the state after the run, not
// between pairs.
TEST_P(VuExecutors, Case)
{
    const ExecutorCase& c = GetParam();
    // A rig for each case, so sticky flags, ACC, Q, P and data memory left by one row cannot reach
    // another.
    VuTestRig rig;
    if (c.setup)
        c.setup(rig);
    for (const PairWords& p : c.pairs)
        rig.program.pair(p.upperWord, p.lowerWord, p.bits);
    // Closes the program behind the case's own pairs, so a row needs no ending of its own.
    // BalAndJrReturn still carries an E bit, because its subroutine lies behind the point where it
    // has to stop.
    rig.end();
    // The last two arguments are what XTOP and XITOP read back in MoveMr32AndTops: 0x1234 comes
    // out as 0x234, its low 10 bits, and 0x3FF comes out whole.
    rig.start(0, 0x10000, 0x1234, 0x3FF);
    // A fatal assertion, so a halted run is reported as such and the check does not add failures
    // about registers that were never reached.
    ASSERT_FALSE(rig.vu->halted());
    c.check(rig);
}

// Both macros name a variable called rig, so they work only where a VuTestRig of that name is in
// scope, as in the check lambdas. The second index is the lane, 0 to 3 for x to w.
#define VF(r, c) rig.vu->regs.vf[r][c]
// Compares the raw bits. A float comparison takes -0.0 and 0.0 as equal, and integer results from
// FTOI or MFIR may be NaN patterns that equal nothing.
#define VFBITS(r, c) bits32(rig.vu->regs.vf[r][c])

// Each row gives a name, a setup, the pairs and a check. Register fields left out of a braced
// operand list take their defaults.
const ExecutorCase kCases[] = {
    {"AddOverflowSaturatesWithOAndSticky",
     [](VuTestRig& rig) { rig.setVf(1, 3e38f, -3e38f, 1.0f, 0.0f); },
     {{upper("ADD", {.dest = vuasm::XYZW, .fd = 3, .fs = 1, .ft = 1}), kNopL}},
     [](VuTestRig& rig) {
         // 3e38 + 3e38 is 6e38, past the largest single, so the lane is clamped to it rather than
         // becoming infinite.
         EXPECT_EQ(VF(3, 0), kMax);
         EXPECT_EQ(VF(3, 1), -kMax);
         EXPECT_EQ(VF(3, 2), 2.0f);
         EXPECT_EQ(VFBITS(3, 3), 0u);
         // x: O; y: O and S; w: Z.
         EXPECT_EQ(rig.vu->regs.macFlag, 0x8000u | 0x4000u | 0x40u | 0x1u);
         // The low bits join the lanes: O from x and y, S from y, Z from w, together 0xB. The same
         // bits shifted by six give the sticky part, 0x2C0.
         EXPECT_EQ(rig.vu->regs.statusFlag, kO | kS | kZ | kOs | kSs | kZs);
     }},
    {"MulUnderflowGivesSignedZeroWithUAndZ",
     [](VuTestRig& rig) {
         // The products with VF2 are 1e-40 and -1e-40, below the smallest normal single of about
         // 1.18e-38, so they are flushed to zero with their sign kept.
         rig.setVf(1, 1e-30f, -1e-30f, 0, 0);
         rig.setVf(2, 1e-10f, 1e-10f, 0, 0);
     },
     {{upper("MUL", {.dest = vuasm::X | vuasm::Y, .fd = 3, .fs = 1, .ft = 2}), kNopL}},
     [](VuTestRig& rig) {
         EXPECT_EQ(VFBITS(3, 0), 0u);
         EXPECT_EQ(VFBITS(3, 1), 0x80000000u);
         // U and Z on x and y, S on y.
         EXPECT_EQ(rig.vu->regs.macFlag, 0x800u | 0x400u | 0x8u | 0x4u | 0x40u);
         EXPECT_EQ(rig.vu->regs.statusFlag, kU | kZ | kS | kUs | kZs | kSs);
     }},
    {"StickyBitsAccumulateWhileTheLowBitsAreReplaced",
     [](VuTestRig& rig) { rig.setVf(1, 3e38f, 1.0f, 0, 0); },
     withNops({{upper("ADD", {.dest = vuasm::X, .fd = 3, .fs = 1, .ft = 1}), kNopL},
               {upper("ADD", {.dest = vuasm::Y, .fd = 4, .fs = 1, .ft = 1}), kNopL}},
              0),
     [](VuTestRig& rig) {
         // The first ADD overflows in x, the second computes 1 + 1 in y. The second's flags
         // replace MAC and the low status bits as a whole, so the O of the first survives only as
         // its sticky bit.
         EXPECT_EQ(rig.vu->regs.macFlag, 0u);
         EXPECT_EQ(rig.vu->regs.statusFlag, kOs);
     }},
    {"MaddProductOverflowSetsOsButNotO",
     [](VuTestRig& rig) {
         // 2e19 x 2e19 is 4e38, which overflows, but the sum with this ACC falls back into range.
         // The two steps are judged apart: the product leaves just the sticky bit, the final sum
         // decides O and MAC.
         rig.vu->regs.acc[0] = -3e38f;
         rig.setVf(1, 2e19f, 0, 0, 0);
         rig.setVf(2, 2e19f, 0, 0, 0);
     },
     {{upper("MADD", {.dest = vuasm::X, .fd = 3, .fs = 1, .ft = 2}), kNopL}},
     [](VuTestRig& rig) {
         EXPECT_EQ(rig.vu->regs.statusFlag, kOs);
         EXPECT_EQ(rig.vu->regs.macFlag, 0u);
         // Toward zero the product rounds to the largest single first.
         EXPECT_FLOAT_EQ(VF(3, 0), kMax - 3e38f);
     }},
    {"InfinityNanAndDenormalOperandsAreClamped",
     [](VuTestRig& rig) {
         // In lane order: +infinity, a NaN with its sign clear, the smallest denormal and
         // -infinity. The clamp follows the sign bit, so the NaN counts as the positive largest
         // value.
         rig.setVf(1, f32(0x7F800000), f32(0x7FC00000), f32(0x00000001), f32(0xFF800000));
         rig.setVf(2, 1, 1, 1, 1);
     },
     {{upper("MUL", {.dest = vuasm::XYZW, .fd = 3, .fs = 1, .ft = 2}), kNopL}},
     [](VuTestRig& rig) {
         EXPECT_EQ(VF(3, 0), kMax);
         EXPECT_EQ(VF(3, 1), kMax);
         EXPECT_EQ(VFBITS(3, 2), 0u);
         EXPECT_EQ(VF(3, 3), -kMax);
         // No O bit appears, although three lanes hold the largest value: the operands were
         // clamped before the multiply, and the product by 1 does not overflow.
         EXPECT_EQ(rig.vu->regs.macFlag, 0x2u | 0x10u);  // z: Z; w: S
     }},
    {"BroadcastQAndIForms",
     [](VuTestRig& rig) {
         rig.setVf(1, 1, 2, 3, 4);
         rig.setVf(2, 10, 20, 30, 40);
         rig.vu->regs.q = 0.5f;
     },
     {{upper("ADDbc", {.dest = vuasm::XYZW, .fd = 3, .fs = 1, .ft = 2, .bc = vuasm::kZ}), kNopL},
      {upper("MULq", {.dest = vuasm::XYZW, .fd = 4, .fs = 1}), kNopL},
      {upper("SUBi", {.dest = vuasm::XYZW, .fd = 5, .fs = 1}), bits32(1.5f), vuasm::kI},
      {upper("SUBi", {.dest = vuasm::XYZW, .fd = 5, .fs = 1}), kNopL},
      {upper("MAXbc", {.dest = vuasm::XYZW, .fd = 6, .fs = 1, .ft = 2, .bc = vuasm::kX}), kNopL},
      {upper("MINIi", {.dest = vuasm::XYZW, .fd = 7, .fs = 1}), kNopL}},
     [](VuTestRig& rig) {
         // The z of VF2, 30, is added to all four lanes: 1 + 30 here and 4 + 30 in w.
         EXPECT_EQ(VF(3, 0), 31.0f);
         EXPECT_EQ(VF(3, 3), 34.0f);
         EXPECT_EQ(VF(4, 1), 1.0f);
         // The I-bit pair's upper still reads the old I; the next one the new.
         EXPECT_EQ(VF(5, 0), -0.5f);
         // 4 - 1.5, from the second SUBi, whose write to VF5 lands after the first one's.
         EXPECT_EQ(VF(5, 3), 2.5f);
         EXPECT_EQ(VF(6, 0), 10.0f);
         EXPECT_EQ(VF(6, 3), 10.0f);
         EXPECT_EQ(VF(7, 0), 1.0f);
         // MINIi takes the smaller of each lane and I: x keeps its 1, while w has its 4 cut to
         // 1.5.
         EXPECT_EQ(VF(7, 3), 1.5f);
         EXPECT_EQ(rig.vu->regs.i, 1.5f);
     }},
    {"AccumulatorFormsAndOuterProduct",
     [](VuTestRig& rig) {
         rig.setVf(1, 1, 2, 3, 0);
         rig.setVf(2, 4, 5, 6, 0);
     },
     {{upper("OPMULA", {.dest = vuasm::XYZ, .fs = 1, .ft = 2}), kNopL},
      {upper("OPMSUB", {.dest = vuasm::XYZ, .fd = 3, .fs = 2, .ft = 1}), kNopL},
      {upper("MULA", {.dest = vuasm::XYZW, .fs = 1, .ft = 2}), kNopL},
      {upper("MADDAbc", {.dest = vuasm::XYZW, .fs = 1, .ft = 2, .bc = vuasm::kX}), kNopL},
      {upper("MSUBbc", {.dest = vuasm::XYZW, .fd = 4, .fs = 1, .ft = 0, .bc = vuasm::kW}), kNopL}},
     [](VuTestRig& rig) {
         // The cross product of (1,2,3) and (4,5,6) is (-3, 6, -3).
         EXPECT_EQ(VF(3, 0), -3.0f);
         // OPMULA leaves (12, 12, 5) in ACC. OPMSUB has its operands swapped and subtracts (15, 6,
         // 8), so y is 12 - 6.
         EXPECT_EQ(VF(3, 1), 6.0f);
         EXPECT_EQ(VF(3, 2), -3.0f);
         // ACC = (4, 10, 18, 0) + (4, 8, 12, 0); VF4 = ACC - VF1 x 1.
         EXPECT_EQ(rig.vu->regs.acc[0], 8.0f);
         EXPECT_EQ(rig.vu->regs.acc[2], 30.0f);
         // The broadcast lane is the w of VF0, which is the constant 1, so MSUBbc subtracts VF1
         // itself: 8 - 1 here, then 18 - 2 and 30 - 3.
         EXPECT_EQ(VF(4, 0), 7.0f);
         EXPECT_EQ(VF(4, 1), 16.0f);
         EXPECT_EQ(VF(4, 2), 27.0f);
     }},
    {"FtoiSaturatesAndTruncates",
     [](VuTestRig& rig) {
         rig.setVf(1, 3e9f, -3e9f, -1.5f, 2.9f);
         rig.setVf(2, 1.5f, -0.03125f, 0, 0);
     },
     {{upper("FTOI0", {.dest = vuasm::XYZW, .fs = 1, .ft = 3}), kNopL},
      {upper("FTOI4", {.dest = vuasm::X | vuasm::Y, .fs = 2, .ft = 4}), kNopL}},
     [](VuTestRig& rig) {
         // 3e9 lies above 2^31 - 1 and -3e9 below -2^31, so both stop at the nearest end of the
         // signed range.
         EXPECT_EQ(VFBITS(3, 0), 0x7FFFFFFFu);
         EXPECT_EQ(VFBITS(3, 1), 0x80000000u);
         // -1.5 becomes -1, since the fraction is dropped toward zero; rounding down would give
         // -2.
         EXPECT_EQ(VFBITS(3, 2), 0xFFFFFFFFu);
         EXPECT_EQ(VFBITS(3, 3), 2u);
         // FTOI4 keeps four fraction bits, so the value is scaled by 16 first: 1.5 gives 24, and
         // -0.03125 gives -0.5, which truncates to 0.
         EXPECT_EQ(VFBITS(4, 0), 24u);
         EXPECT_EQ(VFBITS(4, 1), 0u);
     }},
    {"ItofScalesAndAbsClears",
     [](VuTestRig& rig) { rig.setVf(1, f32(7), f32(24), f32(uint32_t(-4096)), f32(32768)); },
     {{upper("ITOF0", {.dest = vuasm::X, .fs = 1, .ft = 3}), kNopL},
      {upper("ITOF4", {.dest = vuasm::Y, .fs = 1, .ft = 3}), kNopL},
      {upper("ITOF12", {.dest = vuasm::Z, .fs = 1, .ft = 3}), kNopL},
      {upper("ITOF15", {.dest = vuasm::W, .fs = 1, .ft = 3}), kNopL},
      {upper("ABS", {.dest = vuasm::XYZW, .fs = 3, .ft = 4}), kNopL}},
     [](VuTestRig& rig) {
         EXPECT_EQ(VF(3, 0), 7.0f);
         // The number in the name is the count of fraction bits: 24 / 16 here, -4096 / 4096 in z
         // and 32768 / 32768 in w.
         EXPECT_EQ(VF(3, 1), 1.5f);
         EXPECT_EQ(VF(3, 2), -1.0f);
         EXPECT_EQ(VF(3, 3), 1.0f);
         // ABS reads VF3 while the conversions just before it are still recent, so a 1.0 here also
         // shows that it waited for the -1.0 from ITOF12.
         EXPECT_EQ(VF(4, 2), 1.0f);
     }},
    {"DivByZeroGivesLargestWithDAndSticky",
     [](VuTestRig& rig) { rig.setVf(1, 1, -1, 0, 0); },
     {{kNopU, lower("DIV", {.fs = 1, .ft = 1, .fsf = vuasm::kY, .ftf = vuasm::kZ})}},
     [](VuTestRig& rig) {
         // -1 / 0: the quotient takes the largest magnitude with the sign the division would have
         // had, and D is raised rather than I, which is for 0 / 0.
         EXPECT_EQ(rig.vu->regs.q, -kMax);
         EXPECT_EQ(rig.vu->regs.statusFlag, kD | kDs);
     }},
    {"ZeroOverZeroGivesIThenAValidDivisionClearsIButKeepsSticky",
     [](VuTestRig& rig) { rig.setVf(1, 0, 6, 3, 0); },
     withNops({{kNopU, lower("DIV", {.fs = 1, .ft = 1, .fsf = vuasm::kX, .ftf = vuasm::kX})},
               {kNopU, lower("DIV", {.fs = 1, .ft = 1, .fsf = vuasm::kY, .ftf = vuasm::kZ})}},
              0),
     [](VuTestRig& rig) {
         EXPECT_EQ(rig.vu->regs.q, 2.0f);
         EXPECT_EQ(rig.vu->regs.statusFlag, kIs);
     }},
    {"SqrtAndRsqrt",
     [](VuTestRig& rig) { rig.setVf(1, -16, 8, 4, 0); },
     withNops({{kNopU, lower("SQRT", {.ft = 1, .ftf = vuasm::kX})},
               {kNopU, lower("WAITQ")},
                        {upper("ADDq", {.dest = vuasm::X, .fd = 5, .fs = 0}), lower("RSQRT", {.fs = 1, .ft = 1, .fsf = vuasm::kY, .ftf = vuasm::kZ})}},
              0),
     [](VuTestRig& rig) {
         // VF0's x is 0, so ADDq just copies Q. WAITQ makes sure the root has landed, and the
         // RSQRT in the same pair as the ADDq does not reach Q in time to be read.
         EXPECT_EQ(VF(5, 0), 4.0f);           // sqrt |-16|
         EXPECT_EQ(rig.vu->regs.q, 4.0f);     // 8 / sqrt 4
         // The mask 0xC30 keeps I, D and their sticky copies, leaving out the bits that ADDq's own
         // result governs.
         EXPECT_EQ(rig.vu->regs.statusFlag & 0xC30, kIs);  // I from SQRT -16, then cleared
     }},
    {"RsqrtOfZero",
     [](VuTestRig& rig) { rig.setVf(1, 0, -2, 0, 0); },
     {{kNopU, lower("RSQRT", {.fs = 1, .ft = 1, .fsf = vuasm::kY, .ftf = vuasm::kX})}},
     [](VuTestRig& rig) {
         // -2 / sqrt 0 is treated as a division by zero: the sign comes from the numerator, and D
         // is set, not I.
         EXPECT_EQ(rig.vu->regs.q, -kMax);
         EXPECT_EQ(rig.vu->regs.statusFlag, kD | kDs);
     }},
    {"EfuValues",
     [](VuTestRig& rig) {
         // One lane for each scalar operation. The pairs wait with WAITP before each MFP, because
         // P changes only when the unit finishes and MFP would otherwise copy the previous result.
         rig.setVf(1, 0, -4, 16, 4);
         rig.setVf(2, 3, 4, 0, 1);
     },
     {{kNopU, lower("ERCPR", {.fs = 1, .fsf = vuasm::kX})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::X, .ft = 3})},
      {kNopU, lower("ESQRT", {.fs = 1, .fsf = vuasm::kY})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::Y, .ft = 3})},
      {kNopU, lower("ESQRT", {.fs = 1, .fsf = vuasm::kZ})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::Z, .ft = 3})},
      {kNopU, lower("ERCPR", {.fs = 1, .fsf = vuasm::kW})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::W, .ft = 3})},
      {kNopU, lower("ELENG", {.fs = 2})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::X, .ft = 4})},
      {kNopU, lower("ESUM", {.fs = 2})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::Y, .ft = 4})},
      {kNopU, lower("ERSADD", {.fs = 0})}},
     [](VuTestRig& rig) {
         EXPECT_EQ(VFBITS(3, 0), 0u);  // ERCPR 0 stays 0
         EXPECT_EQ(VF(3, 1), -4.0f);   // ESQRT passes a negative through
         EXPECT_EQ(VF(3, 2), 4.0f);
         EXPECT_EQ(VF(3, 3), 0.25f);
         // sqrt(3 x 3 + 4 x 4 + 0 x 0). The w of VF2 is 1 and takes no part, or the result would
         // be the root of 26.
         EXPECT_EQ(VF(4, 0), 5.0f);
         // ESUM does count w: 3 + 4 + 0 + 1.
         EXPECT_EQ(VF(4, 1), 8.0f);
         // P held 8 from ESUM before this, so the zero also shows that the last result landed
         // before the run ended, with no WAITP behind it.
         EXPECT_EQ(rig.vu->regs.p, 0.0f);  // ERSADD of 0
     }},
    {"EfuSeriesStayNearTheirFunctions",
     [](VuTestRig& rig) { rig.setVf(1, 0.5f, 1.0f, 0.25f, 0); },
     {{kNopU, lower("ESIN", {.fs = 1, .fsf = vuasm::kX})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::X, .ft = 3})},
      {kNopU, lower("EATAN", {.fs = 1, .fsf = vuasm::kY})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::Y, .ft = 3})},
      {kNopU, lower("EEXP", {.fs = 1, .fsf = vuasm::kZ})},
      {kNopU, lower("WAITP")},
      {kNopU, lower("MFP", {.dest = vuasm::Z, .ft = 3})}},
     [](VuTestRig& rig) {
         // The unit evaluates truncated series, so these are compared within a tolerance, a wider
         // one for EEXP. This is the sine of 0.5.
         EXPECT_NEAR(VF(3, 0), 0.47942554f, 1e-5f);
         EXPECT_NEAR(VF(3, 1), 0.78539816f, 1e-5f);  // atan 1
         EXPECT_NEAR(VF(3, 2), 0.77880078f, 1e-4f);  // e^-0.25
     }},
    {"FssetBesideAnFmacKeepsTheLowBitsAndSetsTheSticky",
     [](VuTestRig& rig) { rig.setVf(1, 3e38f, 0, 0, 0); },
     withNops({{upper("ADD", {.dest = vuasm::X, .fd = 3, .fs = 0, .ft = 0}), kNopL},
               {kNopU, kNopL},
               {kNopU, kNopL},
               {kNopU, kNopL},
               {upper("ADD", {.dest = vuasm::X, .fd = 3, .fs = 1, .ft = 1}), lower("FSSET", {.imm = 0x0C0})}},
              0),
     [](VuTestRig& rig) {
         EXPECT_EQ(rig.vu->regs.macFlag, 0x8000u);  // the ADD's MAC still lands
         // The first ADD, 0 + 0, leaves Z in the low bits, and the nops let it land. FSSET then
         // replaces the sticky bits with 0x0C0, and the overflowing ADD beside it adds neither O
         // nor its sticky bit to the status.
         EXPECT_EQ(rig.vu->regs.statusFlag, 0x0C0u | kZ);
     }},
    {"FcsetBesideClipWins",
     [](VuTestRig& rig) { rig.setVf(1, 2, 2, 2, 1); },
     {{upper("CLIP", {.dest = vuasm::XYZ, .fs = 1, .ft = 1}), lower("FCSET", {.imm = 0x123456})}},
     [](VuTestRig& rig) { EXPECT_EQ(rig.vu->regs.clipFlag, 0x123456u); }},
    {"ClipJudgementsShiftIn",
     [](VuTestRig& rig) {
         // CLIP tests x, y and z of its first operand against plus and minus the magnitude of the
         // second one's w. Each test yields six bits, from bit 0 up: +x, -x, +y, -y, +z, -z, and
         // older results move up by six.
         rig.setVf(1, 2, -2, 0.5f, 1);
         rig.setVf(2, 0.5f, 0.5f, -3, 0);
     },
     {{upper("CLIP", {.dest = vuasm::XYZ, .fs = 1, .ft = 1}), kNopL},
      {upper("CLIP", {.dest = vuasm::XYZ, .fs = 2, .ft = 1}), kNopL},
      {upper("CLIP", {.dest = vuasm::XYZ, .fs = 2, .ft = 2}), kNopL}},
     [](VuTestRig& rig) {
         // x > +w, y < -w; then z < -w; then against w = 0 (denormal rule: 0x7FFFFF).
         EXPECT_EQ(rig.vu->regs.clipFlag, (0x09u << 12) | (0x20u << 6) | 0x25u);
         // CLIP reports through the clip flag alone and leaves MAC and status as they were.
         EXPECT_EQ(rig.vu->regs.macFlag, 0u);
         EXPECT_EQ(rig.vu->regs.statusFlag, 0u);
     }},
    {"FlagReadsSeeLandedValues",
     [](VuTestRig& rig) {
         // The flags are set directly, so the reads below have known values to work on without an
         // arithmetic instruction's delay.
         rig.vu->regs.clipFlag = 0x000FFF;
         rig.vu->regs.statusFlag = 0x041;
         rig.vu->regs.macFlag = 0x00F0;
         rig.vu->regs.vi[5] = 0x0030;
     },
     {{kNopU, lower("FCGET", {.ft = 1})},
      {kNopU, lower("FCAND", {.imm = 0x800})},
      {kNopU, lower("FSAND", {.ft = 2, .imm = 0x041})},
      {kNopU, lower("FSEQ", {.ft = 3, .imm = 0x041})},
      {kNopU, lower("FMAND", {.fs = 5, .ft = 4})},
      {kNopU, lower("FMEQ", {.fs = 5, .ft = 6})},
      {kNopU, lower("FSOR", {.ft = 7, .imm = 0x800})}},
     [](VuTestRig& rig) {
         EXPECT_EQ(rig.vu->regs.vi[1], 1);  // FCAND overwrote FCGET's VI1
         EXPECT_EQ(rig.vu->regs.vi[2], 0x41);
         EXPECT_EQ(rig.vu->regs.vi[3], 1);
         // FMAND gives 0x00F0 & 0x0030. FMEQ below compares the same two values whole, finds them
         // unequal and gives 0.
         EXPECT_EQ(rig.vu->regs.vi[4], 0x30);
         EXPECT_EQ(rig.vu->regs.vi[6], 0);
         EXPECT_EQ(rig.vu->regs.vi[7], int16_t(0x841));
     }},
    {"BranchRightAfterAnIntegerWriteComparesTheOldValue",
     nullptr,
     {{kNopU, lower("IADDIU", {.fs = 0, .ft = 1, .imm = 5})},
      {kNopU, lower("IBEQ", {.fs = 1, .ft = 0, .imm = 2})},
      {kNopU, kNopL},
      {kNopU, lower("IADDIU", {.ft = 3, .imm = 1})},
      {kNopU, lower("IADDIU", {.ft = 2, .imm = 1})}},
     [](VuTestRig& rig) {
         // The write does land, but the branch in the next pair still compares the old 0 with VI0
         // and is taken. Its offset counts from the pair after it: 1 + 1 + 2 is pair 4, so pair 2
         // runs as the delay slot and pair 3 is skipped.
         EXPECT_EQ(rig.vu->regs.vi[1], 5);
         EXPECT_EQ(rig.vu->regs.vi[3], 0);  // taken: 0 == 0
         EXPECT_EQ(rig.vu->regs.vi[2], 1);
     }},
    {"BranchTwoPairsLaterComparesTheNewValue",
     nullptr,
     {{kNopU, lower("IADDIU", {.fs = 0, .ft = 1, .imm = 5})},
      {kNopU, kNopL},
      {kNopU, lower("IBEQ", {.fs = 1, .ft = 0, .imm = 2})},
      {kNopU, kNopL},
      {kNopU, lower("IADDIU", {.ft = 3, .imm = 1})},
      {kNopU, lower("IADDIU", {.ft = 2, .imm = 1})}},
     [](VuTestRig& rig) {
         // The nop between the write and the branch is enough for the branch to see 5, so
         // execution falls through and both marker registers are set.
         EXPECT_EQ(rig.vu->regs.vi[3], 1);  // not taken: 5 != 0
         EXPECT_EQ(rig.vu->regs.vi[2], 1);
     }},
    {"BalAndJrReturn",
     nullptr,
     {{kNopU, lower("BAL", {.ft = 15, .imm = 3})},             // 0: call pair 4
      {kNopU, lower("IADDIU", {.ft = 1, .imm = 1})},           // 8: delay slot
      {kNopU, lower("IADDIU", {.ft = 2, .imm = 1})},           // 16: return point
      {kNopU, kNopL, vuasm::kE},                               // 24
      {kNopU, lower("JR", {.fs = 15})},                        // 32: subroutine
      {kNopU, lower("IADDIU", {.ft = 3, .imm = 1})}},          // 40: delay slot
     [](VuTestRig& rig) {
         // The link is counted in pairs, not bytes: BAL at pair 0 and its delay slot at pair 1
         // make the return point pair 2.
         EXPECT_EQ(rig.vu->regs.vi[15], 2);
         // Each marker can only be 0 or 1, so a sum of 3 means that the two delay slots and the
         // return point all ran.
         EXPECT_EQ(rig.vu->regs.vi[1] + rig.vu->regs.vi[2] + rig.vu->regs.vi[3], 3);
     }},
    {"LqiAndSqdStepAndWrap",
     [](VuTestRig& rig) {
         const uint32_t last[4] = {1, 2, 3, 4};
         const uint32_t first[4] = {5, 6, 7, 8};
         rig.putQuadword(0x3FF, last);
         rig.putQuadword(0, first);
         // The last quadword of data memory. The first LQI reads it and steps VI1 to 0x400, which
         // the second LQI wraps to quadword 0. The register itself is not wrapped and ends at
         // 0x401.
         rig.vu->regs.vi[1] = 0x3FF;
         rig.setVf(5, 9, 10, 11, 12);
     },
     {{kNopU, lower("LQI", {.dest = vuasm::XYZW, .fs = 1, .ft = 2})},
      {kNopU, lower("LQI", {.dest = vuasm::XYZW, .fs = 1, .ft = 3})},
      {kNopU, lower("SQD", {.dest = vuasm::X | vuasm::W, .fs = 5, .ft = 4})}},
     [](VuTestRig& rig) {
         EXPECT_EQ(VFBITS(2, 0), 1u);
         EXPECT_EQ(VFBITS(2, 3), 4u);
         EXPECT_EQ(VFBITS(3, 0), 5u);
         EXPECT_EQ(rig.vu->regs.vi[1], 0x401);
         EXPECT_EQ(rig.vu->regs.vi[4], -1);  // 0 - 1 as 16 bits
         // SQD decrements VI4 before it stores, and -1 wraps to quadword 0x3FF, which is byte
         // 0x3FF0.
         EXPECT_EQ(rig.dataWord(0x3FF0), bits32(9.0f));
         EXPECT_EQ(rig.dataWord(0x3FF4), 2u);  // y not in the mask
         EXPECT_EQ(rig.dataWord(0x3FFC), bits32(12.0f));
     }},
    {"PreDecrementOfVi0StaysAtQuadwordZero",
     [](VuTestRig& rig) {
         const uint32_t first[4] = {5, 6, 7, 8};
         const uint32_t last[4] = {1, 2, 3, 4};
         rig.putQuadword(0, first);
         rig.putQuadword(0x3FF, last);
     },
     {{kNopU, lower("LQD", {.dest = vuasm::XYZW, .fs = 0, .ft = 2})}},
     [](VuTestRig& rig) {
         // VI0 cannot be decremented, so the load uses quadword 0. An address of -1 would have
         // wrapped to quadword 0x3FF and given 1.
         EXPECT_EQ(VFBITS(2, 0), 5u);
         EXPECT_EQ(rig.vu->regs.vi[0], 0);
     }},
    {"IntegerLoadsAndStores",
     [](VuTestRig& rig) {
         const uint32_t words[4] = {0x11111, 0x2FFFF, 0x3, 0x4};
         rig.putQuadword(0x20, words);
         // A quadword address: ILW at offset -1 reads quadword 0x20, and ISW at offset 1 writes
         // quadword 0x22, which is byte 0x220.
         rig.vu->regs.vi[1] = 0x21;
         rig.vu->regs.vi[2] = int16_t(0xBEEF);
     },
     {{kNopU, lower("ILW", {.dest = vuasm::Y, .fs = 1, .ft = 3, .imm = -1})},
      {kNopU, lower("ISW", {.dest = vuasm::X | vuasm::Z, .fs = 1, .ft = 2, .imm = 1})},
      {kNopU, lower("ILWR", {.dest = 0, .fs = 1, .ft = 4})},
      {kNopU, lower("MTIR", {.fs = 6, .ft = 5, .fsf = vuasm::kZ})},
      {kNopU, lower("MFIR", {.dest = vuasm::XYZW, .fs = 2, .ft = 7})}},
     [](VuTestRig& rig) {
         EXPECT_EQ(rig.vu->regs.vi[3], -1);  // 0xFFFF sign-extended
         // ISW stores the 16 bits with the upper half of the word zero, while MFIR below extends
         // the sign of the same register into 0xFFFFBEEF.
         EXPECT_EQ(rig.dataWord(0x220), 0xBEEFu);
         EXPECT_EQ(rig.dataWord(0x224), 0u);
         EXPECT_EQ(rig.dataWord(0x228), 0xBEEFu);
         EXPECT_EQ(rig.vu->regs.vi[4], 0);  // w of quadword 0x21 (empty mask reads w)
         EXPECT_EQ(VFBITS(7, 0), 0xFFFFBEEFu);
     }},
    {"IntegerArithmeticIs16Bits",
     [](VuTestRig& rig) {
         rig.vu->regs.vi[1] = 0x7FFF;
         rig.vu->regs.vi[2] = 3;
     },
     {{kNopU, lower("IADD", {.fd = 3, .fs = 1, .ft = 2})},
      {kNopU, lower("ISUB", {.fd = 4, .fs = 2, .ft = 1})},
      {kNopU, lower("IADDI", {.fs = 2, .ft = 5, .imm = -4})},
      {kNopU, lower("IAND", {.fd = 6, .fs = 1, .ft = 2})},
      {kNopU, lower("IOR", {.fd = 7, .fs = 0, .ft = 2})},
      {kNopU, lower("ISUBIU", {.fs = 0, .ft = 8, .imm = 0x7FFF})},
      {kNopU, lower("IADD", {.fd = 0, .fs = 1, .ft = 2})}},
     [](VuTestRig& rig) {
         // 0x7FFF + 3 is 0x8002, which reads as -32766 in a signed 16-bit register; there is no
         // saturation.
         EXPECT_EQ(rig.vu->regs.vi[3], -32766);
         EXPECT_EQ(rig.vu->regs.vi[4], -32764);
         EXPECT_EQ(rig.vu->regs.vi[5], -1);
         EXPECT_EQ(rig.vu->regs.vi[6], 3);
         EXPECT_EQ(rig.vu->regs.vi[7], 3);
         EXPECT_EQ(rig.vu->regs.vi[8], -32767);
         EXPECT_EQ(rig.vu->regs.vi[0], 0);
     }},
    {"RandomRegister",
     [](VuTestRig& rig) {
         rig.setVf(1, f32(0x12345678), 0, 0, 0);
         rig.setVf(2, f32(0x00FF00FF), 0, 0, 0);
     },
     {{kNopU, lower("RINIT", {.fs = 1, .fsf = vuasm::kX})},
      {kNopU, lower("RGET", {.dest = vuasm::X, .ft = 3})},
      {kNopU, lower("RXOR", {.fs = 2, .fsf = vuasm::kX})},
      {kNopU, lower("RNEXT", {.dest = vuasm::Y, .ft = 3})}},
     [](VuTestRig& rig) {
         // R keeps the low 23 bits of the seed, 0x345678, under the exponent of 1.0, so as a float
         // it lies from 1 up to 2.
         EXPECT_EQ(VFBITS(3, 0), 0x3FB45678u);
         // RXOR turns 0x345678 into 0x4B5687. RNEXT shifts that left by one and feeds in the
         // exclusive or of bits 4 and 22, here 0 and 1, giving 0x16AD0F under the same exponent.
         EXPECT_EQ(VFBITS(3, 1), 0x3F96AD0Fu);
         EXPECT_EQ(rig.vu->regs.r, 0x3F96AD0Fu);
     }},
    {"MoveMr32AndTops",
     [](VuTestRig& rig) { rig.setVf(1, 1, 2, 3, 4); },
     {{kNopU, lower("MR32", {.dest = vuasm::XYZW, .fs = 1, .ft = 1})},
      {kNopU, lower("XTOP", {.ft = 1})},
      {kNopU, lower("XITOP", {.ft = 2})}},
     [](VuTestRig& rig) {
         // MR32 moves each lane down by one and x round to w. Source and destination are the same
         // register here, so w gets the old x only if the lanes are read before the first is
         // written.
         EXPECT_EQ(VF(1, 0), 2.0f);
         EXPECT_EQ(VF(1, 3), 1.0f);
         EXPECT_EQ(rig.vu->regs.vi[1], 0x234);
         EXPECT_EQ(rig.vu->regs.vi[2], 0x3FF);
     }},
    {"WritesToVf0AndVi0AreDiscarded",
     [](VuTestRig& rig) { rig.setVf(1, 5, 5, 5, 5); },
     {{upper("ADD", {.dest = vuasm::XYZW, .fd = 0, .fs = 1, .ft = 1}), lower("IADDIU", {.ft = 0, .imm = 9})},
      {kNopU, lower("MOVE", {.dest = vuasm::XYZW, .fs = 0, .ft = 2})}},
     [](VuTestRig& rig) {
         // The ADD would have put 10 in each lane. MOVE copies VF0 out afterwards and finds its
         // constant (0, 0, 0, 1).
         EXPECT_EQ(VF(2, 0), 0.0f);
         EXPECT_EQ(VF(2, 3), 1.0f);
         EXPECT_EQ(rig.vu->regs.vi[0], 0);
     }},
};

// The row's name becomes the test's suffix. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so a new row must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, VuExecutors, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
