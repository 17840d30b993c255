// Flag instances over a block: the assignment with its FSSET removal, and the
// look-ahead's walk (visited list, the JR that makes every flag exact).
#include "VuAnalysisFixture.h"
#include "VuBlockEnds.h"

#include "VuAssembler.h"

namespace {

using namespace vu_test;
namespace vu = lyr::test::vu;

class VuFlagInstancesTest : public VuAnalysisFixture {
protected:
    void block(uint32_t pairs)
    {
        state.analysis.startPc = 0;
        state.analysis.count = pairs;
        state.analysis.currentBlock = nullptr;
        pState() = vuJit::PipelineState{};
        for (uint32_t i = 0; i < pairs; ++i)
            pairAt(2 * i) = vuJit::MicroInstrInfo{};
    }
    void put(uint32_t address, uint32_t upper, uint32_t lower)
    {
        micro[address / 4] = lower;
        micro[address / 4 + 1] = upper;
    }
};

TEST_F(VuFlagInstancesTest, FssetDropsTheStatusWorkNobodyObserves)
{
    block(3);
    pairAt(0).sFlag.update = true;
    pairAt(2).sFlag.update = true;
    pairAt(4).lower.isFsset = true;
    state.analysis.statusFlagHack = 0;
    const vuJit::FlagWriteCycles flags = vuJit::assignFlagInstances(state);
    EXPECT_TRUE(logged("vuJit1: FSSET Optimization"));
    EXPECT_FALSE(pairAt(0).sFlag.update) << "overwritten by the FSSET before anyone reads it";
    EXPECT_TRUE(pairAt(2).sFlag.update);
    EXPECT_TRUE(pairAt(2).sFlag.updateNonSticky) << "the nearest update carries the non-sticky bits";
    // The removal comes when the walk reaches the FSSET: the instances stay
    // as chosen, each visible four cycles after its pair.
    EXPECT_EQ(pairAt(2).sFlag.writeSlot, 1);
    EXPECT_EQ(pairAt(4).sFlag.writeSlot, 2);
    EXPECT_EQ(flags.statusCycle[0], 0 + 4);
    EXPECT_EQ(flags.statusCycle[1], 1 + 4);
    EXPECT_EQ(flags.statusCycle[2], 2 + 4);
    EXPECT_EQ(flags.cycles, 3);
    EXPECT_EQ(pState().flagSlots, 3 << 2) << "the next status write goes to instance 3";
}

TEST_F(VuFlagInstancesTest, StatusFlagHackDropsUpdatesWithoutTheNonStickyMark)
{
    block(2);
    pairAt(0).sFlag.update = true;
    pairAt(2).sFlag.update = true;
    state.analysis.statusFlagHack = 1;
    pState().exactMatch = 0;
    vuJit::assignFlagInstances(state);
    EXPECT_FALSE(pairAt(0).sFlag.update);
    EXPECT_FALSE(pairAt(2).sFlag.update);

    block(2);
    pairAt(0).sFlag.update = true;
    pairAt(2).sFlag.update = true;
    pState().exactMatch = 3;  // the next code reads status and MAC
    vuJit::assignFlagInstances(state);
    for (uint32_t pc : {0u, 2u}) {
        EXPECT_TRUE(pairAt(pc).sFlag.update) << pc;
        EXPECT_TRUE(pairAt(pc).mFlag.update) << pc;
    }
}

TEST_F(VuFlagInstancesTest, LookAheadStopsAtARepeatedAddressAndAssumesEveryFlagBehindAJr)
{
    // 0x00 NOP; 0x08 B -> 0x00; 0x10 slot: a loop back to its start.
    put(0x00, vu::kUpperNop, vu::kLowerNop);
    put(0x08, vu::kUpperNop, vu::lower("B", {.imm = -2}));
    put(0x10, vu::kUpperNop, vu::kLowerNop);
    std::vector<uint32_t> visited;
    pState().exactMatch = 0;
    vuJit::flagLookAhead(state, 0, 0, false, visited);
    EXPECT_EQ(visited, std::vector<uint32_t>{0});
    EXPECT_EQ(pState().exactMatch, 0);

    // 0x20 JR VI1 before any status write: its unknown target may read all.
    put(0x20, vu::kUpperNop, vu::lower("JR", {.fs = 1}));
    put(0x28, vu::kUpperNop, vu::kLowerNop);
    visited.clear();
    vuJit::flagLookAhead(state, 0x20, 0, false, visited);
    EXPECT_EQ(pState().exactMatch, 7);
}

} // namespace
