// The countdown budget of generated code: while the devices only count time
// it reaches past the device batch to their next event, and the devices end
// as under batches; an event, a busy or unknown IOP or a pending drain keeps
// the batch; handing a long budget back commits it.
#include "kernel/EeKernel.h"
#include "KernelFixture.h"
#include "RuntimeHotPaths.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kernel_test;

namespace {

constexpr int kBackEdgeUnits = 32;

// An IOP with one thread delayed until `wake` (IOP cycles), reached like the
// real one: nothing happens while an advance stays at or before the wake;
// the advance past it runs the thread, which then sleeps for good.
struct DelayedThreadIop : IopSide {
    EeKernel* kernel = nullptr;
    uint64_t wake = ~uint64_t(0);
    bool canTell = true;
    uint64_t time = 0;
    uint64_t remainder = 0;    // EE cycles short of the next IOP cycle
    uint64_t ranFrom = 0;      // IOP time the thread ran from, 0 before
    uint64_t ranAtUnits = 0;   // the EE clock of the feed that ran it

    void advanceEeCycles(uint64_t eeCycles) override
    {
        const uint64_t sum = remainder + eeCycles;
        remainder = sum % kEeCyclesPerIopCycle;
        const uint64_t cycles = sum / kEeCyclesPerIopCycle;
        if (ranFrom == 0 && time + cycles > wake) {
            ranFrom = wake;
            ranAtUnits = kernel->executedUnits;
        }
        time += cycles;
    }
    uint64_t eeCycleRemainder() const override { return remainder; }
    uint64_t quietCycles() const override
    {
        if (!canTell)
            return 0;
        if (ranFrom != 0)
            return ~uint64_t(0);
        return wake > time ? wake - time : 0;
    }
};

class ExecutionBudgetTest : public KernelTest {
protected:
    DelayedThreadIop& installIop(uint64_t wake, bool canTell)
    {
        auto iop = std::make_unique<DelayedThreadIop>();
        iop->kernel = kernel;
        iop->wake = wake;
        iop->canTell = canTell;
        DelayedThreadIop& ref = *iop;
        runtime->setIopSide(std::move(iop));
        return ref;
    }

    // What generated code does for a loop of `edges` back-edges and a
    // return: counts down, refills when the countdown runs out, hands the
    // budget back before it returns. Answers the refills; stops at a yield.
    int runLoop(int edges, bool* yielded = nullptr)
    {
        int64_t budget = runtime->executionBudget();
        int refills = 0;
        for (int i = 0; i < edges; ++i) {
            if ((budget -= kBackEdgeUnits) < 0) {
                runtime->setExecutionBudget(budget);
                ++refills;
                if (runtime->refillExecutionBudget()) {
                    if (yielded)
                        *yielded = true;
                    return refills;
                }
                budget = runtime->executionBudget();
            }
        }
        runtime->setExecutionBudget(budget);
        return refills;
    }

    void clearBudget()
    {
        kernel->budgetArmed = kernel->budgetRemaining = 0;
        kernel->longBudget = 0;
    }

