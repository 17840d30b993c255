// Thread operations of the kernel on their own: ids, refusals, start state,
// wake-up counts, suspension, priorities and rotation.
#include "kernel/EeKernel.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

using namespace kernel_test;

namespace {

// After a reset thread 1 is queued but not yet current, so tests that need a running thread call
// runMain() first.
TEST_F(KernelTest, ResetLeavesThreadOneReadyAndTheFirstVblankDue)
{
    ASSERT_EQ(kernel->threads.size(), 1u);
    const EeThread& main = thread(1);
    EXPECT_EQ(main.status, kThreadReady);
    EXPECT_EQ(main.currentPriority, 0);
    EXPECT_EQ(kernel->readyQueues[0].size(), 1u);
    EXPECT_EQ(kernel->earliestDueUnits, 4915299u);
    EXPECT_EQ(main.context.vf[0].f[3], 1.0f);
}

TEST_F(KernelTest, CreateChecksPriorityAndHandsOutIdsInTurn)
{
    // Priority 0 is refused to a created thread, although a reset gives it to thread 1.
    EXPECT_EQ(create(0), kErrIllegalPriority);
    EXPECT_EQ(create(128), kErrIllegalPriority);

    // Created and deleted at once, ids run 2..255 and wrap to 2.
    uint32_t stack = 0;
    for (int i = 0; i < 300; ++i) {
        const int32_t id = create(1);
        // For example i = 253 expects id 255, i = 254 expects 2 again, and the last pass, i = 299,
        // expects 47.
        ASSERT_EQ(id, 2 + i % 254) << i;
        ASSERT_EQ(kernel->deleteThread(id, stack), 0);
    }

    // With every id taken the next creation fails; a freed id is reused only
    // when the counter reaches it.
    kernel->reset(rdram, *ctx);
    // Ids 2 to 255 are 254 values, so this loop takes all of them; thread 1 holds none of these.
    for (int i = 0; i < 254; ++i)
        ASSERT_GT(create(1), 0);
    EXPECT_EQ(create(1), -1);
    ASSERT_EQ(kernel->deleteThread(100, stack), 0);
    // 100 is the only free id, so the search has to step past the taken ones to find it.
    EXPECT_EQ(create(1), 100);
}

TEST_F(KernelTest, RefusalsComeInTheirOrder)
{
    runMain();
    uint32_t stack = 0;
    // Neither thread gets to run, as the test never enters the scheduler: the first stays dormant,
    // the second ready, and thread 1 stays current.
    const int32_t dormant = create(5);
    const int32_t ready = createAndStart(5);
    struct Case {
        const char* what;
        int32_t result;
        int32_t expected;
    };
    // The calls run while this array is built, in list order, before the first comparison. Each
    // one must be refused without side effects, because later rows rely on the same two threads
    // still being dormant and ready. Id 0 is refused by delete and resume, though suspendThread
    // and changePriority take it as the calling thread.
    const Case cases[] = {
        {"delete thread 1", kernel->deleteThread(1, stack), kErrIllegalThreadId},
        {"delete id 0", kernel->deleteThread(0, stack), kErrIllegalThreadId},
        {"delete unknown", kernel->deleteThread(77, stack), kErrUnknownThreadId},
        {"delete ready", kernel->deleteThread(ready, stack), kErrNotDormant},
        {"start unknown", kernel->startThread(77, 0, *ctx, false), kErrUnknownThreadId},
        {"start ready", kernel->startThread(ready, 0, *ctx, false), kErrNotDormant},
        {"terminate current", kernel->terminateThread(1, stack), kErrIllegalThreadId},
        {"terminate dormant", kernel->terminateThread(dormant, stack), kErrDormant},
        {"suspend dormant", kernel->suspendThread(dormant, false), kErrDormant},
        {"resume id 0", kernel->resumeThread(0, false), kErrIllegalThreadId},
        {"resume unsuspended", kernel->resumeThread(ready, false), kErrNotSuspended},
        {"wake current", kernel->wakeupThread(1, false), kErrIllegalThreadId},
        {"wake dormant", kernel->wakeupThread(dormant, false), kErrDormant},
        {"release ready", kernel->releaseWait(ready, false), kErrNotWaiting},
        {"rotate 128", kernel->rotateReadyQueue(128), kErrIllegalPriority},
        {"cancel unknown", kernel->cancelWakeup(77), kErrUnknownThreadId},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
}

TEST_F(KernelTest, StartResetsTheContextAndTakesTheCallersStackAndGp)
{
    R5900Context caller = *ctx;
    caller.gpr[guest_reg::sp].u64[0] = 0x1FFF00;
    caller.gpr[guest_reg::gp].u64[0] = 0x180000;
    // Created without a stack of its own, so the start has to fall back on the caller's $sp and
    // $gp.
    const int32_t inherits = create(5, 0x100040);
    // These two values are spoiled after creation, so the checks below pass only if the start
    // itself rebuilds the context.
    thread(inherits).context.vf[0].f[3] = 0.0f;
    thread(inherits).context.gpr[guest_reg::s0].u64[0] = 99;
    ASSERT_EQ(kernel->startThread(inherits, 0xFFFFFFFE, caller, false), 0);
    const R5900Context& started = thread(inherits).context;
    EXPECT_EQ(started.pc, 0x100040u);
    // The 32-bit argument is sign-extended to the 64-bit register, as the EE does with 32-bit
    // values.
    EXPECT_EQ(started.gpr[guest_reg::a0].u64[0], 0xFFFFFFFFFFFFFFFEull);
    EXPECT_EQ(started.gpr[guest_reg::sp].u64[0], 0x1FFF00u);
    EXPECT_EQ(started.gpr[guest_reg::gp].u64[0], 0x180000u);
    // With $ra at 0, a thread function that simply returns reaches pc 0, which ends the thread.
    EXPECT_EQ(started.gpr[guest_reg::ra].u64[0], 0u);
    EXPECT_EQ(started.gpr[guest_reg::s0].u64[0], 0u);
    // VU0 macro code relies on VF0 = (0, 0, 0, 1) in every thread.
    EXPECT_EQ(started.vf[0].f[3], 1.0f);
    EXPECT_EQ(started.q, 1.0f);
    EXPECT_EQ(started.status, 0x10001u);

    const int32_t ownStack = create(5, 0x100040, 0x100000, 0x1008);
    ASSERT_EQ(kernel->startThread(ownStack, 0, caller, false), 0);
    // The stack ends at 0x100000 + 0x1008 = 0x101008, which is not a multiple of 16; the expected
    // $sp is the multiple of 16 just below it.
    EXPECT_EQ(thread(ownStack).context.gpr[guest_reg::sp].u64[0], 0x101000u);
}

TEST_F(KernelTest, WakeupsAreCountedForAThreadThatIsNotAsleep)
{
    EeThread& main = runMain();
    const int32_t other = createAndStart(5);
    // The other thread is ready, not asleep, so there is no wait to end and the wake-up is stored.
    ASSERT_EQ(kernel->wakeupThread(other, false), 0);
    EXPECT_EQ(thread(other).wakeupCount, 1);

    // A pending wake-up makes the next sleep return at once with $v0 = 0.
    main.wakeupCount = 1;
    // A nonzero upper half shows that the sleep's result clears the whole register, not just the
    // low 64 bits.
    main.context.gpr[guest_reg::v0].u64[1] = 5;
    kernel->sleepThread();
    EXPECT_EQ(main.wakeupCount, 0);
    EXPECT_EQ(main.context.gpr[guest_reg::v0].u64[0], 0u);
    EXPECT_EQ(main.context.gpr[guest_reg::v0].u64[1], 0u);
    // cancelWakeup answers the number of wake-ups it discards: the one stored above, then none.
    EXPECT_EQ(kernel->cancelWakeup(other), 1);
    EXPECT_EQ(kernel->cancelWakeup(other), 0);
}

TEST_F(KernelTest, SuspensionNestsAndAWaitEndedMeanwhileKeepsItsResult)
{
    runMain();
    const int32_t id = createAndStart(5);
    EeThread& t = thread(id);
    ASSERT_EQ(kernel->suspendThread(id, false), 0);
    // The second suspension succeeds and is counted, so it takes two resumes to make the thread
    // ready and a third is refused.
    ASSERT_EQ(kernel->suspendThread(id, false), 0);
    EXPECT_EQ(t.status, kThreadSuspended);
    EXPECT_TRUE(kernel->readyQueues[5].empty());
    EXPECT_EQ(kernel->resumeThread(id, false), 0);
    EXPECT_EQ(t.status, kThreadSuspended);
    EXPECT_EQ(kernel->resumeThread(id, false), 0);
    EXPECT_EQ(t.status, kThreadReady);
    EXPECT_EQ(kernel->resumeThread(id, false), kErrNotSuspended);

    // Asleep, then suspended, then released: suspended with its result; ready
    // with that result once resumed.
    kernel->readyQueues[5].clear();
    // sleepThread acts on the current thread and this one never runs here, so its wait is set by
    // hand. The queue is emptied first because a waiting thread must not stay listed as ready.
    t.status = kThreadWaiting;
    t.waitKind = kWaitSleep;
    ASSERT_EQ(kernel->suspendThread(id, false), 0);
    EXPECT_EQ(t.status, kThreadWaitSuspended);
    ASSERT_EQ(kernel->releaseWait(id, false), 0);
    EXPECT_EQ(t.status, kThreadSuspended);
    // The release stores the result in the saved context at once, so the later resume only has to
    // queue the thread.
    EXPECT_EQ(t.context.gpr[guest_reg::v0].s64[0], kErrWaitReleased);
    ASSERT_EQ(kernel->resumeThread(id, false), 0);
    EXPECT_EQ(t.status, kThreadReady);
    EXPECT_EQ(kernel->readyQueues[5].front(), id);
}

TEST_F(KernelTest, SuspendingTheRunningThreadGivesUpTheProcessor)
{
    EeThread& main = runMain();
    // Id 0 stands for the calling thread.
    ASSERT_EQ(kernel->suspendThread(0, false), 0);
    EXPECT_EQ(main.status, kThreadSuspended);
    EXPECT_EQ(kernel->currentThreadId(), 0);
    // The call returns normally to its caller; the switch is only recorded, for a later check to
    // carry out.
    EXPECT_TRUE(kernel->switchRequested);
    EXPECT_TRUE(kernel->readyQueues[0].empty());
}

TEST_F(KernelTest, ThreadOneStandsInForAMissingCurrentThreadOnlyWhileReady)
{
    // An interrupt handler suspends the thread it interrupted and goes on
    // running; its next system call finds no current thread.
    EeThread& main = runMain();
    // Set by hand to imitate a running handler, which is why the calls below use the interrupt
    // form.
    kernel->interruptContext = 1;
    ASSERT_EQ(kernel->suspendThread(0, true), 0);
    kernel->checkPreemption(true);
    kernel->ensureCurrentThread(*ctx, rdram);
    // Id 0 means no current thread. Adopting thread 1 here would set a suspended thread running
    // again.
    EXPECT_EQ(kernel->currentThreadId(), 0);
    EXPECT_EQ(main.status, kThreadSuspended);

    ASSERT_EQ(kernel->resumeThread(1, true), 0);
    EXPECT_EQ(main.status, kThreadReady);
    kernel->interruptContext = 0;
    kernel->ensureCurrentThread(*ctx, rdram);
    EXPECT_EQ(kernel->currentThreadId(), 1);
    EXPECT_EQ(main.status, kThreadRunning);
    // Becoming current takes the thread out of its ready queue; otherwise it could be picked a
    // second time while running.
    EXPECT_TRUE(kernel->readyQueues[0].empty());
}

TEST_F(KernelTest, ThreadOneExitingWithDeleteHandsBackAnOwnedStack)
{
    EeThread& main = runMain();
    // The stack comes from the runtime's own allocator, so its release can be seen in the region
    // list afterwards.
    const uint32_t stack = runtime->allocateGuestRegion(0x1000, 16);
    ASSERT_NE(stack, 0u);
    main.stack = stack;
    main.stackSize = 0x1000;
    main.stackOwned = 1;
    // An exiting thread has no caller to return to, so the kernel leaves by throwing to the
    // dispatcher.
    EXPECT_THROW(kernel->exitCurrentThread(true), EeDispatcherTransfer);
    ASSERT_NE(kernel->findThread(1), nullptr);  // thread 1 is never removed
    EXPECT_EQ(main.status, kThreadDormant);
    EXPECT_EQ(main.stack, 0u);
    EXPECT_EQ(main.stackOwned, 0);
    bool freed = false;
    for (const GuestRegion& region : runtime->regionAllocator.regions())
        freed |= region.start == stack && region.free;
    EXPECT_TRUE(freed);
}

TEST_F(KernelTest, PriorityChangesAskForASwitchOnlyForAMoreUrgentThread)
{
    runMain();
    createAndStart(64);
    int32_t old = 0;
    // The running thread drops from 0 to 64, level with the ready one. An equal thread does not
    // preempt, so no switch is asked for.
    ASSERT_EQ(kernel->changePriority(0, 64, false, old), 0);
    EXPECT_EQ(old, 0);
    EXPECT_FALSE(kernel->switchRequested);
    createAndStart(10);
    EXPECT_TRUE(kernel->switchRequested);  // the start itself asks
    kernel->switchRequested = 0;
    // The priority stays at 64, yet the call compares again and finds the ready thread at 10,
    // which is more urgent.
    ASSERT_EQ(kernel->changePriority(0, 64, false, old), 0);
    EXPECT_TRUE(kernel->switchRequested);
    EXPECT_EQ(kernel->changePriority(0, 0, false, old), kErrIllegalPriority);

    // A ready thread moves to the back of its new queue.
    const int32_t moved = createAndStart(20);
    // A second thread at 30 gives the queue an occupant, so the check can tell the back from the
    // front.
    createAndStart(30);
    ASSERT_EQ(kernel->changePriority(moved, 30, false, old), 0);
    EXPECT_EQ(old, 20);
    EXPECT_EQ(kernel->readyQueues[30].back(), moved);
    EXPECT_TRUE(kernel->readyQueues[20].empty());
}

TEST_F(KernelTest, RotationPutsTheRunningThreadBehindItsEquals)
{
    EeThread& main = runMain();
    int32_t old = 0;
    // Rotation works within one priority, so the running thread first joins the level of the two
    // threads below.
    kernel->changePriority(0, 10, false, old);
    const int32_t a = createAndStart(10);
    const int32_t b = createAndStart(10);
    // Priority 0 here means the caller's own level, 10, and the caller goes behind a and b.
    ASSERT_EQ(kernel->rotateReadyQueue(0), 0);
    EXPECT_EQ(main.status, kThreadReady);
    EXPECT_EQ(kernel->currentThreadId(), 0);
    EXPECT_EQ(std::vector<int32_t>(kernel->readyQueues[10].begin(), kernel->readyQueues[10].end()),
              (std::vector<int32_t>{a, b, 1}));

    // Without the current thread at that priority the queue's head moves back.
    ASSERT_EQ(kernel->rotateReadyQueue(10), 0);
    EXPECT_EQ(std::vector<int32_t>(kernel->readyQueues[10].begin(), kernel->readyQueues[10].end()),
              (std::vector<int32_t>{b, 1, a}));
}

TEST_F(KernelTest, HostCallThreadsAreReusedOnceDormant)
{
    EeThread& first = kernel->acquireHostCallThread();
    // Host-call threads count down from -1, apart from the ids given to created threads.
    EXPECT_EQ(first.id, -1);
    EXPECT_EQ(first.status, kThreadDormant);
    EXPECT_EQ(&kernel->acquireHostCallThread(), &first);
    // A call frame marks the thread as busy even though its status is still dormant, so the next
    // request must get a new one.
    first.callFrames.emplace_back();
    EXPECT_EQ(kernel->acquireHostCallThread().id, -2);
}

}  // namespace
