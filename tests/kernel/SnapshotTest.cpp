// Host events and the published snapshot of the kernel's state.
#include "kernel/EeKernel.h"
#include "KernelFixture.h"

#include <gtest/gtest.h>

using namespace kernel_test;

namespace {

// Writes the wait straight into the thread's fields instead of making a wait call, so the tests
// choose channel, key and status freely. The kind and the object have to be set together, because
// the object only makes sense for its kind.
void waitOn(EeThread& t, int32_t channel, uint64_t key, uint8_t status = kThreadWaiting)
{
    t.status = status;
    t.waitKind = kWaitHostEventAlt;
    t.waitObject = EeHostEventWait{channel, key};
}

TEST_F(KernelTest, ASignalReadiesExactlyTheMatchingWaitersInIdOrder)
{
    runMain();
    // Four different priorities give each thread a ready queue of its own, which lets the checks
    // below look at the front of queue 5 and queue 6 separately.
    const int32_t first = create(5), second = create(6), other = create(7), suspended = create(8);
    waitOn(thread(second), 1, 7);
    waitOn(thread(first), 1, 7);
    waitOn(thread(other), 1, 8);
    waitOn(thread(suspended), 1, 7, kThreadWaitSuspended);
    // The count has to go with the wait-suspended status: the signal ends the wait, but one
    // suspension is still outstanding.
    thread(suspended).suspendCount = 1;

    kernel->signalHostEvent(1, 7, 0);
    EXPECT_EQ(thread(first).status, kThreadReady);
    EXPECT_EQ(thread(second).status, kThreadReady);
    EXPECT_EQ(thread(other).status, kThreadWaiting);
    // A suspended waiter stays suspended, with its result already in place.
    EXPECT_EQ(thread(suspended).status, kThreadSuspended);
    EXPECT_EQ(thread(suspended).context.gpr[guest_reg::v0].s64[0], 0);
    EXPECT_EQ(kernel->readyQueues[5].front(), first);
    EXPECT_EQ(kernel->readyQueues[6].front(), second);
}

TEST_F(KernelTest, SnapshotsFollowEveryChangeAndShowTheLiveCall)
{
    // The sequence is compared relative to this value because the fixture's set-up has already
    // published. One reset must add exactly one.
    const uint64_t afterReset = kernel->copySnapshot().sequence;
    kernel->reset(rdram, *ctx);
    EeKernelSnapshot snapshot = kernel->copySnapshot();
    EXPECT_EQ(snapshot.sequence, afterReset + 1);
    ASSERT_EQ(snapshot.threads.size(), 1u);
    EXPECT_EQ(snapshot.threads[0].id, 1);
    EXPECT_EQ(snapshot.threads[0].status, kThreadReady);
    EXPECT_EQ(snapshot.threads[0].currentPriority, 0);
    EXPECT_TRUE(snapshot.semaphores.empty());
    EXPECT_TRUE(snapshot.eventFlags.empty());

    // A thread inside a guest call shows the callee's registers; host-call
    // threads are left out; lists come sorted by id.
    EeThread& main = runMain();
    const int32_t later = create(9);
    // Gives the kernel a third thread, so that the size of 2 checked below shows it was left out.
    kernel->acquireHostCallThread();
    GuestCallFrame frame;
    frame.context.pc = 0x100abc;
    frame.context.gpr[guest_reg::ra].u64[0] = 0x1234;
    frame.context.gpr[guest_reg::sp].u64[0] = 0x3FFFFF0;
    frame.context.gpr[guest_reg::gp].u64[0] = 0x8000;
    main.callFrames.push_back(frame);
    // Semaphore 4 goes in before 2, and the snapshot must still list 2 first; index 1 is therefore
    // semaphore 4 with its single waiter.
    kernel->semaphores[4] = EeSemaphore{4, 1, 2, 1, 0, 0, {later}};
    kernel->semaphores[2] = EeSemaphore{2, 0, 1, 0, 0, 0, {}};
    // The frame and the semaphores were put in by hand, so the test has to publish them itself
    // before it copies.
    kernel->publishSnapshot();
    snapshot = kernel->copySnapshot();
    ASSERT_EQ(snapshot.threads.size(), 2u);
    EXPECT_EQ(snapshot.threads[0].id, 1);
    EXPECT_EQ(snapshot.threads[1].id, later);
    EXPECT_EQ(snapshot.threads[0].callDepth, 1);
    EXPECT_EQ(snapshot.threads[0].pc, 0x100abcu);
    EXPECT_EQ(snapshot.threads[0].ra, 0x1234u);
    EXPECT_EQ(snapshot.threads[0].sp, 0x3FFFFF0u);
    EXPECT_EQ(snapshot.threads[0].gp, 0x8000u);
    EXPECT_EQ(snapshot.currentThreadId, 1);
    ASSERT_EQ(snapshot.semaphores.size(), 2u);
    EXPECT_EQ(snapshot.semaphores[0].id, 2);
    EXPECT_EQ(snapshot.semaphores[1].waiters, 1);
}

}  // namespace
