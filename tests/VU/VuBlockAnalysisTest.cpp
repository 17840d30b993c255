// The block compiler's analysis pass and program ranges: where blocks end,
// the marks the ends leave, and the micro memory a program is compared on.
#include "VuAnalysisFixture.h"
#include "VuAssembler.h"
#include "VuBlockCompiler.h"

#include <memory>

namespace {

using namespace vuJit;
namespace vu = lyr::test::vu;

// Owns the program that the analysis records its ranges and words in; the analysis state holds a
// plain pointer to it.
class VuBlockAnalysisTest : public vu_test::VuAnalysisFixture {
protected:
    void SetUp() override
    {
        // The base goes first. A test may call SetUp again midway: the old program is then freed
        // and the pointer moves to the new one.
        VuAnalysisFixture::SetUp();
        program = std::make_unique<MicroProgram>();
        state.currentProgram = program.get();
    }
    void TearDown() override
    {
        // Cleared while the program still exists, so that the state never points at a freed one.
        state.currentProgram = nullptr;
        VuAnalysisFixture::TearDown();
    }

    void load(const vu::Program& source, uint32_t at = 0)
    {
        // An address becomes a word index that wraps at 4,096 words: loaded at 0x3FF0, word 0 goes
        // to index 0xFFC and word 4, the lower half of the third pair, to index 0.
        for (size_t i = 0; i < source.words().size(); ++i)
            micro[(at / 4 + i) & 0xFFF] = source.words()[i];
    }
    // The results are left in the state's analysis. pairAt takes a word index, two per pair, so
    // the pair at PC 8 is pairAt(2).
    void analyse(uint32_t startPc)
    {
        analyseBlock(state, startPc, entry);
    }