    void countingTimers()
    {
        auto& timers = runtime->memory.timers;
        timers[0].mode = timer_mode::cue;                              // bus clock
        timers[1].mode = timer_mode::cue | 1;                          // bus clock / 16
        timers[2].mode = timer_mode::cue | 2 | timer_mode::cmpe;       // bus clock / 256
        timers[2].compare = 0xFFFF;                                    // far away
    }
};

TEST_F(ExecutionBudgetTest, QuietDevicesLetOneBudgetSpanManyBatchesAndEndAsUnderBatches)
{
    // The IOP thread wakes at IOP cycle 5,000, EE unit 40,000: inside what
    // the first long budget covers.
    struct Outcome {
        int refills = 0;
        uint32_t counts[3] = {};
        uint64_t remainders[3] = {};
        uint64_t iopTime = 0, ranFrom = 0, ranAtUnits = 0;
    };
    auto run = [&](bool canTell) {
        kernel->reset(rdram, *ctx);
        countingTimers();
        DelayedThreadIop& iop = installIop(5000, canTell);
        Outcome outcome;
        {
            NoYieldScope noYield(kernel);
            outcome.refills = runLoop(3000);
        }
        kernel->foldBudget();
        kernel->pollEvents();  // feeds the rest
        for (int n = 0; n < 3; ++n) {
            outcome.counts[n] = runtime->memory.timers[n].count;
            outcome.remainders[n] = runtime->memory.timers[n].remainder;
        }
        outcome.iopTime = iop.time;
        outcome.ranFrom = iop.ranFrom;
        outcome.ranAtUnits = iop.ranAtUnits;
        EXPECT_EQ(kernel->executedUnits, 3000u * kBackEdgeUnits);
        EXPECT_EQ(kernel->pendingUnits, 0u);
        return outcome;
    };
    const Outcome batched = run(false);
    const Outcome quiet = run(true);

    EXPECT_GT(batched.refills, 80);
    EXPECT_LT(quiet.refills, 20);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(quiet.counts[n], batched.counts[n]) << "timer " << n;
        EXPECT_EQ(quiet.remainders[n], batched.remainders[n]) << "timer " << n;
    }
    EXPECT_EQ(quiet.iopTime, batched.iopTime);
    // The thread runs from its wake either way; the long budget ends there,
    // so the EE sees it no later than under batches.
    EXPECT_EQ(quiet.ranFrom, 5000u);
    EXPECT_EQ(batched.ranFrom, 5000u);
    EXPECT_GE(quiet.ranAtUnits, 40000u);
    EXPECT_LT(quiet.ranAtUnits, 40000u + 2 * kBackEdgeUnits);
    EXPECT_LE(quiet.ranAtUnits, batched.ranAtUnits);
    EXPECT_LT(batched.ranAtUnits, 40000u + kEeDeviceBatchUnits + kBackEdgeUnits);
}

TEST_F(ExecutionBudgetTest, AnArmedTimerCompareEndsTheBudgetAtItsEvent)
{
    runMain();
    kernel->earliestDueUnits = 0;  // no V-blank in the way
    kernel->sliceEnd = ~uint64_t(0) >> 1;
    installIop(~uint64_t(0), true);
    EeTimer& timer = runtime->memory.timers[0];
    timer.mode = timer_mode::cue | timer_mode::cmpe;  // bus clock: one tick per two units
    timer.compare = 3000;                             // at unit 6,000

    bool yielded = false;
    const int refills = runLoop(10000, &yielded);
    EXPECT_TRUE(yielded);
    EXPECT_LE(refills, 3);
    EXPECT_GE(kernel->executedUnits, 6000u);
    EXPECT_LT(kernel->executedUnits, 6000u + 2 * kBackEdgeUnits);
    EXPECT_EQ(kernel->pendingTimerInterrupts, 1u);
    EXPECT_TRUE(timer.mode & timer_mode::equf);
}

TEST_F(ExecutionBudgetTest, AnEventInsideTheBatchABusyOrUnknownIopOrADrainKeepTheBatch)
{
    struct Case {
        const char* name;
        uint64_t iopWake;
        bool canTell;
        uint32_t compareTicks;  // timer 0, 0 for none
        bool fifoFilled;
        bool timerInterruptPending;
    } cases[] = {
        {"quiet", ~uint64_t(0), true, 0, false, false},
        {"IOP that cannot tell", ~uint64_t(0), false, 0, false, false},
        {"IOP thread due inside the batch", 60, true, 0, false, false},
        {"compare inside the batch", ~uint64_t(0), true, 200, false, false},
        {"GIF FIFO to drain", ~uint64_t(0), true, 0, true, false},
        {"timer interrupt not yet raised", ~uint64_t(0), true, 0, false, true},
    };
    for (const Case& c : cases) {
        kernel->reset(rdram, *ctx);
        clearBudget();
        installIop(c.iopWake, c.canTell);
        if (c.compareTicks) {
            runtime->memory.timers[0].mode = timer_mode::cue | timer_mode::cmpe;
            runtime->memory.timers[0].compare = c.compareTicks;
        }
        if (c.fifoFilled)
            runtime->memory.ioRegisters[kGifStat] = 5u << 24;
        kernel->pendingTimerInterrupts = c.timerInterruptPending ? 1u : 0u;
        NoYieldScope noYield(kernel);
        kernel->addExecutedUnits(100);
        runtime->setExecutionBudget(-1);
        ASSERT_FALSE(runtime->refillExecutionBudget()) << c.name;
        const int64_t batchLeft = int64_t(kEeDeviceBatchUnits) - int64_t(kernel->pendingUnits);
        if (c.name == std::string("quiet")) {
            EXPECT_EQ(runtime->executionBudget(), int64_t(kEeLongestBudgetUnits)) << c.name;
            EXPECT_EQ(kernel->longBudget, 1u);
        } else {
            EXPECT_EQ(runtime->executionBudget(), batchLeft) << c.name;
            EXPECT_EQ(kernel->longBudget, 0u) << c.name;
        }
        kernel->pendingTimerInterrupts = 0;
    }
    // A feed drains the FIFO; the next refill reaches past the batch again.
    kernel->reset(rdram, *ctx);
    clearBudget();
    installIop(~uint64_t(0), true);
    runtime->memory.ioRegisters[kGifStat] = 5u << 24;
    NoYieldScope noYield(kernel);
    runtime->setExecutionBudget(-1);
    runtime->refillExecutionBudget();
    EXPECT_EQ(kernel->longBudget, 0u);
    runtime->setExecutionBudget(-1);
    runtime->refillExecutionBudget();  // charges to the batch's end and feeds
    EXPECT_EQ(runtime->memory.ioRegisters[kGifStat], 0u);
    EXPECT_EQ(kernel->longBudget, 1u);
}

