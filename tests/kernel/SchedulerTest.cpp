// The scheduler and the execution accounting: slices, batches fed to the
// devices, switches at accounting points and in kernel calls, idle waits that
// jump guest time to the next event, and the ways out of the loop.
#include "kernel/EeKernel.h"
#include "kernel/KernelSleepStats.h"
#include "KernelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace kernel_test;
using lyr_test::kModuleBase;

namespace {

constexpr uint32_t kRecordAndReturn = kModuleBase + 0x10;
constexpr uint32_t kWaitForEvent = kModuleBase + 0x20;
constexpr uint32_t kAfterWait = kModuleBase + 0x24;
constexpr uint32_t kThrows = kModuleBase + 0x30;
constexpr uint32_t kMissing = kModuleBase + 0x40;
constexpr uint32_t kStopRun = kModuleBase + 0x50;
constexpr uint32_t kHandler = kModuleBase + 0x60;
constexpr uint32_t kHandlerRest = kModuleBase + 0x64;
constexpr uint32_t kExitAndDelete = kModuleBase + 0x70;

int32_t urgentId = 0;

std::vector<std::string> trace;

std::string who(PS2Runtime* runtime)
{
    return std::to_string(runtime->eeKernel().currentThreadId());
}

// A thread function that records itself and returns (pc 0 ends the thread).
void recordAndReturn(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    trace.push_back("run " + who(runtime));
    ctx->pc = uint32_t(ctx->gpr[guest_reg::ra].u64[0]);
}

// Blocks on host event (1, 7) like an SDK function; resumes at kAfterWait.
void waitForEvent(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    if (ctx->pc == kAfterWait) {
        trace.push_back("resumed " + who(runtime) + " v0=" + std::to_string(ctx->gpr[guest_reg::v0].s64[0]));
        ctx->pc = 0;
        return;
    }
    trace.push_back("wait " + who(runtime));
    ctx->pc = kAfterWait;
    runtime->eeKernel().waitHostEvent(kWaitHostEvent, 1, 7, [](const R5900Context& live, R5900Context&) {
        trace.push_back("continuation v0=" + std::to_string(live.gpr[guest_reg::v0].s64[0]));
    });
}

void throwsHostError(uint8_t*, R5900Context*, PS2Runtime*)
{
    throw std::runtime_error("guest code failed");
}

void stopRun(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    trace.push_back("stop " + who(runtime));
    runtime->requestStop();
    ctx->pc = 0;
}

// An interrupt handler that wakes a more urgent thread in interrupt form, then
// reaches an accounting point before it finishes.
void interruptHandler(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    if (ctx->pc == kHandlerRest) {
        trace.push_back("handler ends on " + who(runtime) + " interrupt=" + std::to_string(kernel.interruptContext));
        ctx->pc = 0;
        return;
    }
    trace.push_back("handler on " + who(runtime) + " interrupt=" + std::to_string(kernel.interruptContext));
    kernel.wakeupThread(urgentId, true);
    kernel.checkPreemption(true);  // the interrupt form never switches here
    ctx->pc = kHandlerRest;
    if (kernel.noteExecuted(8))
        return;
    trace.push_back("not reached");
}

void exitAndDelete(uint8_t*, R5900Context*, PS2Runtime* runtime)
{
    trace.push_back("exit " + who(runtime));
    runtime->eeKernel().exitCurrentThread(true);
}

class SchedulerTest : public KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        trace.clear();
        setFunction(kRecordAndReturn, recordAndReturn);
        setFunction(kWaitForEvent, waitForEvent);
        setFunction(kAfterWait, waitForEvent);
        setFunction(kThrows, throwsHostError);
        setFunction(kStopRun, stopRun);
        setFunction(kHandler, interruptHandler);
        setFunction(kHandlerRest, interruptHandler);
        setFunction(kExitAndDelete, exitAndDelete);
    }
};

TEST_F(SchedulerTest, UnitsReachTheDevicesInBatches)
{
    EeTimer& timer = runtime->memory.timers[0];
    timer.mode = timer_mode::cue;  // bus clock: one tick per two units
    EXPECT_FALSE(kernel->accountExecution(0));
    EXPECT_EQ(kernel->executedUnits, 1u);
    kernel->accountExecution(999);
    EXPECT_EQ(timer.count, 0u);
    kernel->accountExecution(40);  // 1,040 pending: fed whole
    EXPECT_EQ(timer.count, 520u);
    EXPECT_EQ(kernel->pendingUnits, 0u);
}

