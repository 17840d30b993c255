// The recompiler state: reset, the program cache and its search, block
// lookup with the status-flag hack, and the generated state routines.
#include "VuTestSupport.h"

#include "CodeRegion.h"
#include "VectorIsa.h"

namespace {

using namespace vu_test;
using namespace x86Emitter;

// Every test here begins with a run on VU1, which sets up the shared state that vu1State()
// returns, and then reads or changes that state in place. The cache tests go through whole runs
// and watch which program the search picks. The block tests fill a local list instead, borrowing
// the shared state for the hack switch and the code address. The last suite emits code at
// state.codePtr and swaps routine pointers, so it puts the old ones back before it ends.
class VuJitStateTest : public VuJitTest {};

TEST_F(VuJitStateTest, ResetLeavesAnEmptyCacheJustPastTheRoutines)
{
    // The run before the reset gives it a compiled program to drop.
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    vuJitCpu1.reset();
    EXPECT_EQ(state.programVerified, -1);
    EXPECT_EQ(state.cacheCleared, 1);
    EXPECT_EQ(state.programCount, 0);
    EXPECT_EQ(state.codePtr, state.codeStart);
    // The generated routines open the code area and codeStart lies behind them, so a reset rewinds
    // codePtr to codeStart and keeps them.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(state.startDispatcher), state.codeBase);
    EXPECT_GT(state.codeStart, reinterpret_cast<const uint8_t*>(state.compareState));
    EXPECT_TRUE(state.programLists[0]->empty());
    EXPECT_EQ(state.quick[0].program, nullptr);
    // 0xF000000 - 0x300000 puts the limit at region offset 0xED00000.
    EXPECT_EQ(state.codeLimit, CodeRegion::address(0xF000000) - 0x300000);

    runVu1OnVuJit(startRun(memories, 0));
    EXPECT_EQ(state.programVerified, 1) << "the first search after a reset compiles";
    EXPECT_EQ(state.programLists[0]->front()->number, 0u);
}

// A program covering micro bytes [0, 16) as they are now.
vuJit::MicroProgram* coverFirstPair(Vu1Memories& memories)
{
    // Needs an earlier run from address 0, or the list is empty. Ranges and saved words change
    // together, since a search compares the two against micro memory.
    vuJit::MicroProgram* program = vu1State().programLists[0]->front();
    program->ranges = {{0, 16}};
    std::memcpy(program->words, memories.micro, 16);
    return program;
}

TEST_F(VuJitStateTest, ClearedProgramIsFoundAgainOnlyWhileItsRangesMatch)
{
    memories.micro[0] = 0x11;
    runVu1OnVuJit(startRun(memories, 0, 1));
    vuJit::MicroProgram* first = coverFirstPair(memories);

    memories.micro[0x100] = 0x22;  // outside the ranges
    runVu1OnVuJit(startRun(memories, 0, 2));
    EXPECT_EQ(vu1State().currentProgram, first);
    // A hit on a cleared program leaves -1 here, a compile leaves 1.
    EXPECT_EQ(vu1State().programVerified, -1);

    memories.micro[4] = 0x33;  // inside
    runVu1OnVuJit(startRun(memories, 0, 3));
    std::deque<vuJit::MicroProgram*>& list = *vu1State().programLists[0];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list.front(), first) << "compiled anew, in front";
    EXPECT_EQ(list.front()->number, 1u);
    EXPECT_EQ(vu1State().programVerified, 1);
    // With the same range as the first, this program differs from it at byte 4 (0x33 against 0),
    // so the next search has to pass over it.
    list.front()->ranges = {{0, 16}};
    std::memcpy(list.front()->words, memories.micro, 16);

    memories.micro[4] = 0;  // the first program's bytes again
    runVu1OnVuJit(startRun(memories, 0, 4));
    EXPECT_EQ(list.front(), first) << "a hit moves to the front";
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(VuJitStateTest, StatusFlagHackMasksTheQuickKey)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    vuJit::MicroBlockList list{};
    vuJit::MicroBlock image{};
    image.pState.flagSlots = 0x04;
    image.codeStart = state.codeStart;
    vuJit::MicroBlock* stored = vuJit::MicroBlockList::findOrAdd(state, list, image);