TEST_F(ExecutionBudgetTest, HandingBackALongBudgetFeedsAFullBatchAndEndsItAtTheBatch)
{
    installIop(~uint64_t(0), true);
    runtime->memory.timers[0].mode = timer_mode::cue;
    NoYieldScope noYield(kernel);
    runtime->setExecutionBudget(-1);
    runtime->refillExecutionBudget();
    ASSERT_EQ(kernel->longBudget, 1u);
    const uint64_t before = kernel->executedUnits;
    const int64_t handedOut = runtime->executionBudget();

    // A read of the cycle count after 5,000 units: charged and fed whole.
    runtime->setExecutionBudget(handedOut - 5000);
    EXPECT_EQ(runtime->readCycleCount(), uint32_t(before + 5000));
    EXPECT_EQ(kernel->pendingUnits, 0u);
    EXPECT_EQ(runtime->memory.timers[0].count, uint32_t((before + 5000) / 2));
    // What the code takes back ends with the batch: the runtime call may
    // change what the devices will do.
    EXPECT_EQ(runtime->executionBudget(), int64_t(kEeDeviceBatchUnits));
    EXPECT_EQ(kernel->longBudget, 0u);

    // Code that goes on with the budget it held, as after a guest call that
    // never entered the runtime, is charged what it used.
    runtime->setExecutionBudget(-1);
    runtime->refillExecutionBudget();
    ASSERT_EQ(kernel->longBudget, 1u);
    const int64_t held = runtime->executionBudget();
    const uint64_t start = kernel->executedUnits;
    runtime->setExecutionBudget(held - 100);
    runtime->setExecutionBudget(held - 3000);
    EXPECT_EQ(runtime->readCycleCount(), uint32_t(start + 3000));
    EXPECT_EQ(runtime->executionBudget(), int64_t(kEeDeviceBatchUnits) - int64_t(kernel->pendingUnits));

    // A batch budget handed back with less than a batch pending waits.
    runtime->setExecutionBudget(1024 - 300);
    kernel->foldBudget();
    EXPECT_EQ(kernel->pendingUnits, 300u);
    EXPECT_EQ(runtime->executionBudget(), 1024 - 300);
}

TEST_F(ExecutionBudgetTest, CodeThatCallsOutWithinTheFirstBatchKeepsToBatchesForAFewRefills)
{
    installIop(~uint64_t(0), true);
    NoYieldScope noYield(kernel);
    auto refill = [&] {
        runtime->setExecutionBudget(-1);
        runtime->refillExecutionBudget();
        return kernel->longBudget;
    };
    ASSERT_EQ(refill(), 1u);
    runtime->setExecutionBudget(runtime->executionBudget() - 40);  // a call out soon after
    (void)runtime->executionBudget();
    int batchRefills = 0;
    while (refill() == 0)
        ++batchRefills;
    EXPECT_EQ(batchRefills, 8);
    // Used past its first batch, a long budget handed back leaves no pause.
    runtime->setExecutionBudget(runtime->executionBudget() - 2000);
    (void)runtime->executionBudget();
    EXPECT_EQ(refill(), 1u);
}

}  // namespace