TEST_F(SchedulerTest, ASliceEndsOnlyWithAnEqualOrBetterThreadReady)
{
    runMain();
    int32_t old = 0;
    kernel->changePriority(0, 10, false, old);
    kernel->earliestDueUnits = 0;  // no V-blank in the way
    kernel->sliceEnd = 100;
    createAndStart(11);
    EXPECT_FALSE(kernel->accountExecution(100));
    EXPECT_EQ(kernel->sliceEnd, kernel->executedUnits + 0x10000);

    createAndStart(10);
    kernel->sliceEnd = kernel->executedUnits + 1;
    EXPECT_TRUE(kernel->noteExecuted(1));
    EXPECT_TRUE(kernel->switchRequested);
    EXPECT_TRUE(kernel->sliceExpired);
    EXPECT_TRUE(kernel->yieldRequested);

    // The slice's end puts the thread behind its equal.
    kernel->applyPendingSwitch();
    EXPECT_EQ(kernel->readyQueues[10].back(), 1);
}

TEST_F(SchedulerTest, NoYieldScopeHoldsBackEveryYield)
{
    runMain();
    NoYieldScope scope(kernel);
    kernel->requestStop();
    kernel->sliceEnd = 0;
    EXPECT_FALSE(kernel->noteExecuted(8));
    // A switch asked for inside the scope waits for the next accounting point.
    kernel->switchRequested = 1;
    kernel->rescheduleRequested = 0;
    kernel->checkPreemption(false);
    EXPECT_TRUE(kernel->rescheduleRequested);
    EXPECT_EQ(kernel->currentThreadId(), 1);
}

TEST_F(SchedulerTest, KernelCallPreemptionPutsTheCallerFirstAndUnwinds)
{
    runMain();
    int32_t old = 0;
    kernel->changePriority(0, 10, false, old);
    createAndStart(10);
    const int32_t urgent = create(5);
    ASSERT_EQ(kernel->startThread(urgent, 0, *ctx, false), 0);
    EXPECT_THROW(kernel->checkPreemption(false), EeDispatcherTransfer);
    EXPECT_EQ(kernel->readyQueues[10].front(), 1);
    EXPECT_EQ(kernel->currentThreadId(), 0);

    // The interrupt form and interrupt context only ask for a reschedule.
    kernel->ensureCurrentThread(*ctx, rdram);
    const int32_t second = create(5);
    kernel->rescheduleRequested = 0;
    ASSERT_EQ(kernel->startThread(second, 0, *ctx, true), 0);
    EXPECT_TRUE(kernel->rescheduleRequested);
    EXPECT_NO_THROW(kernel->checkPreemption(true));
}

TEST_F(SchedulerTest, ThreadsRunByPriorityAndABlockedThreadResumesWithItsResult)
{
    int32_t old = 0;
    ASSERT_EQ(kernel->changePriority(1, 50, false, old), 0);
    thread(1).context.pc = kStopRun;
    const int32_t waiter = createAndStart(20, kWaitForEvent);
    const int32_t later = createAndStart(30, kRecordAndReturn);

    // The waiter blocks, the next thread runs and ends; then main stops the
    // run, so the waiter does not resume in this first run.
    kernel->runScheduler();
    EXPECT_EQ(trace, (std::vector<std::string>{"wait " + std::to_string(waiter), "run " + std::to_string(later),
                                               "stop 1"}));
    EXPECT_EQ(thread(waiter).status, kThreadWaiting);

    // Signalled, the waiter resumes: its continuation runs first, then its
    // code at the saved pc sees the result in $v0.
    trace.clear();
    kernel->stopRequested = 0;
    kernel->signalHostEvent(1, 7, -425);
    thread(1).context.pc = kStopRun;
    kernel->switchRequested = 1;  // main, still current from the first run, gives way
    kernel->runScheduler();
    EXPECT_EQ(trace, (std::vector<std::string>{"continuation v0=-425",
                                               "resumed " + std::to_string(waiter) + " v0=-425", "stop 1"}));
    EXPECT_EQ(thread(waiter).status, kThreadDormant);
}

