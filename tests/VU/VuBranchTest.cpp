// Branch analysis: targets and link values, branches in delay slots, and the
// VI delay a conditional branch sees.
#include "VuAnalysisFixture.h"
#include "VuAssembler.h"

namespace {

using namespace vuJit;
namespace vu = lyr::test::vu;

// Drives the analysis of VU branches and checks what it leaves in the pair, the pipeline state and
// the block analysis. The analysis tests preset what an earlier pair or block would have left,
// pass one encoded instruction to analyseLower, then read the results back. Pair positions count
// 32-bit words, so 0x10 is byte 0x40 and pair 8, while targets are in bytes and link values in
// pairs. Where a branch must see earlier pairs, analysis.count covers them; state from a previous
// block comes in through currentBlock.
class VuBranchTest : public vu_test::VuAnalysisFixture {
protected:
    // Makes the pair at `pc` a lower write of VI `reg` already analysed.
    void priorViWrite(uint32_t pc, uint32_t reg)
    {
        pairAt(pc).lower.viWrite = {static_cast<uint8_t>(reg), 1};
    }
};

TEST_F(VuBranchTest, TargetsAndLinksWrapInMicroMemory)
{
    EXPECT_EQ(branchTargetBytes(state, 0, vu::lower("B", {.imm = -1})), 0u) << "the branch pair itself";
    // Pair 0x7FF, plus one for the delay slot, plus the immediate 1 gives 0x801, which wraps at
    // 0x800 pairs to pair 1, byte 8.
    EXPECT_EQ(branchTargetBytes(state, 0xFFE, vu::lower("B", {.imm = 1})), 0x8u);
    EXPECT_EQ(branchTargetBytes(state, 0x10, vu::lower("B", {.imm = 3})), 0x60u);
    // The link is the pair behind the delay slot: 0x7FF + 2 wraps to 1, and 8 + 2 below gives 10.
    EXPECT_EQ(linkValue(state, 0xFFE), 1u) << "BAL at 0x3FF8";
    EXPECT_EQ(linkValue(state, 0x10), 10u);
}

TEST_F(VuBranchTest, BalKeepsItsLinkAndKnowsItsValue)
{
    state.analysis.count = 1;
    analyseLower(0x10, vu::lower("BAL", {.ft = 5, .imm = 1}));
    EXPECT_FALSE(pair().lower.isNop);
    EXPECT_EQ(state.analysis.branchKind, kBranchBal);
    EXPECT_EQ(pair().lower.viWrite.reg, 5);
    EXPECT_EQ(state.analysis.pending.viLatency, 1);
    EXPECT_TRUE(state.analysis.viConst[5].valid);
    EXPECT_EQ(state.analysis.viConst[5].value, 10u);
}

TEST_F(VuBranchTest, JumpsReadIsAndAreNeverDropped)
{
    // The wait left on VI3 becomes the jump's stall, because the target is read from that
    // register.
    pState().viDelay[3] = 2;
    analyseLower(0x10, vu::lower("JALR", {.fs = 3, .ft = 4}));
    EXPECT_EQ(pair().lower.branchKind, kBranchJalr);
    EXPECT_EQ(pair().lower.viRead[0].reg, 3);
    EXPECT_EQ(pair().stallCycles, 2);
    EXPECT_EQ(pair().lower.viWrite.reg, 4);
    EXPECT_EQ(state.analysis.viConst[4].value, 10u);
}

TEST_F(VuBranchTest, JumpThroughAKnownRegisterKnowsItsTarget)
{
    state.analysis.viConst[3] = {1, 0x801};
    analyseLower(0x10, vu::lower("JALR", {.fs = 3, .ft = 3}));
    EXPECT_TRUE(pair().lower.jumpConst.valid);
    EXPECT_EQ(pair().lower.jumpConst.value, 0x801u) << "read before the link overwrites VI3";
    EXPECT_EQ(state.analysis.viConst[3].value, 10u);
    // Starts afresh, as the JALR left the constant 10 in VI3 and the JR would otherwise have a
    // known target too.
    SetUp();
    analyseLower(0x10, vu::lower("JR", {.fs = 3}));
    EXPECT_FALSE(pair().lower.jumpConst.valid);
}

TEST_F(VuBranchTest, BranchInABranchDelaySlotMarksBoth)
{
    state.analysis.count = 1;
    pairAt(0x10).lower.branchKind = kBranchB;
    // Non-zero flag slots at the start make the 0 expected below show a reset.
    pState().flagSlots = 0x54;
    analyseLower(0x12, vu::lower("IBEQ", {.fs = 1, .ft = 2, .imm = 4}));
    EXPECT_TRUE(pairAt(0x10).lower.hasEvilSlot);
    EXPECT_TRUE(pair().lower.evilBranch);
    EXPECT_EQ(pState().endKind, 2);
    EXPECT_EQ(pState().exactMatch, 7);
    EXPECT_EQ(pState().flagSlots, 0);
    EXPECT_TRUE(logged("vuJit1: IBEQ in B delay slot! [0048]  - If game broken report to Kelvane Team"));
    EXPECT_FALSE(pairAt(0x10).lower.keepViForBranch) << "no VI-delay analysis for an evil branch";
}

TEST_F(VuBranchTest, EvilBlockBranchWithLinkIsReported)
{
    EmuLog::setHostCallback(4, [](int, int, std::string_view text) { vu_test::loggedLines().emplace_back(text); });
    MicroBlock entry{};
    // The end kind 2 is what a branch in a delay slot left in the test above; here it arrives with
    // the entry state, so no earlier pair has to be marked as a branch.
    entry.pState.endKind = 2;
    state.analysis.currentBlock = &entry;
    analyseLower(0x12, vu::lower("BAL", {.ft = 1, .imm = 5}));
    EXPECT_TRUE(pair().lower.evilBranch);
    EXPECT_FALSE(state.analysis.viConst[1].valid) << "the link is computed when it runs";
    EXPECT_TRUE(logged("vuJit1: BAL in branch, branch delay slot requires link [0048]"));
}

TEST_F(VuBranchTest, ConditionalBranchSeesTheViValueBeforeTheWriteRightBeforeIt)
{
    struct Case {
        bool writeRightBefore;
        bool backup;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        // Both cases use the same pairs, so marks from the first would otherwise fail the second.
        SetUp();
        state.analysis.count = 2;
        // The branch is at 0x12: a write at 0x10 is one pair back and needs the old value, one at
        // 0x0E is two pairs back and does not.
        priorViWrite(c.writeRightBefore ? 0x10 : 0x0E, 1);
        analyseLower(0x12, vu::lower("IBNE", {.fs = 1, .ft = 0, .imm = 4}));
        EXPECT_EQ(pair().lower.branchReadsIsFromMemory, c.backup);
        EXPECT_EQ(pairAt(0x10).lower.keepViForBranch, c.backup);
        EXPECT_EQ(logged("vuJit1: Branch VI-Delay (1) [0048][000]"), c.backup);
    }
}

TEST_F(VuBranchTest, StallingBranchTakesNoBackup)
{
    state.analysis.count = 1;
    priorViWrite(0x10, 1);
    // The write is again one pair back, but the branch now stalls for a cycle, so it reads the
    // register itself and needs no old value kept.
    pState().viDelay[1] = 1;
    analyseLower(0x12, vu::lower("IBLTZ", {.fs = 1, .imm = 4}));
    EXPECT_TRUE(logged("vuJit1: 1 cycle stall on branch instruction [0048]"));
    EXPECT_FALSE(pair().lower.branchReadsIsFromMemory);
    EXPECT_FALSE(pairAt(0x10).lower.keepViForBranch);
}

TEST_F(VuBranchTest, BackupFromThePreviousBlockAtBlockStart)
{
    MicroBlock entry{};
    // The register backed up by the previous block must be the one the branch reads, VI1 here; no
    // pair of this block writes it.
    entry.pState.viBackupReg = 1;
    state.analysis.currentBlock = &entry;
    analyseLower(0x12, vu::lower("IBGEZ", {.fs = 1, .imm = 4}));
    EXPECT_TRUE(pair().lower.branchReadsIsFromMemory);
    EXPECT_TRUE(logged("vuJit1: Loading Branch VI value from previous block"));
}

} // namespace