    std::unique_ptr<MicroProgram> program;
    // What the block is entered with; a test sets its pState before analyse to stand for the block
    // in front.
    MicroBlock entry{};
};

TEST_F(VuBlockAnalysisTest, EBitEndsTheBlockAfterItsDelaySlot)
{
    vu::Program p;
    p.pair(vu::kUpperNop, vu::kLowerNop);
    p.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    p.pair(vu::kUpperNop, vu::kLowerNop);
    p.pair(vu::kUpperNop, vu::kLowerNop);
    load(p);
    analyse(0);
    EXPECT_EQ(state.analysis.count, 3u);
    EXPECT_TRUE(pairAt(2).upper.eBit);
    EXPECT_TRUE(pairAt(4).endOfBlock);
    EXPECT_FALSE(pairAt(4).inBranchDelay);
    EXPECT_EQ(state.analysis.cycles, 3u) << "one per pair";
}

TEST_F(VuBlockAnalysisTest, ProgramWrapsAtTheEndOfMicroMemory)
{
    vu::Program last;
    last.pair(vu::kUpperNop, vu::kLowerNop);
    last.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    last.pair(vu::kUpperNop, vu::kLowerNop);  // at 0: the delay slot
    load(last, 0x3FF0);
    analyse(0x3FF0);
    EXPECT_EQ(state.analysis.count, 3u);
    EXPECT_TRUE(pairAt(0).endOfBlock);
    // The analysis has already opened a range at 0x3FF0. These calls close it at the end of
    // memory, then open and close a second one for the wrapped slot, which is expected at the
    // front.
    trackProgramRange(state, 0x4000, false);
    trackProgramRange(state, 0, true);
    trackProgramRange(state, 8, false);
    ASSERT_EQ(program->ranges.size(), 2u);
    EXPECT_EQ(program->ranges.back().start, 0x3FF0);
    EXPECT_EQ(program->ranges.back().end, 0x4000);
    EXPECT_EQ(program->ranges.front().start, 0);
    EXPECT_EQ(program->ranges.front().end, 8);
    EXPECT_EQ(program->words[1], vu::kUpperNop);
    EXPECT_EQ(program->words[0xFFF], vu::kUpperNop | vu::kE);
    EXPECT_TRUE(programMatches(*program, reinterpret_cast<uint8_t*>(micro)));
}

TEST_F(VuBlockAnalysisTest, RangeWrapPastTheEndCopiesBothParts)
{
    // One marker for each part: index 0xFFE is address 0x3FF8, before the end, and index 1 is
    // address 4, after the wrap.
    micro[0xFFE] = 0xAB;
    micro[1] = 0xCD;
    trackProgramRange(state, 0x3FF0, true);
    trackProgramRange(state, 0x8, false);  // the code ran on past the end
    ASSERT_EQ(program->ranges.size(), 2u);
    EXPECT_EQ(program->ranges.back().end, 0x4000);
    EXPECT_EQ(program->words[0xFFE], 0xABu);
    EXPECT_EQ(program->words[1], 0xCDu);
    EXPECT_TRUE(logged("vuJit1: Prog Range Wrap [3ff0] [4000] PC 8"));
    EXPECT_TRUE(programMatches(*program, reinterpret_cast<uint8_t*>(micro)));
}

TEST_F(VuBlockAnalysisTest, OverlappingRangesMergeAndPcsBeyondMemoryAreRefused)
{
    trackProgramRange(state, 0x100, true);
    trackProgramRange(state, 0x140, false);
    // This range overlaps 0x100 to 0x140 from below and closes earlier, so the merged one takes
    // the lower start but must keep the higher end.
    trackProgramRange(state, 0x80, true);
    trackProgramRange(state, 0x120, false);
    ASSERT_EQ(program->ranges.size(), 1u);
    EXPECT_EQ(program->ranges.front().start, 0x80);
    EXPECT_EQ(program->ranges.front().end, 0x140);
    trackProgramRange(state, 0x4008, false);
    EXPECT_EQ(program->ranges.front().end, 0x140);
}

TEST_F(VuBlockAnalysisTest, BranchEndsTheBlockAfterItsDelaySlotKeepingItsViWrite)
{
    vu::Program p;
    p.pair(vu::kUpperNop, vu::lower("B", {.imm = 5}));
    p.pair(vu::kUpperNop, vu::lower("BAL", {.ft = 3, .imm = 7}));  // writes VI3 in the slot
    load(p);
    analyse(0);
    EXPECT_EQ(state.analysis.count, 2u);
    EXPECT_EQ(pairAt(0).lower.branchKind, kBranchB);
    EXPECT_TRUE(pairAt(2).inBranchDelay);
    EXPECT_TRUE(pairAt(2).lower.evilBranch);
    // 2 tells the next block that the slot held a branch; an E bit there leaves 1 instead.
    EXPECT_EQ(pState().endKind, 2);
}

TEST_F(VuBlockAnalysisTest, EBitInABranchSlotGivesTheNextBlockOnePair)
{
    vu::Program p;
    p.pair(vu::kUpperNop, vu::lower("B", {.imm = 5}));
    p.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    load(p);
    analyse(0);
    EXPECT_TRUE(logged("vuJit1: E-bit in Branch delay slot! [0008]"));
    EXPECT_EQ(pState().endKind, 1);
    EXPECT_FALSE(pairAt(2).upper.eBit) << "the one-pair block ends the program";

    // A fresh program for the second half, which analyses the slot's successor by itself: entered
    // with endKind 1, it must end after one pair.
    SetUp();
    load(p);
    entry.pState.endKind = 1;
    analyse(8);
    EXPECT_EQ(state.analysis.count, 1u);
    EXPECT_TRUE(pairAt(2).upper.eBit);
    EXPECT_EQ(pState().exactMatch, 7);
}

TEST_F(VuBlockAnalysisTest, BranchInAnEBitSlotIsDropped)
{
    vu::Program p;
    p.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    p.pair(vu::kUpperNop, vu::lower("B", {.imm = 5}));
    load(p);
    analyse(0);
    EXPECT_EQ(state.analysis.count, 2u);
    EXPECT_TRUE(pairAt(2).lower.isNop);
    EXPECT_TRUE(logged("vuJit1 Warning: Branch in E-bit delay slot! [0008]"));
}

TEST_F(VuBlockAnalysisTest, IllegalUpperOpcodeEndsTheBlockLowerOneDoesNot)
{
    vu::Program p;
    // The illegal lower word marks its pair and the analysis goes on; the illegal upper word 0x30
    // ends the block at its own pair, so the E bit behind it is not reached.
    p.pair(vu::kUpperNop, 0x7Fu << 25);
    p.pair(0x30, vu::kLowerNop);
    p.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    load(p);
    analyse(0);
    EXPECT_EQ(state.analysis.count, 2u);
    EXPECT_TRUE(pairAt(0).badOpcode);
    EXPECT_FALSE(pairAt(0).endOfBlock);
    EXPECT_TRUE(pairAt(2).endOfBlock);
}

TEST_F(VuBlockAnalysisTest, BlockWithoutAnEndStopsAtTheLargestBlock)
{
    vu::Program p;
    // 2,048 pairs of 8 bytes fill micro memory. Starting at 0x100, the analysis wraps before it
    // meets pair 5 at 0x28, word index 0x0A, whose D and T bits do not end the block.
    for (int i = 0; i < 2048; ++i)
        p.pair(vu::kUpperNop, vu::kLowerNop, i == 5 ? vu::kD | vu::kT : 0);
    load(p);
    analyse(0x100);
    EXPECT_EQ(state.analysis.count, 2048u);
    EXPECT_TRUE(pairAt(0x0A).upper.tBit);
    EXPECT_TRUE(pairAt(0x0A).upper.dBit);
    EXPECT_TRUE(logged("vuJit1: T-bit set! PC = 28"));
}

TEST_F(VuBlockAnalysisTest, IBitPairLowerIsTheValue)
{
    vu::Program p;
    // 2.0f is 0x40000000, whose top seven bits are the opcode of B: decoded as an instruction, it
    // would be a branch.
    p.pairWithI(vu::kUpperNop, 2.0f);
    p.pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
    p.pair(vu::kUpperNop, vu::kLowerNop);
    load(p);
    analyse(0);
    EXPECT_TRUE(pairAt(0).upper.iBit);
    EXPECT_TRUE(pairAt(0).lower.isNop);
    EXPECT_FALSE(pairAt(0).badOpcode);
}

} // namespace