TEST_F(SchedulerTest, AThreadWokenByAnInterruptHandlerWaitsForTheHandlersAccountingPoint)
{
    int32_t old = 0;
    ASSERT_EQ(kernel->changePriority(1, 50, false, old), 0);
    thread(1).context.pc = kStopRun;
    const int32_t interrupted = createAndStart(30, kWaitForEvent);
    urgentId = create(10, kRecordAndReturn);
    ASSERT_EQ(kernel->startThread(urgentId, 0, *ctx, false), 0);
    // The urgent thread waits asleep; the interrupt arrives while the other runs.
    thread(urgentId).status = kThreadWaiting;
    thread(urgentId).waitKind = kWaitSleep;
    kernel->readyQueues[10].clear();
    kernel->intcHandlers[1] = EeInterruptHandler{1, 2, kHandler, 0, 0, 1, 1001};
    kernel->raiseInterrupt(0, 2);

    kernel->runScheduler();
    const std::string i = std::to_string(interrupted);
    EXPECT_EQ(trace, (std::vector<std::string>{"handler on " + i + " interrupt=1",
                                               "run " + std::to_string(urgentId),
                                               "handler ends on " + i + " interrupt=1", "wait " + i, "stop 1"}));
}

TEST_F(SchedulerTest, AThreadThatExitsAndDeletesItselfIsGone)
{
    int32_t old = 0;
    ASSERT_EQ(kernel->changePriority(1, 50, false, old), 0);
    thread(1).context.pc = kStopRun;
    const int32_t leaving = createAndStart(5, kExitAndDelete);
    kernel->runScheduler();
    EXPECT_EQ(trace, (std::vector<std::string>{"exit " + std::to_string(leaving), "stop 1"}));
    EXPECT_EQ(kernel->findThread(leaving), nullptr);
}

TEST_F(SchedulerTest, AThreadWithoutCodeIsReportedAndFinished)
{
    int32_t old = 0;
    ASSERT_EQ(kernel->changePriority(1, 50, false, old), 0);
    const int32_t lost = createAndStart(5, kMissing);
    thread(1).context.pc = kStopRun;
    testing::internal::CaptureStderr();
    kernel->runScheduler();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::HasSubstr("[guest-branch:missing-target] kind=DirectJump op=EE scheduler"));
    EXPECT_EQ(thread(lost).status, kThreadDormant);
    EXPECT_EQ(trace, std::vector<std::string>{"stop 1"});
}

TEST_F(SchedulerTest, AHostErrorInGuestCodeLeavesTheScheduler)
{
    thread(1).context.pc = kThrows;
    EXPECT_THROW(kernel->runScheduler(), std::runtime_error);
    EXPECT_FALSE(kernel->schedulerRunning);
    EXPECT_FALSE(kernel->inGuestCode);
}

TEST_F(SchedulerTest, IdleGuestTimeJumpsToTheNextEventWhenItsHostTimeComes)
{
    kernel->readyQueues[0].clear();
    (void)takeKernelSleepNanoseconds();
    const int64_t start = clock->now();
    kernel->idleWait();
    // The first V-blank: its units and its host time, nothing earlier.
    EXPECT_EQ(kernel->executedUnits, 4915299u);
    EXPECT_EQ(clock->now(), start + 16667000);
    EXPECT_TRUE(kernel->rescheduleRequested);
    // The host's frame report reads the sleep, once.
    EXPECT_EQ(takeKernelSleepNanoseconds(), 16667000u);
    EXPECT_EQ(takeKernelSleepNanoseconds(), 0u);

    // An EE timer due earlier wins.
    kernel->reset(rdram, *ctx);
    EeTimer& timer = runtime->memory.timers[1];
    timer.mode = timer_mode::cue | timer_mode::cmpe;
    timer.compare = 100;
    const uint64_t cycles = runtime->memory.cyclesUntilNextTimerEvent();
    ASSERT_LT(cycles, 4915299u);
    kernel->idleWait();
    EXPECT_EQ(kernel->executedUnits, cycles);
}

TEST_F(SchedulerTest, TheVblankCountCanBeReadFromAnotherThread)
{
    // The host's built-in window reads the count on the main thread while the
    // GameThread advances it (run under the thread sanitizer to see a race).
    std::atomic<bool> done{false};
    bool monotonic = true;
    std::thread reader([&] {
        uint64_t seen = 0;
        while (!done.load()) {
            const uint64_t count = kernel->vblankCount();
            monotonic &= count >= seen;
            seen = count;
        }
    });
    for (uint64_t n = 1; n <= 20; ++n) {
        kernel->executedUnits = n * 4915299;
        kernel->serviceTimers();
    }
    done = true;
    reader.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(kernel->vblankCount(), 20u);
}

