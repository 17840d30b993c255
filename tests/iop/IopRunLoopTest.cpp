// IOP time and nested guest calls: the EE-cycle remainder, idle time, stacks
// per call depth, step counts, the outside-RAM stop, the depth limit, and the
// interrupt and callback queues.
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/IopLogText.h"

#include <gtest/gtest.h>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

struct Emulator : ::testing::Test {
    iop_test::FakeIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
};

}  // namespace

TEST_F(Emulator, EeCyclesAreConvertedWithARemainder)
{
    front->advanceEeCycles(5);
    EXPECT_EQ(impl.time, 0u);
    EXPECT_EQ(impl.eeCycleRemainder, 5u);
    front->advanceEeCycles(5);
    EXPECT_EQ(impl.time, 1u);
    EXPECT_EQ(impl.eeCycleRemainder, 2u);
}

TEST_F(Emulator, IdleTimeJumpsToTheTarget)
{
    front->runCycles(1000);
    EXPECT_EQ(impl.time, 1000u);
    EXPECT_EQ(impl.stepCount, 0u);
}

TEST_F(Emulator, AnImmediateReturnCostsTwoStepsAndAnswersV0)
{
    place(impl.bus, 0x2000, {jr(31), addiu(2, 0, 42)});
    EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), 42u);
    EXPECT_EQ(impl.stepCount, 2u);
    EXPECT_EQ(impl.time, 2u);
    EXPECT_EQ(impl.callDepth, 0);
    EXPECT_EQ(impl.currentContext, nullptr);
}

TEST_F(Emulator, ArgumentsAndGpReachTheCall)
{
    place(impl.bus, 0x2000, {addu(2, 4, 5), addu(2, 2, 6), addu(2, 2, 7), jr(31), addu(2, 2, 28)});
    EXPECT_EQ(impl.callGuest(0x2000, 1, 2, 3, 4, 100), 110u);
}

TEST_F(Emulator, EachNestingLevelGetsItsOwnStack)
{
    // A guest function that reports its sp; the nesting is driven from the host
    // side the way library handlers nest calls.
    place(impl.bus, 0x2000, {jr(31), addu(2, 29, 0)});
    std::vector<uint32_t> stacks;
    std::function<void(int)> nest = [&](int levels) {
        stacks.push_back(impl.callGuest(0x2000, 0, 0, 0, 0, 0));
        if (levels > 1) {
            IopCpuContext outer;
            outer.gpr[reg::sp] = stacks.back();
            IopCpuContext* saved = impl.currentContext;
            impl.currentContext = &outer;
            ++impl.callDepth;
            nest(levels - 1);
            --impl.callDepth;
            impl.currentContext = saved;
        }
    };
    nest(9);
    const std::vector<uint32_t> expected = {0x1FFEE0, 0x1FDEE0, 0x1FBEE0, 0x1F9EE0, 0x1F7EE0,
                                            0x1F5EE0, 0x1F3EE0, 0x1F3EA0, 0x1F3E60};
    EXPECT_EQ(stacks, expected);
}

TEST_F(Emulator, ExecutionOutsideRamStopsTheCallWithItsV0)
{
    place(impl.bus, 0x2000, {addiu(2, 0, 7), j(0x00300000), nop});
    EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), 7u);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0], (std::pair<int, std::string>{3, "[IOP] execution outside RAM pc=0x300000"}));
}

TEST_F(Emulator, ABudgetStopsAnEndlessLoop)
{
    place(impl.bus, 0x2000, {beq(0, 0, -1), addiu(2, 2, 1)});
    EXPECT_EQ(impl.callGuestWithBudget(0x2000, 0, 0, 0, 0, 0, 100), 50u);
    EXPECT_EQ(impl.stepCount, 100u);
}

TEST_F(Emulator, CallsPastTheDepthLimitAreRefused)
{
    place(impl.bus, 0x2000, {jr(31), addiu(2, 0, 1)});
    impl.callDepth = 256;
    EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), 0u);
    EXPECT_EQ(impl.callDepth, 256);
    EXPECT_EQ(impl.stepCount, 0u);
    ASSERT_EQ(host.lines.size(), 1u);
    EXPECT_EQ(host.lines[0].first, 3);
    impl.callDepth = 255;
    EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), 1u);
}

