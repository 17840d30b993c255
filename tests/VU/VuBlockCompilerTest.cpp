// The block compiler's edges as compiled code runs them: program ends and
// pauses, the flag-instance reordering before a link, block reuse and the
// jump cache, the I register, wrapping, the largest block and the room check.
#include "VuBackEnds.h"
#include "VuBlockCompiler.h"
#include "VuBlockEnds.h"
#include "VuRegAlloc.h"

#include "Config.h"
#include "EmuLog.h"

#include <string>
#include <vector>

namespace {

using namespace vu_test;
using namespace x86Emitter;
namespace vu = lyr::test::vu;

std::vector<std::string>& lines()
{
    static std::vector<std::string> captured;
    return captured;
}

bool logged(std::string_view text)
{
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

uint32_t lower(const char* mnemonic, uint32_t it, uint32_t is, int32_t imm)
{
    vu::Op op;
    op.ft = it;
    op.fs = is;
    op.imm = imm;
    return vu::lower(mnemonic, op);
}

constexpr uint32_t kWarmUpPc = 0x3F00;

class VuBlockCompilerTest : public VuJitTest {
protected:
    void SetUp() override
    {
        VuJitTest::SetUp();
        lines().clear();
        for (int level : {3, 4})
            EmuLog::setHostCallback(level, [](int, int, std::string_view text) { lines().emplace_back(text); });
    }
    void TearDown() override
    {
        for (int level : {3, 4})
            EmuLog::setHostCallback(level, nullptr);
    }

    void put(uint32_t address, uint32_t upperWord, uint32_t lowerWord)
    {
        std::memcpy(&memories.micro[address], &lowerWord, 4);
        std::memcpy(&memories.micro[address + 4], &upperWord, 4);
    }
    void nop(uint32_t address, uint32_t bits = 0) { put(address, vu::kUpperNop | bits, vu::kLowerNop); }
    void end(uint32_t address)
    {
        nop(address, vu::kE);
        nop(address + 8);
    }

    // Brings vuJit1 in step with the memories through the runner, then runs
    // from pc with its own budget.
    void execute(uint32_t pc, uint32_t budget, bool warmUp = true)
    {
        if (warmUp) {
            end(kWarmUpPc);
            runVu1OnVuJit(startRun(memories, kWarmUpPc));
        }
        vuJit::vpuStat() |= vuJit::kVpuStatVu1Running;
        vu1Tpc() = pc >> 3;
        vuJitCpu1.setStartPC(pc);
        vuJitCpu1.execute(budget);
    }
    bool running() const { return (vuJit::vpuStat() & vuJit::kVpuStatVu1Running) != 0; }

    // 0x00 BAL VI15 -> 0x40; 0x10 BAL VI15 -> 0x40; 0x20 end; 0x40 JR VI15.
    void putTwoCallsOfOneReturn()
    {
        put(0x00, vu::kUpperNop, lower("BAL", 15, 0, 7));
        nop(0x08);
        put(0x10, vu::kUpperNop, lower("BAL", 15, 0, 5));
        nop(0x18);
        end(0x20);
        put(0x40, vu::kUpperNop, lower("JR", 0, 15, 0));
        nop(0x48);
    }

    // Blocks compiled for the current program, at every start address.
    static uint32_t compiledBlocks()
    {
        uint32_t blocks = 0;
        for (const vuJit::MicroBlockList* list : vu1State().currentProgram->blockLists)
            if (list)
                blocks += list->quickCount + list->exactCount;
        return blocks;
    }

    vuJit::VuRegisters& regs = vuJit::vuRegs[1];
};

TEST_F(VuBlockCompilerTest, EndConvertsTheStatusWordAndReplicatesEveryFlag)
{
    // No pair writes a flag: the final values are the youngest instances,
    // 3 for a block entered with slot 0.
    const struct {
        uint32_t internal;
        uint32_t status;
    } cases[] = {{0xFFFF, 0xC3}, {0x0100, 0x01}, {0x1000, 0x02}, {0x0001, 0x40},
                 {0x0010, 0x80}, {0x30000, 0x0C}, {0xFFFF0000, 0x3FFFC}};
    end(0);
    for (const auto& c : cases) {
        for (uint32_t k = 0; k < 4; ++k) {
            regs.statusFlagInstances[k] = k == 3 ? c.internal : 0;
            regs.macFlagInstances[k] = k == 3 ? 0x1234ABCD : 0;
            regs.clipFlagInstances[k] = k == 3 ? 0xABCDEF : 0;
        }
        runVu1OnVuJit(startRun(memories, 0));
        EXPECT_EQ(regs.vi[vuJit::kViStatusFlag].lane[0], c.status) << std::hex << c.internal;
        EXPECT_EQ(regs.vi[vuJit::kViMacFlag].lane[0], 0xABCDu) << "MAC is 16 bits";
        EXPECT_EQ(regs.vi[vuJit::kViClipFlag].lane[0], 0xABCDEFu);
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(regs.statusFlagInstances[k], c.internal);
            EXPECT_EQ(regs.macFlagInstances[k], 0xABCDu);
            EXPECT_EQ(regs.clipFlagInstances[k], 0xABCDEFu);
        }
    }
}

TEST_F(VuBlockCompilerTest, BudgetPauseKeepsFourInstancesAndResumesAtTheBlock)
{
    // 0x00 nop, 0x08 B -> 0x20, 0x10 slot; 0x20 nop, 0x28 E, 0x30 slot.
    nop(0);
    put(0x08, vu::kUpperNop, lower("B", 0, 0, 2));
    nop(0x10);
    nop(0x20);
    end(0x28);
    end(kWarmUpPc);
    runVu1OnVuJit(startRun(memories, kWarmUpPc));
    const uint32_t kept[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(regs.statusFlagInstances, kept, sizeof(kept));

    execute(0, 2, false);
    EXPECT_TRUE(running()) << "the second block's entry found the budget spent";
    EXPECT_EQ(vu1Tpc(), 0x20u / 8);
    EXPECT_EQ(std::memcmp(regs.statusFlagInstances, kept, sizeof(kept)), 0);
    EXPECT_EQ(vu1State().continueState.exactMatch, 0);

    vuJitCpu1.execute(100);  // a continuation (MSCNT)
    EXPECT_FALSE(running());
    EXPECT_EQ(vu1Tpc(), 0x38u / 8);
    EXPECT_EQ(regs.statusFlagInstances[0], 0x44u) << "a finished program replicates the final value";
}

TEST_F(VuBlockCompilerTest, LinkSetupOrdersTheStatusInstancesYoungestLast)
{
    // b[k] = the instance visible at cycle 10 + k; n distinct values.
    const struct {
        int32_t cycles[4];
        int order[4];
        int n;
    } cases[] = {
        {{0, -1, -1, -1}, {0, 0, 0, 0}, 1},
        {{11, -1, -1, 0}, {3, 0, 0, 0}, 2},
        {{12, 0, 11, -1}, {1, 2, 0, 0}, 3},
        {{13, 0, 11, 12}, {1, 2, 3, 0}, 4},
    };
    vuJit::VuJitState& state = vu1State();
    runVu1OnVuJit(startRun(memories, 0));
    for (const auto& c : cases) {
        vuJit::FlagWriteCycles flags{};
        std::memcpy(flags.statusCycle, c.cycles, sizeof(c.cycles));
        std::fill(std::begin(flags.macCycle), std::end(flags.macCycle), -1);
        std::fill(std::begin(flags.clipCycle), std::end(flags.clipCycle), -1);
        flags.cycles = 10;
        state.analysis.pState().exactMatch = 1;
        state.qInstance = state.pInstance = 0;
        state.allocator->reset(false);

        alignas(16) static uint32_t instances[4];
        const uint32_t before[4] = {0xA0, 0xA1, 0xA2, 0xA3};
        std::memcpy(instances, before, sizeof(before));
        xSetPtr(state.codePtr);
        auto* routine = reinterpret_cast<void(LYR_MS_ABI*)()>(xGetPtr());
        {
            xScopedStackFrame frame(false, true, 0);
            for (int k = 0; k < 4; ++k)
                xEmitMov(xRegister32[12 + k], xPtr32(&instances[k]));
            vuJit::emitLinkSetup(state, flags);
            for (int k = 0; k < 4; ++k)
                xEmitMov(xPtr32(&instances[k]), xRegister32[12 + k]);
        }
        xEmitRet();
        state.codePtr = xGetPtr();
        routine();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(instances[k], before[c.order[k]]) << "n = " << c.n << ", instance " << k;
    }
}

TEST_F(VuBlockCompilerTest, LatestInstanceIsTheLastVisibleLowestOnTies)
{
    const struct {
        int32_t cycles[4];
        int32_t at;
        int expected;
    } cases[] = {{{5, 5, -1, -1}, 6, 0}, {{-1, 7, -1, -1}, 3, 0}, {{0, 1, 2, 3}, 2, 2}, {{4, -1, 6, -1}, 10, 2},
                 {{9, 2, 8, 3}, 8, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(vuJit::latestFlagInstance(c.cycles, c.at), c.expected) << c.at;
}

TEST_F(VuBlockCompilerTest, SubroutineReturnsGoThroughTheJumpCache)
{
    putTwoCallsOfOneReturn();
    runVu1OnVuJit(startRun(memories, 0));
    EXPECT_EQ(vu1Tpc(), 0x30u / 8);
    EXPECT_EQ(regs.vi[15].lane[0], 0x20u / 8);

    // Each JR target starts a program lookup of its own.
    vuJit::MicroProgram* program = vu1State().quick[0].program;
    ASSERT_NE(program, nullptr);
    EXPECT_NE(vu1State().quick[0x10 / 8].program, nullptr);
    const vuJit::MicroBlockList* sub = program->blockLists[0x40 / 8];
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->exactCount, 1u) << "a JR ahead makes every flag exact";
    EXPECT_EQ(sub->quickCount, 0u);
    const vuJit::MicroBlock* jr = sub->quickVector.front().block;
    ASSERT_NE(jr->jumpCache, nullptr);
    EXPECT_NE(jr->jumpCache[0x10 / 8].code, nullptr);
    EXPECT_EQ(jr->jumpCache[0x10 / 8].program, vu1State().quick[0x10 / 8].program);

    // A clear forgets the quick table: the cached entries miss once and are
    // found again through the program search.
    vuJitCpu1.clear(0, 0x4000);
    execute(0, 1000, false);
    EXPECT_EQ(vu1Tpc(), 0x30u / 8);
    EXPECT_EQ(regs.vi[15].lane[0], 0x20u / 8);
}

TEST_F(VuBlockCompilerTest, AJumpCacheHitGoesToTheCachedCodeWithoutTheSearch)
{
    // The first run leaves an entry in the JR block of each program: the one
    // from 0 returns to 0x10, the one from 0x10 to 0x20. A JR end reads the
    // cache it was compiled with, the search the block's current one: empty
    // caches put in their place stay empty only if both returns of the
    // second run are hits in the generated code.
    putTwoCallsOfOneReturn();
    runVu1OnVuJit(startRun(memories, 0));
    struct Return {
        uint32_t from;
        uint32_t to;
        vuJit::MicroBlock* jr;
        vuJit::JumpCacheEntry* compiled;
        std::vector<vuJit::JumpCacheEntry> fresh;
    } returns[] = {{0x00, 0x10, nullptr, nullptr, {}}, {0x10, 0x20, nullptr, nullptr, {}}};
    for (Return& r : returns) {
        const vuJit::MicroProgram* program = vu1State().quick[r.from / 8].program;
        ASSERT_NE(program, nullptr);
        r.jr = program->blockLists[0x40 / 8]->quickVector.front().block;
        r.compiled = r.jr->jumpCache;
        ASSERT_NE(r.compiled[r.to / 8].code, nullptr) << r.from;
    }
    for (Return& r : returns) {
        r.fresh.resize(vuJit::kProgramSlots);
        r.jr->jumpCache = r.fresh.data();
    }
    regs.vi[15].lane[0] = 0;
    execute(0, 1000, false);
    for (Return& r : returns)
        r.jr->jumpCache = r.compiled;
    EXPECT_EQ(vu1Tpc(), 0x30u / 8);
    EXPECT_EQ(regs.vi[15].lane[0], 0x20u / 8);
    for (const Return& r : returns)
        EXPECT_EQ(r.fresh[r.to / 8].program, nullptr) << "the return to " << r.to << " called the search";
}

TEST_F(VuBlockCompilerTest, AJumpCacheEntryGivesWayToNewCodeAtItsTarget)
{
    // 0x00 JR VI1 (-> 0x40); 0x40 IADDIU VI2, VI0, n; end. The JR's own
    // program stays when the code at 0x40 changes, and with it the JR block
    // and its cached entry: the entry must miss and the new code run. Up to
    // n = 2 the new load has emptied the quick slot of 0x40; from n = 3 a
    // run from 0x40 in the same load has filled it with the new program,
    // which is not the one the entry names.
    put(0x00, vu::kUpperNop, lower("JR", 0, 1, 0));
    nop(0x08);
    for (uint32_t n = 1; n <= 4; ++n) {
        put(0x40, vu::kUpperNop, lower("IADDIU", 2, 0, static_cast<int32_t>(n)));
        end(0x48);
        if (n >= 3) {
            runVu1OnVuJit(startRun(memories, 0x40, n));
            ASSERT_EQ(regs.vi[2].lane[0], n);
            ASSERT_NE(vu1State().quick[0x40 / 8].program, nullptr);
            regs.vi[2].lane[0] = 0;
        }
        regs.vi[1].lane[0] = 0x40 / 8;
        runVu1OnVuJit(startRun(memories, 0, n));
        EXPECT_EQ(regs.vi[2].lane[0], n);
    }
}

TEST_F(VuBlockCompilerTest, WrapAtTheEndOfMicroMemoryTakesTheSlotFromZero)
{
    VuBackEnds both;
    both.program().pair(vu::kUpperNop, vu::kLowerNop);  // 0x0000: the E bit's slot
    for (uint32_t a = 8; a < 0x3FF8; a += 8)
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
    both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);  // 0x3FF8
    const VuOutcome jit = both.runJit(0x3FF0, false);
    EXPECT_EQ(jit, both.runInterpreter(0x3FF0, kVu1SliceCycles, false));
    EXPECT_EQ(jit.pc, 0x8u);
    const std::deque<vuJit::ByteRange>& ranges = vu1State().currentProgram->ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start, 0);
    EXPECT_EQ(ranges[0].end, 8);
    EXPECT_EQ(ranges[1].start, 0x3FF0);
    EXPECT_EQ(ranges[1].end, 0x4000);
}

TEST_F(VuBlockCompilerTest, ALoopOfOnePairBlocksReusesItsBlocks)
{
    // B to itself with another B to itself in its slot: every block is the
    // one pair behind a slot branch, and none of them closes the cycles
    // counted for the gradual XGKICK. The second run of each setting finds
    // every block it enters; without a bound each turn compiled a new one.
    put(0x00, vu::kUpperNop, lower("B", 0, 0, -1));
    put(0x08, vu::kUpperNop, lower("B", 0, 0, -1));
    const auto saved = EmuConfig.VuFixes;
    const struct {
        bool gradual;
        uint32_t mostBlocks;
    } cases[] = {{false, 4}, {true, 4 + 0x4000 / 8}};
    for (const auto& c : cases) {
        EmuConfig.VuFixes = c.gradual ? saved | 1u << 15 : saved & ~(1u << 15);
        forgetVu1Memories();
        execute(0, 0x1800);
        ASSERT_TRUE(running());
        const uint32_t blocks = compiledBlocks();
        const uint8_t* code = vu1State().codePtr;
        vuJitCpu1.execute(0x1800);
        EXPECT_TRUE(running());
        EXPECT_EQ(compiledBlocks(), blocks) << c.gradual;
        EXPECT_EQ(vu1State().codePtr, code) << c.gradual << ": code compiled by the second run";
        EXPECT_LE(blocks, c.mostBlocks) << c.gradual;
    }
    EmuConfig.VuFixes = saved;
}

TEST_F(VuBlockCompilerTest, BlockWithoutAnEndStopsAtTheLargestBlock)
{
    for (uint32_t a = 0; a < 0x4000; a += 8)
        nop(a);
    runVu1OnVuJit(startRun(memories, 0x100));
    EXPECT_TRUE(logged("vuJit1: Possible infinite compiling loop!"));
    EXPECT_FALSE(running()) << "2,048 pairs end like an E bit";
    EXPECT_EQ(vu1Tpc(), 0x100u / 8) << "all of micro memory once round";
}

TEST_F(VuBlockCompilerTest, IRegisterLoadAndItsClampOnBothBackEnds)
{
    const struct {
        uint32_t value;
        uint32_t jit;
        uint32_t interpreter;
    } cases[] = {
        {0x40200000, 0x40200000, 0x40200000},
        {0x7F800000, 0x7F7FFFFF, 0x7F7FFFFF},
        {0xFF800001, 0xFF7FFFFF, 0xFF7FFFFF},
        // The interpreter flushes a denormal I; the recompiler clamps only
        // exponent 255.
        {0x00000001, 0x00000001, 0x00000000},
    };
    for (const auto& c : cases) {
        VuBackEnds both;
        float value;
        std::memcpy(&value, &c.value, 4);
        both.program().pairWithI(vu::kUpperNop, value);
        both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
        EXPECT_EQ(both.runJit(0, false).i, c.jit) << std::hex << c.value;
        EXPECT_EQ(both.runInterpreter(0, 1000, false).i, c.interpreter) << std::hex << c.value;
    }
    EXPECT_TRUE(logged("vuJit1: Clamping I Reg"));
}

TEST_F(VuBlockCompilerTest, LinkAtTheLastPairWrapsOnBothBackEnds)
{
    // BAL VI5 at 0x3FF8 -> 0x10, its slot at 0x0000.
    VuBackEnds both;
    both.program().pair(vu::kUpperNop, vu::kLowerNop);
    both.program().pair(vu::kUpperNop, vu::kLowerNop);
    both.program().pair(vu::kUpperNop, vu::kLowerNop, vu::kE);  // 0x10
    both.program().pair(vu::kUpperNop, vu::kLowerNop);
    while (both.program().nextAddress() < 0x3FF8)
        both.program().pair(vu::kUpperNop, vu::kLowerNop);
    both.program().pair(vu::kUpperNop, lower("BAL", 5, 0, 2));
    const VuOutcome jit = both.runJit(0x3FF8, false);
    const VuOutcome oracle = both.runInterpreter(0x3FF8, 1000, false);
    EXPECT_EQ(jit.pc, 0x20u);
    EXPECT_EQ(oracle.pc, 0x20u);
    EXPECT_EQ(jit.vi[5], 1u) << "((0x3FF8 + 16) AND 0x3FF8) / 8";
    EXPECT_EQ(oracle.vi[5], 1u);
}

TEST_F(VuBlockCompilerTest, IbeqInTheSlotOfBRunsTheFirstTargetForOnePair)
{
    // 0x00 B -> 0x20; 0x08 IBEQ VI1, VI1 -> 0x40; 0x10 I = 1; 0x20 I = 2;
    // 0x40 end.
    put(0x00, vu::kUpperNop, lower("B", 0, 0, 3));
    put(0x08, vu::kUpperNop, lower("IBEQ", 1, 1, 6));
    put(0x10, vu::kUpperNop | vu::kI, 0x3F800000);
    put(0x20, vu::kUpperNop | vu::kI, 0x40000000);
    end(0x40);
    runVu1OnVuJit(startRun(memories, 0));
    EXPECT_EQ(vu1Tpc(), 0x50u / 8);
    EXPECT_EQ(regs.vi[vuJit::kViI].lane[0], 0x40000000u) << "the B target ran as the IBEQ's delay slot";
    EXPECT_TRUE(logged("vuJit1: IBEQ in B delay slot! [0008]"));
}

TEST_F(VuBlockCompilerTest, RoomCheckStopsAtTheBlockAndTheNextSliceResumesAfterTheReset)
{
    nop(0x80);
    end(0x88);
    end(kWarmUpPc);
    runVu1OnVuJit(startRun(memories, kWarmUpPc));
    vuJit::VuJitState& state = vu1State();
    uint8_t* const limit = state.codeLimit;
    // The largest block no longer fits in front of the emit position.
    state.codeLimit = state.codePtr + vuJit::kLargestBlockBytes / 2 - vuJit::kCodeAreaMarginBytes;

    execute(0x80, 1000, false);
    EXPECT_TRUE(running()) << "VU1 still running";
    EXPECT_EQ(vu1Tpc(), 0x80u / 8);
    EXPECT_EQ(state.programCount, 0) << "the cache was reset after the run";
    EXPECT_EQ(state.codePtr, state.codeStart);

    state.codeLimit = limit;
    vuJitCpu1.execute(1000);
    EXPECT_FALSE(running());
    EXPECT_EQ(vu1Tpc(), 0x98u / 8);
}

} // namespace