TEST_F(SchedulerTest, AStopEndsAWaitInProgress)
{
    kernel->setHostClock(nullptr);  // the real clock: the wait would take 16 ms
    kernel->readyQueues[0].clear();
    {
        std::lock_guard lock(kernel->mutex);
        kernel->timedEvents.clear();
        kernel->earliestDueUnits = 0;
    }
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kernel->requestStop();
    });
    const auto before = std::chrono::steady_clock::now();
    kernel->runScheduler();  // idles without any event until the stop
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(kernel->executedUnits, 0u);
}

}  // namespace

namespace {

TEST_F(SchedulerTest, VblanksArriveAtTheirUnitsAndWakeTheirWaiters)
{
    runMain();
    const int32_t waiter = create(5);
    EeThread& t = thread(waiter);
    t.status = kThreadWaiting;
    t.waitKind = kWaitVblank;
    t.waitObject = EeVblankWait{0, -1};

    kernel->executedUnits = 4915299;
    const int64_t start = clock->now();
    kernel->serviceTimers();
    EXPECT_EQ(kernel->vblankCount(), 1u);
    EXPECT_EQ(clock->now(), start + 16667000);  // not before its host time
    EXPECT_EQ(runtime->memory.gsPrivileged[kGsVblankCount], 1u);
    EXPECT_EQ(runtime->memory.gsCsr().load() & 0x2000, 0x2000u);
    // Woken at an odd count with a negative result: $v0 = 0.
    EXPECT_EQ(t.status, kThreadReady);
    EXPECT_EQ(t.context.gpr[guest_reg::v0].s64[0], 0);

    // The V-blank end, then the next start one period of units later.
    EXPECT_EQ(kernel->earliestDueUnits, 4915299u + 147456u);
    kernel->executedUnits = 9830598;
    clock->advance(100'000'000);  // a host stall: the missed period is dropped
    const int64_t late = clock->now();
    kernel->serviceTimers();
    EXPECT_EQ(kernel->vblankCount(), 2u);
    EXPECT_EQ(runtime->memory.gsCsr().load() & 0x2000, 0u);
    std::lock_guard lock(kernel->mutex);
    ASSERT_EQ(kernel->timedEvents.size(), 2u);
    for (const EeTimedEvent& event : kernel->timedEvents) {
        if (event.type == kEventVblankStart) {
            EXPECT_EQ(event.dueUnits, 9830598u + 4915299u);
            EXPECT_EQ(event.dueHostNs, late + 16667000);
        }
    }
}

}  // namespace

namespace {

TEST_F(SchedulerTest, TheRunEndsWhenNoGuestCodeCanRunAgain)
{
    // Main returns, the next thread exits and deletes itself: with no thread
    // left the scheduler ends the run by itself.
    thread(1).context.pc = kRecordAndReturn;
    const int32_t leaving = createAndStart(60, kExitAndDelete);
    testing::internal::CaptureStdout();
    kernel->runScheduler();
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("[ee] no guest thread is left to run; the run ends\n"));
    EXPECT_EQ(trace, (std::vector<std::string>{"run 1", "exit " + std::to_string(leaving)}));
    EXPECT_TRUE(kernel->stopRequested);
    EXPECT_FALSE(kernel->guestCanRunAgain());

    // Each of these keeps the run going: a thread that is waiting, a queued
    // guest call, an armed alarm.
    kernel->stopRequested = 0;
    thread(1).status = kThreadWaiting;
    EXPECT_TRUE(kernel->guestCanRunAgain());
    thread(1).status = kThreadDormant;
    EXPECT_FALSE(kernel->guestCanRunAgain());
    kernel->queueGuestCall(GuestCallFrame{});
    EXPECT_TRUE(kernel->guestCanRunAgain());
    kernel->pendingGuestCalls.clear();
    ASSERT_GT(kernel->setAlarm(100, kRecordAndReturn, 0, 0), 0);
    EXPECT_TRUE(kernel->guestCanRunAgain());
}

}  // namespace
