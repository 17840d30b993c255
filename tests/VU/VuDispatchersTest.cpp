// The dispatchers and entries: cycle accounting, the masked start address,
// what the start dispatcher loads, and the deferred cache-limit reset.
#include "VuTestSupport.h"

namespace {

using namespace vu_test;
using namespace x86Emitter;

// Runs VU1 through the generated dispatchers and checks the state they load, update and leave
// behind. The tests first make a normal run, so that the code cache and a compiled program exist,
// then change the JIT state or a block and run or search again. The cache, its write pointer and
// the program counters are shared by those steps, so a test that emits code or moves a limit has
// to keep them consistent.
class VuDispatchersTest : public VuJitTest {};

TEST_F(VuDispatchersTest, CleanUpCountsTheBudgetSpent)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    // Cycles spent are the budget less what is left, with a negative rest counted as zero: -5 left
    // of 1000 gives 1000, 100 left gives 900. The result replaces cyclesLeft and is added to VU1's
    // cycle counter.
    const struct {
        int32_t left;
        int32_t ran;
    } cases[] = {{-5, 1000}, {100, 900}, {0, 1000}, {1000, 0}};
    for (const auto& c : cases) {
        xSetPtr(state.codePtr);
        state.cycleBudget = 1000;
        state.cyclesLeft = c.left;
        // The counter keeps adding up over the cases, so only the difference belongs to this one.
        const uint64_t before = vuJit::vuRegs[1].cycle;
        vuJit::cleanUp1();
        EXPECT_EQ(state.cyclesLeft, c.ran) << c.left;
        EXPECT_EQ(vuJit::vuRegs[1].cycle - before, static_cast<uint64_t>(c.ran));
        EXPECT_EQ(state.resetPending, 0u);
    }
}

TEST_F(VuDispatchersTest, StartAddressPastMicroMemoryIsMasked)
{
    runVu1OnVuJit(startRun(memories, 0));
    // This test drives the CPU object directly, so it sets the running bit and the start position
    // itself; 0x4010 wraps at 0x4000 bytes to 0x10, pair 2.
    vuJit::vpuStat() = vuJit::kVpuStatVu1Running;
    vu1Tpc() = 0x4010 >> 3;
    vuJitCpu1.setStartPC(0x4010);
    vuJitCpu1.execute(100);
    EXPECT_EQ(vu1Tpc(), 0x10u / 8) << "the block compiled for 0x0010 ran (once round micro memory)";
    EXPECT_EQ(vuJit::vpuStat() & vuJit::kVpuStatVu1Running, 0u);
}

// MOVAPS faults on an address that is not 16-byte aligned.
alignas(16) uint32_t g_pq[4];
uint32_t g_status[4];

TEST_F(VuDispatchersTest, StartLoadsPqAndFlagInstancesFromTheRegisters)
{
    runVu1OnVuJit(startRun(memories, 0));
    // Swaps the compiled block for a stub that stores the registers as the dispatcher left them,
    // before any program code can change them. The earlier run is what compiled that block.
    replaceBlock(0, [] {
        xEmitStoreVector(xMOVAPS, xPtr128(g_pq), XMM15);
        const xRegister instances[4] = {R12D, R13D, R14D, R15D};
        for (int i = 0; i < 4; ++i)
            xEmitMov(xPtr32(&g_status[i]), instances[i]);
        clearVu1Running();
        leaveToExit();
    });
    vuJit::VuRegisters& vu1 = vuJit::vuRegs[1];
    vu1.vi[vuJit::kViQ].lane[0] = 0x11;
    vu1.vi[vuJit::kViP].lane[0] = 0x22;
    vu1.pendingQ = 0x33;
    vu1.pendingP = 0x44;
    for (uint32_t i = 0; i < 4; ++i) {
        vu1.statusFlagInstances[i] = 0x100 + i;
        vu1.macFlagInstances[i] = 0x200 + i;
        vu1.clipFlagInstances[i] = 0x300 + i;
    }
    runVu1OnVuJit(startRun(memories, 0));
    // XMM15 holds Q, pending Q, P and pending P in that order; the four distinct values would show
    // swapped lanes.
    EXPECT_EQ(g_pq[0], 0x11u);
    EXPECT_EQ(g_pq[1], 0x33u);
    EXPECT_EQ(g_pq[2], 0x22u);
    EXPECT_EQ(g_pq[3], 0x44u);
    // Status instances travel in R12D to R15D, while the MAC and clip instances are copied to the
    // JIT state in memory.
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g_status[i], 0x100 + i);
        EXPECT_EQ(vu1State().macFlagInstances[i], 0x200 + i);
        EXPECT_EQ(vu1State().clipFlagInstances[i], 0x300 + i);
    }
}

TEST_F(VuDispatchersTest, CacheLimitResetWaitsUntilTheDispatcherReturned)
{
    runVu1OnVuJit(startRun(memories, 0x40));
    vuJit::VuJitState& state = vu1State();
    uint8_t* const limit = state.codeLimit;
    state.codeLimit = state.codeStart;  // any code is past it
    runVu1OnVuJit(startRun(memories, 0x80));
    // Put back before the next run, which would otherwise pass the limit and reset the cache
    // again.
    state.codeLimit = limit;
    EXPECT_EQ(state.resetPending, 0u);
    EXPECT_EQ(state.codePtr, state.codeStart);
    EXPECT_EQ(state.programCount, 0);
    EXPECT_EQ(vu1Tpc(), 0x80u / 8) << "the run itself completed";
    EXPECT_EQ(calibrateTsc().cacheResets, 1u);

    runVu1OnVuJit(startRun(memories, 0x80));
    EXPECT_EQ(state.programVerified, 1) << "the next run compiles anew";
}

TEST_F(VuDispatchersTest, ProgramCountPastItsBoundResets)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    // With the counter already at its bound, the single program compiled next goes past it; both
    // counts then read 0 because the reset follows the run.
    state.programsSinceReset = vuJit::kMaxProgramsPerReset;
    runVu1OnVuJit(startRun(memories, 0x8));  // one more program
    EXPECT_EQ(state.programCount, 0);
    EXPECT_EQ(state.programsSinceReset, 0u);
}

TEST_F(VuDispatchersTest, JumpTargetSearchIsCachedPerBlock)
{
    runVu1OnVuJit(startRun(memories, 0));
    vuJit::VuJitState& state = vu1State();
    vuJit::MicroBlock caller{};
    // A search may compile, so the emitter has to point at free cache space first.
    xSetPtr(state.codePtr);
    const uint8_t* first = vuJit::searchProgram1(0x100, &caller);
    ASSERT_NE(caller.jumpCache, nullptr);
    const int32_t programs = state.programCount;
    EXPECT_EQ(vuJit::searchProgram1(0x100, &caller), first);
    EXPECT_EQ(state.programCount, programs);
    EXPECT_EQ(vuJit::vuRegs[1].startPc, 0x100u);

    vuJitCpu1.clear(0, 0x4000);
    // Emptying the entry shows that the pointer comes from a new search; micro memory has not
    // changed, so that search finds the same program.
    caller.jumpCache[0x100 / 8].code = nullptr;
    EXPECT_EQ(vuJit::searchProgram1(0x100, &caller), first) << "searched again after clear";
    // A target far past the tables stays inside them.
    EXPECT_NE(vuJit::searchProgram1(0xFFFFFFF8, &caller), nullptr);
    // The search allocated this array for a block that lives on the stack here, so the test frees
    // it.
    delete[] caller.jumpCache;
    // Takes in the code the searches emitted, so that later compiles are placed behind it.
    state.codePtr = xGetPtr();
}

} // namespace