TEST_F(Emulator, AnEnabledPendingInterruptEntersTheVector)
{
    IopCpuContext context;
    context.pc = 0x2000;
    context.cop0[cop0::status] = 1;
    impl.bus.write32(kIopIMask, 1);
    ASSERT_TRUE(impl.stepContext(context));
    // Nothing on the bus sets I_STAT, so the context runs on.
    EXPECT_EQ(context.pc, 0x2004u);
}

TEST_F(Emulator, SoundDmaInterruptsAreQueuedOncePerNumberWithTheNewestTime)
{
    place(impl.bus, 0x2000, {lui(8, 0x1F80), ori(8, 8, 0x10C8), lui(9, 0x0100), sw(9, 8, 0), sw(9, 8, 0), jr(31), nop});
    impl.callGuest(0x2000, 0, 0, 0, 0, 0);
    ASSERT_EQ(impl.interruptQueue.size(), 1u);
    EXPECT_EQ(impl.interruptQueue.begin()->first, 36);
    EXPECT_EQ(impl.interruptQueue.begin()->second, 4u + 64);  // the second store, made at time 4
    front->runCycles(100);
    EXPECT_TRUE(impl.interruptQueue.empty());
}

TEST_F(Emulator, CallbacksRunOnceTheirDelayHasPassed)
{
    // The callback stores its argument at 0x3000.
    place(impl.bus, 0x2000, {lui(8, 0), ori(8, 8, 0x3000), jr(31), sw(4, 8, 0)});
    impl.queueCallback({0x2000, 0, 0x55});
    front->runCycles(128);
    EXPECT_EQ(impl.bus.read32(0x3000), 0u);
    // Due now: the next turn delivers it.
    front->runCycles(1);
    EXPECT_EQ(impl.bus.read32(0x3000), 0x55u);
    EXPECT_TRUE(impl.callbackQueue.empty());
}

TEST_F(Emulator, ResetStartsTimeAndModulesOver)
{
    front->runCycles(10);
    impl.nextModuleId = 5;
    impl.arenaCursor = 0x20000;
    front->reset();
    EXPECT_EQ(impl.time, 0u);
    EXPECT_EQ(impl.stepCount, 0u);
    EXPECT_EQ(impl.nextModuleId, 1);
    EXPECT_EQ(impl.arenaCursor, 0x10000u);
}

TEST_F(Emulator, FrontMemoryTakesOnlyTheRamWindows)
{
    uint32_t word = 0x12345678;
    EXPECT_TRUE(front->writeMemory(0x80001000, &word, 4));
    EXPECT_FALSE(front->readMemory(0x20000000, &word, 4));
    EXPECT_FALSE(front->isValidRange(0x1FFFFE, 4));
    EXPECT_TRUE(front->isValidRange(0xA01FFFFC, 4));
    EXPECT_EQ(front->allocateHeap(1, 0), 0x120000u);
    EXPECT_TRUE(front->freeHeap(0x120000));
}