    vuJit::PipelineState probe = image.pState;
    probe.flagSlots = 0x04 | 0x30;  // the MAC slot bits: key bits 12 and 13
    state.analysis.statusFlagHack = 1;
    EXPECT_EQ(list.search(state, probe), stored);
    state.analysis.statusFlagHack = 0;
    EXPECT_EQ(list.search(state, probe), nullptr);
    // 0x0C differs from the stored 0x04 in slot bit 3, which is key bit 11 and outside the masked
    // bits 12 and 13.
    probe.flagSlots = 0x0C;  // a status bit is never ignored
    state.analysis.statusFlagHack = 1;
    EXPECT_EQ(list.search(state, probe), nullptr);
    list.freeBlocks();
}

TEST_F(VuJitStateTest, ExactStatesMatchWholeAndMoveToTheFront)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    vuJit::MicroBlockList list{};
    vuJit::MicroBlock a{}, b{};
    a.pState.exactMatch = b.pState.exactMatch = 1;
    // The only difference between the two states: a search that overlooked it would return A,
    // which stands first.
    b.pState.vfDelay[31] = 0x1000;
    vuJit::MicroBlock* storedA = vuJit::MicroBlockList::findOrAdd(state, list, a);
    vuJit::MicroBlock* storedB = vuJit::MicroBlockList::findOrAdd(state, list, b);
    EXPECT_EQ(list.exactCount, 2u);
    // Adding B left A at the head; the search below is what reorders the list.
    EXPECT_EQ(&list.exactHead->block, storedA);
    EXPECT_EQ(list.search(state, b.pState), storedB);
    EXPECT_EQ(&list.exactHead->block, storedB);
    EXPECT_EQ(&list.exactTail->block, storedA);
    list.freeBlocks();
}

class StateRoutinesAtEachLevel : public VuJitTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(StateRoutinesAtEachLevel, CompareAndCopyPipelineStates)
{
    const CpuFeatures cpu = DetectCpuFeatures();
    if ((GetParam() >= VectorIsaAvx && !cpu.avx) || (GetParam() >= VectorIsaAvx2 && !cpu.avx2))
        GTEST_SKIP() << "the processor lacks the level";
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    // The level is global, so it is raised only while the two routines are emitted.
    const VectorIsaInfo saved = g_vectorIsa;
    g_vectorIsa.level = GetParam();
    const auto compareBefore = state.compareState;
    const auto copyBefore = state.copyPipelineState;
    xSetPtr(state.codePtr);
    vuJit::generateCompareState(state);
    vuJit::generateCopyPipelineState(state);
    state.codePtr = xGetPtr();
    g_vectorIsa = saved;

    alignas(16) vuJit::PipelineState a{}, b{};
    // Multiples of 7 modulo 256 do not repeat within 256 bytes, so a chunk copied to the wrong
    // place shows.
    for (size_t i = 0; i < sizeof(a); ++i)
        reinterpret_cast<uint8_t*>(&a)[i] = reinterpret_cast<uint8_t*>(&b)[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(state.compareState(&a, &b), 0u);
    // The offsets fall in 32-byte blocks 0, 0, 1, 2 and 2, the last one on byte 95.
    for (size_t byte : {size_t{0}, size_t{20}, size_t{40}, size_t{70}, size_t{95}}) {
        b = a;
        reinterpret_cast<uint8_t*>(&b)[byte] ^= 0x80;
        EXPECT_NE(state.compareState(&a, &b), 0u) << "byte " << byte;
    }

    // The copy takes its source in RAX: a one-off caller loads it.
    xSetPtr(state.codePtr);
    auto* caller = reinterpret_cast<void(LYR_MS_ABI*)()>(xGetPtr());
    xLoadAddress64(RAX, &a);
    // A jump, not a call: the routine's own return goes straight back to the test.
    xEmitJump(xAlways, state.copyPipelineState);
    state.codePtr = xGetPtr();
    state.continueState = {};
    caller();
    EXPECT_EQ(std::memcmp(&state.continueState, &a, sizeof(a)), 0);
    state.continueState = {};
    // Later tests share this state and must get the routines of the level chosen at start-up.
    state.compareState = compareBefore;
    state.copyPipelineState = copyBefore;
}

INSTANTIATE_TEST_SUITE_P(VectorIsaLevels, StateRoutinesAtEachLevel,
                         ::testing::Values(VectorIsaSse41, VectorIsaAvx, VectorIsaAvx2));

} // namespace
