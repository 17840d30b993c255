// The analysis pass's cycle model: delays, the Q/P flips, the division-flag
// and XGKICK points, latency merging, end relaxation and branch marking.
#include "VuAnalysisFixture.h"

namespace {

using namespace vuJit;

// Sets delays and pending latencies by hand, calls one step of the cycle model and checks the
// state it leaves. advanceCycles counts the delays down, applyPairLatencies adds those of the
// current pair, relaxEndState rounds off what is nearly done at a block's end, and markBranch
// records or drops a branch. They share the analysis scratch of one VU1 state, where a Q or P
// instance switches between 0 and 1 as results land.
class VuAnalysisTest : public vu_test::VuAnalysisFixture {};

TEST_F(VuAnalysisTest, QDelayMarksTheDivisionFlagAndFlipsOnlyWhenItLands)
{
    // From a delay of 7, two cycles leave 5 and no mark, three leave 4 and mark the division flag,
    // and 100 stop at 0, where Q flips as well.
    struct Case {
        uint32_t n;
        uint8_t qDelay;
        bool divFlag;
        uint32_t qInstance;
    } cases[] = {{2, 5, false, 0}, {3, 4, true, 0}, {100, 0, true, 1}};
    for (const Case& c : cases) {
        SetUp();
        pState().qDelay = 7;
        advanceCycles(state, c.n);
        EXPECT_EQ(pState().qDelay, c.qDelay) << c.n;
        EXPECT_EQ(pair().divFlagHere, c.divFlag) << c.n;
        EXPECT_EQ(state.qInstance, c.qInstance) << c.n;
        EXPECT_EQ(state.analysis.cycles, c.n);
    }
}

TEST_F(VuAnalysisTest, DelaysSaturatePerNibbleAndByte)
{
    pState().vfDelay[3] = 0x3172;
    pState().viDelay[4] = 3;
    pState().rDelay = 2;
    // Each nibble counts down alone and stops at 0: 3, 1, 7 and 2 less 5 give 0, 0, 2 and 0. A
    // plain subtraction would borrow across fields.
    advanceCycles(state, 5);
    EXPECT_EQ(pState().vfDelay[3], 0x0020);
    EXPECT_EQ(pState().viDelay[4], 0);
    EXPECT_EQ(pState().rDelay, 0);
}

TEST_F(VuAnalysisTest, PFlipsWhenItLandsOrANewResultIsPending)
{
    pState().pDelay = 4;
    advanceCycles(state, 1);
    EXPECT_EQ(state.pInstance, 0u);
    // A new result waits while the old one still has cycles left, so P flips now, before the delay
    // reaches 0.
    state.analysis.pending.pLatency = 12;
    advanceCycles(state, 1);
    EXPECT_EQ(state.pInstance, 1u);
    state.analysis.pending.pLatency = 0;
    advanceCycles(state, 2);
    EXPECT_EQ(state.pInstance, 0u);
    EXPECT_EQ(pState().pDelay, 0);
}

TEST_F(VuAnalysisTest, KickBecomesDueAtTheCurrentPair)
{
    state.analysis.pc = 0x41;
    pState().xgkickDelay = 2;
    advanceCycles(state, 1);
    EXPECT_FALSE(pair().kickHere);
    advanceCycles(state, 1);
    EXPECT_TRUE(pair().kickHere);
    // The odd word index 0x41 belongs to the pair at word 0x40, which is byte address 0x40 * 4 =
    // 0x100.
    EXPECT_EQ(pair().kickPc, 0x100u);
}

TEST_F(VuAnalysisTest, SameVfWriteInBothHalvesDropsOrNarrowsTheLower)
{
    for (bool viWrite : {false, true}) {
        SetUp();
        PendingLatencies& pending = state.analysis.pending;
        pending.vfUpperReg = pending.vfLowerReg = 5;
        // A lower half that also writes a VI register can't be dropped whole, so it loses only its
        // VF write.
        pending.viLatency = viWrite ? 1 : 0;
        applyPairLatencies(state);
        EXPECT_EQ(pair().lower.isNop, !viWrite);
        EXPECT_EQ(pair().lower.skipVfWrite, viWrite);
    }
}

TEST_F(VuAnalysisTest, LowerFirstAndBackupFollowSharedFields)
{
    MicroInstrInfo& info = pair();
    info.upper.vfWrite = {6, 4, 0, 0, 0};     // VF6.x
    info.lower.vfRead[1] = {6, 1, 0, 0, 0};   // reads VF6.x
    info.lower.vfWrite = {7, 0, 0, 0, 4};     // VF7.w
    info.upper.vfRead[0] = {7, 0, 0, 1, 0};   // reads VF7.z only
    applyPairLatencies(state);
    EXPECT_TRUE(info.lowerFirst);
    EXPECT_FALSE(info.vfBackup);
    // Now the lower half, which runs first, would overwrite VF7.w before the upper half reads it,
    // so the old value needs a backup.
    info.upper.vfRead[0].w = 1;
    applyPairLatencies(state);
    EXPECT_TRUE(info.vfBackup);
}

TEST_F(VuAnalysisTest, StallAdvancesBeforeTheMergeByMaximum)
{
    pState().vfDelay[2] = 0x4444;
    pState().viDelay[3] = 1;
    pair().stallCycles = 3;
    PendingLatencies& pending = state.analysis.pending;
    pending.vfUpperReg = 2;
    pending.vfUpper = 0x0404;
    pending.viReg = 3;
    pending.viLatency = 1;
    pending.qLatency = 7;
    // The stall takes 3 off first, 0x4444 to 0x1111, and the maximum with 0x0404 then gives
    // 0x1414. In the other order the new latencies would shrink too, leaving 0x1111.
    applyPairLatencies(state);
    EXPECT_EQ(pState().vfDelay[2], 0x1414);
    EXPECT_EQ(pState().viDelay[3], 1);
    EXPECT_EQ(pState().qDelay, 7);
    EXPECT_EQ(state.analysis.cycles, 3u);
}

TEST_F(VuAnalysisTest, RelaxEndStateCompletesWritesOneCycleAway)
{
    for (uint8_t q : {1, 2}) {
        SetUp();
        pState().qDelay = q;
        pState().pDelay = 1;
        pState().vfDelay[9] = 0x2111;
        pState().viDelay[1] = 1;
        pState().rDelay = 3;
        pState().xgkickDelay = 1;
        relaxEndState(state);
        EXPECT_EQ(pState().qDelay, q == 1 ? 0 : 2);
        EXPECT_EQ(state.qInstance, q == 1 ? 1u : 0u);
        EXPECT_EQ(state.pInstance, 1u);
        // Only fields at 1 are completed: 0x2111 keeps its 2. The R delay is cleared even from 3.
        EXPECT_EQ(pState().vfDelay[9], 0x2000);
        EXPECT_EQ(pState().viDelay[1], 0);
        EXPECT_EQ(pState().rDelay, 0);
        EXPECT_EQ(pState().xgkickDelay, 1) << "not relaxed";
    }
}

TEST_F(VuAnalysisTest, BranchToTheNextPairIsDroppedUnlessItLinks)
{
    // Offset 1 leads to the pair after the delay slot, where execution goes anyway. The branch
    // still stays if it has a link register to write or if the pair before it is a branch too.
    struct Case {
        uint32_t lowerWord;
        uint32_t kind;
        uint32_t linkReg;
        bool previousBranch;
        bool dropped;
    } cases[] = {
        {0x40000001u, kBranchB, 0, false, true},
        {0x42010001u, kBranchBal, 1, false, false},
        {0x40000002u, kBranchB, 0, false, false},
        {0x40000001u, kBranchB, 0, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
                micro[8] = c.lowerWord;
        state.analysis.count = 1;
        // The current pair is 8 >> 1 = 4, so entry 3 is the one before it.
        state.analysis.info[3].lower.branchKind = c.previousBranch ? kBranchB : kBranchNone;
        markBranch(state, 0, c.kind, c.linkReg);
        EXPECT_EQ(pair().lower.isNop, c.dropped) << std::hex << c.lowerWord;
        EXPECT_EQ(state.analysis.branchKind, c.dropped ? 0u : c.kind);
        EXPECT_EQ(pair().lower.branchKind, c.dropped ? 0u : c.kind);
        EXPECT_EQ(logged("vuJit1: Branch Optimization"), c.dropped);

        state.analysis.branchKind = 0;
        markBranch(state, 1, c.kind, c.linkReg);
        EXPECT_EQ(state.analysis.branchKind, c.dropped ? 0u : c.kind) << "emit pass agrees";
        // Pass 2 records the kind even for a branch that the other passes drop.
        markBranch(state, 2, c.kind, c.linkReg);
        EXPECT_EQ(state.analysis.branchKind, c.kind);
    }
}

} // namespace