// Empty RAM runs as no-operations, one step and one cycle a word, whether the
// run loop takes the words one at a time or crosses them together; a call
// that crossed a long run of them is named in the log.
TEST_F(Emulator, ZeroWordsCostAStepEach)
{
    struct Case {
        const char* name;
        uint32_t start;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> code;
        uint32_t budget;
        uint32_t v0;
        uint64_t steps;
        const char* logged;  // "": no line
    };
    const std::vector<Case> cases = {
        // 1000 zero words, then the return: the first is stepped, the rest crossed.
        {"run to a return", 0x2000, {{0x2FA0, {jr(31), addiu(2, 0, 9)}}}, 2000000, 9, 1002, " ran 999 zero words"},
        {"budget ends inside the run", 0x2000, {{0x2FA0, {jr(31), addiu(2, 0, 9)}}}, 500, 0, 500,
         " ran 499 zero words"},
        // The load lands during the first zero word.
        {"load in flight", 0x2000, {{0x2000, {lw(2, 0, 0x3000)}}, {0x2100, {jr(31), nop}}, {0x3000, {77}}}, 2000000,
         77, 66, ""},
        // A zero word in a delay slot goes to the branch target, not on.
        {"branch over zero words", 0x2000, {{0x2000, {beq(0, 0, 63), nop}}, {0x2100, {jr(31), addiu(2, 2, 3)}}},
         2000000, 3, 4, ""},
        // A reserved instruction sends the guest to the empty vector, and the
        // zero words lead back to it: an endless loop the budget ends.
        {"exception loop", 0x2000, {{0x2000, {0xFC000000u}}}, 100000, 0, 100000, " ran 99950 zero words"},
        {"zero words to the end of RAM", 0x1FFF00, {{0x1FFF00, {addiu(2, 0, 4)}}}, 2000000, 4, 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front->reset();
        host.lines.clear();
        impl.bus.clearBlock(0, kIopRamSize);
        for (const auto& [address, words] : c.code)
            for (size_t i = 0; i < words.size(); ++i)
                impl.bus.write32(address + uint32_t(4 * i), words[i]);
        EXPECT_EQ(impl.callGuestWithBudget(c.start, 0, 0, 0, 0, 0, c.budget), c.v0);
        EXPECT_EQ(impl.stepCount, c.steps);
        EXPECT_EQ(impl.time, c.steps);
        if (*c.logged)
            EXPECT_TRUE(host.logged(std::string("function=0x") + lowerHex(c.start) + c.logged));
        else
            EXPECT_FALSE(host.logged("empty RAM"));
    }
}

// A handler that becomes due in the middle of a zero run runs then, not after
// it: it writes a return with v0 = 2 part way along the run, which a guest
// that crossed the whole run would miss for the return with v0 = 1 at its end.
TEST_F(Emulator, ZeroWordsWaitForAQueuedInterrupt)
{
    constexpr uint32_t kHandler = 0x8000;
    constexpr int32_t kSoundDmaInterrupt = 36;
    struct Case {
        const char* name;
        bool interrupt;  // else a queued callback
    };
    for (const Case c : {Case{"sound DMA interrupt", true}, Case{"queued callback", false}}) {
        SCOPED_TRACE(c.name);
        front->reset();
        impl.bus.clearBlock(0, kIopRamSize);
        place(impl.bus, kHandler,
              {lui(8, jr(31) >> 16), ori(8, 8, jr(31) & 0xFFFF), sw(8, 0, 0x2300), lui(8, addiu(2, 0, 2) >> 16),
               ori(8, 8, addiu(2, 0, 2) & 0xFFFF), sw(8, 0, 0x2304), jr(31), nop});
        place(impl.bus, 0x2400, {jr(31), addiu(2, 0, 1)});
        if (c.interrupt) {
            // The store completes a sound DMA; its interrupt is due 64 cycles on.
            place(impl.bus, 0x2000, {lui(8, 0x1F80), ori(8, 8, 0x10C8), lui(9, 0x0100), sw(9, 8, 0)});
            IopCpuContext call;
            call.gpr[reg::a0] = uint32_t(kSoundDmaInterrupt);
            call.gpr[reg::a2] = kHandler;
            ASSERT_TRUE(impl.interrupts.handleIntrman(4, call, impl));
            ASSERT_TRUE(impl.interrupts.handleIntrman(6, call, impl));
        } else {
            // Due 128 cycles on, after four plain instructions.
            place(impl.bus, 0x2000, {addiu(8, 0, 1), addiu(8, 0, 2), addiu(8, 0, 3), addiu(8, 0, 4)});
            impl.queueCallback({kHandler, 0, 0});
        }
        EXPECT_EQ(impl.callGuest(0x2000, 0, 0, 0, 0, 0), 2u);
        // The caller's 4 + 188 zero words + 2, and the handler's 8.
        EXPECT_EQ(impl.stepCount, 4u + 188 + 2 + 8);
        EXPECT_TRUE(impl.interruptQueue.empty());
        EXPECT_TRUE(impl.callbackQueue.empty());
    }
}
