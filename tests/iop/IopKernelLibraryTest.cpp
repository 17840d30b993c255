// The IOP kernel libraries: thread scheduling through the run loop, blocking
// calls, semaphores, event flags, V-blank waits, intrman and timrman.
#include "FakeIopHost.h"
#include "IopAsm.h"
#include "iop/IopEmulatorImpl.h"
#include "iop/IopKernelManagers.h"

#include <gtest/gtest.h>

using namespace vaxo::iop;
using namespace vaxo::iop::detail;
using namespace iop_asm;

namespace {

constexpr uint32_t kParams = 0x3000;
constexpr uint32_t kCounters = 0x3100;

// The references all point into the emulator that front owns, so front has to be declared before
// them and host before front. Tests can drive the managers directly through these references or
// let front run guest code; both act on the same state.
struct Kernel : ::testing::Test {
    iop_test::FakeIopHost host;
    std::unique_ptr<IopEmulator> front = IopEmulator::create(host);
    IopEmulator::Impl& impl = front->internals();
    IopBus& bus = impl.bus;
    IopThreadManager& threads = impl.threads;

    uint32_t call(uint32_t index, std::initializer_list<uint32_t> args, uint64_t now = 0, const char* lib = "thbase")
    {
        // Arguments go into the registers of the current thread, or into scratch when none is
        // current, and the result is read from v0 of the same context. No guest instruction runs.
        // Registers are not cleared between calls, so an argument left out keeps its earlier
        // value.
        IopCpuContext& context = threads.currentThread() ? *threads.currentThread()->context : scratch;
        int n = reg::a0;
        for (uint32_t a : args)
            context.gpr[n++] = a;
        const std::string name = lib;
        bool taken = false;
        if (name == "thbase")
            taken = threads.handleThbase(index, context, now);
        else if (name == "thsemap")
            taken = threads.handleThsemap(index, context);
        else if (name == "thevent")
            taken = threads.handleThevent(index, context);
        else if (name == "timrman")
            taken = impl.timers.handleTimrman(index, context, now);
        // An unknown library name or an index the manager does not take leaves taken false and
        // fails here.
        EXPECT_TRUE(taken) << name << ":" << index;
        return context.gpr[reg::v0];
    }
    uint32_t sema(uint32_t index, std::initializer_list<uint32_t> args) { return call(index, args, 0, "thsemap"); }
    uint32_t flag(uint32_t index, std::initializer_list<uint32_t> args) { return call(index, args, 0, "thevent"); }
    uint32_t timer(uint32_t index, std::initializer_list<uint32_t> args, uint64_t now = 0)
    {
        return call(index, args, now, "timrman");
    }

    int32_t createThread(uint32_t entry, uint32_t priority, uint32_t stack = 0x400)
    {
        // The block holds the entry at byte 8, the stack size at 12 and the priority at 16. The
        // result is the new id, or a negative error. The thread still has to be started with call
        // 6 before it can be picked.
        place(bus, kParams, {0, 0, entry, stack, priority});
        return int32_t(call(4, {kParams}));
    }
    // Makes `id` the current thread, as the run loop does at a slice start.
    void enter(int32_t id)
    {
        // Picking also makes the thread current, so later calls use its registers. The time passed
        // is 0, and the id check fails if another ready thread ranks ahead of the wanted one.
        IopThread* picked = threads.pickNextThread(0);
        ASSERT_NE(picked, nullptr);
        ASSERT_EQ(picked->id, id);
    }
    // Needs a current thread, since the pointer is dereferenced unchecked; pair it with enter() or
    // a successful pick.
    void leave() { threads.endSlice(*threads.currentThread(), kThreadReturnSentinel); }
    // at() throws for an id that has left the table, so a test for deletion counts the id instead.
    const IopThread& thread(int32_t id) { return threads.threadTable().at(id); }

    IopCpuContext scratch;
};

// An endless loop adding one to the word at `counter`.
void placeCounterLoop(IopBus& bus, uint32_t at, uint32_t counter)
{
    // The first two instructions build the counter address once, and the jump returns to at + 8,
    // behind them. One round is six instructions, so the count rises every six steps. The filler
    // after lw is needed because the loaded value arrives one instruction late, and the last one
    // fills the delay slot of the jump.
    place(bus, at, {lui(8, counter >> 16), ori(8, 8, counter & 0xFFFF), lw(9, 8, 0), addiu(0, 0, 0), addiu(9, 9, 1), sw(9, 8, 0),
                    j(at + 8), addiu(0, 0, 0)});
}

}  // namespace

TEST_F(Kernel, TheLowerIdAlwaysWinsAtEqualPriorityInSlicesOfAtMost256Steps)
{
    placeCounterLoop(bus, 0x2000, kCounters);
    placeCounterLoop(bus, 0x2100, kCounters + 4);
    const int32_t first = createThread(0x2000, 10);
    const int32_t second = createThread(0x2100, 10);
    EXPECT_EQ(call(6, {uint32_t(first), 0}), 0u);
    EXPECT_EQ(call(6, {uint32_t(second), 0}), 0u);
    // One cycle is one step here, and 300 is more than a slice of 256, so the run has to go on
    // into a second slice to reach the full count.
    front->runCycles(300);
    EXPECT_EQ(impl.stepCount, 300u);
    front->runCycles(5000);
    EXPECT_GT(bus.read32(kCounters), 0u);
    EXPECT_EQ(bus.read32(kCounters + 4), 0u);
    // A more urgent thread takes over.
    ASSERT_EQ(call(14, {uint32_t(second), 5}), 0u);
    const uint32_t before = bus.read32(kCounters);
    front->runCycles(5000);
    EXPECT_EQ(bus.read32(kCounters), before);
    EXPECT_GT(bus.read32(kCounters + 4), 0u);

    IopThread* picked = threads.pickNextThread(impl.time);
    ASSERT_NE(picked, nullptr);
    const uint64_t start = impl.stepCount;
    threads.endSlice(*picked, kThreadReturnSentinel);
    front->runCycles(1);
    // A run of a single cycle may execute more than one step, but no more than one slice.
    EXPECT_LE(impl.stepCount - start, 256u);
}

TEST_F(Kernel, CreateThreadClampsAndRefusesAHugeStackWithoutWrapping)
{
    const int32_t id = createThread(0x2000, 0, 16);
    ASSERT_GT(id, 0);
    // Out-of-range values are pulled in rather than refused: a stack of 16 becomes 256, priority 0
    // becomes 1 and 500 becomes 126.
    EXPECT_EQ(thread(id).stackSize, 256u);
    EXPECT_EQ(thread(id).priority, 1u);
    EXPECT_EQ(thread(createThread(0x2000, 500)).priority, 126u);
    // Adding as little as 16 to 0xFFFFFFF0 wraps to 0 in 32 bits, so the size must be refused with
    // -400 before such a sum could make it look small.
    EXPECT_EQ(int32_t(createThread(0x2000, 10, 0xFFFFFFF0u)), -400);
    // The ids run in sequence: id, id + 1 for the thread of priority 500, id + 2 spent on the
    // refused call, and id + 3 here.
    EXPECT_EQ(createThread(0x2000, 10), id + 3);  // the failed call still took an id
    EXPECT_EQ(int32_t(call(5, {99})), -1);
}

TEST_F(Kernel, DelayThreadZeroAndOneAndTheVblankWaits)
{
    const int32_t id = createThread(0x2000, 10);
    call(6, {uint32_t(id), 0});
    struct Case {
        uint32_t microseconds;
        // At 36.864 cycles per microsecond, 1 becomes 37 whole cycles and 1000000 becomes
        // 36864000. A delay of 0 still lasts one cycle, so the thread gives up its slice.
        uint64_t delay;
    } cases[] = {{0, 1}, {1, 37}, {1000000, 36864000}};
    for (const Case& c : cases) {
        enter(id);
        EXPECT_EQ(call(33, {c.microseconds}, 1000), 0u);
        EXPECT_TRUE(thread(id).context->yield);
        EXPECT_EQ(thread(id).status, IopThreadStatus::delayed);
        EXPECT_EQ(thread(id).wakeTime, 1000 + c.delay) << c.microseconds;
        leave();
        // The wake time is exact: one cycle before it nothing can be picked, and at it the thread
        // can.
        EXPECT_EQ(threads.pickNextThread(1000 + c.delay - 1), nullptr);
        EXPECT_EQ(threads.earliestWakeTime(~0ull), 1000 + c.delay);
        // This pick makes the thread current again, which the leave() after it depends on.
        ASSERT_NE(threads.pickNextThread(1000 + c.delay), nullptr);
        leave();
    }
    enter(id);
    ASSERT_TRUE(handleVblank(threads, 4, *thread(id).context, 615014));
    // A wait that begins exactly on a multiple of 615014 goes on to the next multiple instead of
    // returning at once.
    EXPECT_EQ(thread(id).wakeTime, 2u * 615014);
    leave();
    ASSERT_NE(threads.pickNextThread(2 * 615014), nullptr);
    ASSERT_TRUE(handleVblank(threads, 5, *thread(id).context, 615014 * 2 + 1));
    // Call 5 waits for a point 38438 cycles after a multiple of 615014. Starting at 2 * 615014 +
    // 1, that point in the same period is still ahead, so no extra period is added.
    EXPECT_EQ(thread(id).wakeTime, 2u * 615014 + 38438);
    // An index it does not handle returns false, which leaves the call to someone else.
    EXPECT_FALSE(handleVblank(threads, 10, scratch, 0));
}

TEST_F(Kernel, QuietCyclesReachTheFirstWakeAndEndWithQueuedWork)
{
    placeCounterLoop(bus, 0x2000, kCounters);
    const int32_t id = createThread(0x2000, 10);
    call(6, {uint32_t(id), 0});
    enter(id);
    call(33, {1000}, 0);  // wakes at 36,864
    leave();
    EXPECT_EQ(impl.quietCycles(), 0u);  // unknown until a pass looks at the threads
    front->runCycles(10);
    const uint64_t quiet = impl.quietCycles();
    // The delay ends at 1000 * 36.864 = 36864 and 10 cycles have passed, so 36854 remain.
    EXPECT_EQ(quiet, 36864u - 10);
    front->runCycles(quiet);
    EXPECT_EQ(impl.time, 36864u);
    // The quiet span ends just as the thread becomes due, so no instruction has run yet; the next
    // cycle starts it.
    EXPECT_EQ(impl.stepCount, 0u);
    front->runCycles(1);
    EXPECT_GT(impl.stepCount, 0u);
    EXPECT_EQ(impl.quietCycles(), 0u);  // running

    std::unique_ptr<IopEmulator> idleFront = IopEmulator::create(host);
    IopEmulator::Impl& idle = idleFront->internals();
    idleFront->runCycles(1);
    // With no thread to wait for, the answer is effectively unlimited.
    EXPECT_GT(idle.quietCycles(), uint64_t(1) << 60);
    idle.callbackQueue.emplace(idle.time + 50, IopQueuedCallback{});
    // Queued work ends the quiet span at once, even though this callback is due 50 cycles ahead.
    // The callback queue is then emptied so that the interrupt entry is tested on its own.
    EXPECT_EQ(idle.quietCycles(), 0u);
    idle.callbackQueue.clear();
    idle.interruptQueue[3] = idle.time + 50;
    EXPECT_EQ(idle.quietCycles(), 0u);
}

TEST_F(Kernel, TwoWakeupsThenSleepThreadSleeps)
{
    const int32_t id = createThread(0x2000, 10);
    call(6, {uint32_t(id), 0});
    enter(id);
    // Wakeups sent to a thread that is not asleep are counted. Each of the next two sleeps uses
    // one up and returns without yielding, and the third finds none left and blocks.
    call(25, {uint32_t(id)});
    call(25, {uint32_t(id)});
    for (int i = 0; i < 2; ++i) {
        call(24, {});
        EXPECT_FALSE(thread(id).context->yield);
    }
    call(24, {});
    EXPECT_TRUE(thread(id).context->yield);
    EXPECT_EQ(thread(id).status, IopThreadStatus::sleeping);
    leave();
    EXPECT_EQ(threads.pickNextThread(0), nullptr);
    // The thread is asleep now, so this wakeup makes it ready.
    call(25, {uint32_t(id)});
    EXPECT_EQ(thread(id).status, IopThreadStatus::ready);
}

// Idle runs skip ahead in one step while no thread can run; a delay that
// ends inside a run, or a thread woken from outside, runs at its time.
TEST_F(Kernel, AnIdleIopSkipsAheadOnlyUntilAThreadCanRun)
{
    placeCounterLoop(bus, 0x2000, kCounters);
    const int32_t id = createThread(0x2000, 10);
    call(6, {uint32_t(id), 0});
    enter(id);
    EXPECT_EQ(call(33, {1}, 0), 0u);  // DelayThread(1 us): 37 cycles
    leave();
    for (int i = 0; i < 5; ++i)
        front->runCycles(7);
    // Five runs of 7 cycles stop at 35, short of the wake at 37. The sixth ends at 42, and only
    // the 5 cycles after the wake become steps.
    EXPECT_EQ(impl.time, 35u);
    EXPECT_EQ(impl.stepCount, 0u);
    front->runCycles(7);
    EXPECT_EQ(impl.stepCount, 42u - 37u);

    enter(id);
    call(24, {});  // SleepThread
    leave();
    for (int i = 0; i < 3; ++i)
        front->runCycles(100);
    // The sleeping thread has no wake time, so 300 cycles pass without a step until the wakeup
    // lets it run for the next 10.
    EXPECT_EQ(impl.stepCount, 5u);
    call(25, {uint32_t(id)});  // WakeupThread from outside any thread
    front->runCycles(10);
    EXPECT_EQ(impl.stepCount, 15u);
}

// Every call that names a thread answers -1 for an id no thread has (and for
// id 0 outside a thread, where 0 names the caller); on a thread it has its
// effect in turn.
TEST_F(Kernel, ThreadCallsOnAnUnknownIdAnswerMinusOneAndOnAThreadChangeIt)
{
    for (uint32_t index : {10u, 11u, 14u, 15u, 18u, 19u, 22u, 23u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 32u})
        EXPECT_EQ(int32_t(call(index, {99, 0x3200})), -1) << index;
    EXPECT_EQ(int32_t(call(14, {0, 5})), -1);

    const int32_t id = createThread(0x2000, 10);
    const uint32_t named = uint32_t(id);
    // The rows build on each other, so their order matters: each expects the state left by the one
    // before. For example, 26 and 25 raise the wakeup count to 2, and 27 then returns that 2 and
    // resets it. The second call 6 restarts the thread so that 11 has something to end.
    struct Case {
        uint32_t index;
        uint32_t a1;
        int32_t v0;
        IopThreadStatus status;
        uint32_t priority;
        int32_t wakeups;
    } cases[] = {
        {6, 0, 0, IopThreadStatus::ready, 10, 0},     {14, 20, 0, IopThreadStatus::ready, 20, 0},
        {15, 0, 0, IopThreadStatus::ready, 1, 0},     {29, 0, 0, IopThreadStatus::suspended, 1, 0},
        {19, 0, 0, IopThreadStatus::suspended, 1, 0}, {31, 0, 0, IopThreadStatus::ready, 1, 0},
        {26, 0, 0, IopThreadStatus::ready, 1, 1},     {25, 0, 0, IopThreadStatus::ready, 1, 2},
        {27, 0, 2, IopThreadStatus::ready, 1, 0},     {28, 0, 0, IopThreadStatus::ready, 1, 0},
        {18, 0, 0, IopThreadStatus::ready, 1, 0},     {30, 0, 0, IopThreadStatus::suspended, 1, 0},
        {32, 0, 0, IopThreadStatus::ready, 1, 0},     {10, 0, 0, IopThreadStatus::dormant, 1, 0},
        {6, 0, 0, IopThreadStatus::ready, 1, 0},      {11, 0, 0, IopThreadStatus::dormant, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int32_t(call(c.index, {named, c.a1})), c.v0) << c.index;
        EXPECT_EQ(thread(id).status, c.status) << c.index;
        EXPECT_EQ(thread(id).priority, c.priority) << c.index;
        EXPECT_EQ(thread(id).wakeupCount, c.wakeups) << c.index;
    }
    EXPECT_EQ(call(22, {named, 0x3200}), 0u);
    EXPECT_EQ(bus.read32(0x3200 + 8), 16u);  // dormant
    // The thread was created with priority 10 and moved to 1 by the rows above, so this word
    // follows the changes.
    EXPECT_EQ(bus.read32(0x3200 + 32), 1u);  // the current priority
}

TEST_F(Kernel, SemaphoreTable)
{
    // The third word is the initial count and the fourth the maximum. The poll below takes one of
    // the 5, which is why the status at the end shows a count of 4 beside a maximum of 2.
    place(bus, kParams, {0, 0, 5, 2});  // initial count above the maximum stays
    const uint32_t s = sema(4, {kParams});
    EXPECT_EQ(sema(9, {s}), 0u);
    place(bus, kParams + 0x40, {0, 0, 0, 0});
    const uint32_t empty = sema(4, {kParams + 0x40});
    // The rows run in order on one semaphore whose maximum is 0. Both signals answer 0, yet only
    // one poll succeeds afterwards, so the second signal adds nothing.
    struct Case {
        uint32_t index;
        uint32_t id;
        int32_t v0;
    } cases[] = {{9, empty, -419}, {6, empty, 0}, {6, empty, 0}, {9, empty, 0}, {9, empty, -419}, {8, 77, -1},
                 {6, 77, -1},      {5, 77, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(sema(c.index, {c.id})), c.v0) << c.index;
    // WaitSema on an empty semaphore outside a thread must not look like success.
    EXPECT_LT(int32_t(sema(8, {empty})), 0);
    sema(11, {s, 0x3200});
    EXPECT_EQ(bus.read32(0x3200 + 12), 2u);
    EXPECT_EQ(bus.read32(0x3200 + 16), 4u);
}

TEST_F(Kernel, SemaphoreWaitersWakeByPriorityAndDeleteReleasesThem)
{
    place(bus, kParams + 0x40, {0, 0, 0, 4});
    const uint32_t s = sema(4, {kParams + 0x40});
    const int32_t low = createThread(0x2000, 20);
    const int32_t high = createThread(0x2000, 10);
    call(6, {uint32_t(low), 0});
    enter(low);
    sema(8, {s});
    EXPECT_EQ(thread(low).status, IopThreadStatus::waitingSemaphore);
    leave();
    call(6, {uint32_t(high), 0});
    enter(high);
    sema(8, {s});
    leave();
    // The thread of priority 20 has waited longer, but a signal wakes the one of priority 10:
    // urgency counts, not arrival.
    sema(6, {s});
    EXPECT_EQ(thread(high).status, IopThreadStatus::ready);
    EXPECT_EQ(thread(low).status, IopThreadStatus::waitingSemaphore);
    EXPECT_EQ(sema(5, {s}), 0u);
    EXPECT_EQ(thread(low).status, IopThreadStatus::ready);
    // The result is read from the waiter's own registers, because the delete ran on scratch. The
    // -1 lets the woken thread tell a deleted semaphore from one it obtained.
    EXPECT_EQ(int32_t(thread(low).context->gpr[reg::v0]), -1);
}

TEST_F(Kernel, EventFlagTable)
{
    place(bus, kParams, {0, 0, 0});
    const uint32_t f = flag(4, {kParams});
    const int32_t andWaiter = createThread(0x2000, 10);
    const int32_t clearWaiter = createThread(0x2000, 10);
    const int32_t later = createThread(0x2000, 10);
    auto wait = [&](int32_t id, uint32_t bits, uint32_t mode, uint32_t result) {
        call(6, {uint32_t(id), 0});
        enter(id);
        EXPECT_EQ(flag(10, {f, bits, mode, result}), 0u);
        EXPECT_EQ(thread(id).status, IopThreadStatus::waitingEventFlag);
        leave();
    };
    // Mode 0 needs all the named bits, mode 1 any of them, and 0x10 added to the mode clears the
    // flag once the wait is met.
    wait(andWaiter, 0x3, 0, 0x3300);
    wait(clearWaiter, 0x4, 0x11, 0x3304);
    wait(later, 0x4, 1, 0x3308);

    // Bit 0 alone does not meet the wait for 0x3. Adding 0x6 makes the flag 0x7, which meets the
    // first two waits; both get 0x7 as their result because it is stored before the clear.
    flag(6, {f, 0x1});
    EXPECT_EQ(thread(andWaiter).status, IopThreadStatus::waitingEventFlag);
    flag(6, {f, 0x6});
    EXPECT_EQ(thread(andWaiter).status, IopThreadStatus::ready);
    EXPECT_EQ(bus.read32(0x3300), 0x7u);
    EXPECT_EQ(thread(clearWaiter).status, IopThreadStatus::ready);
    EXPECT_EQ(bus.read32(0x3304), 0x7u);
    EXPECT_EQ(thread(later).status, IopThreadStatus::waitingEventFlag);  // the clear stopped the walk
    flag(13, {f, 0x3400});
    // The status block gives the current bits at byte 12, now cleared to 0, and the number of
    // waiters at byte 16, the one thread still waiting.
    EXPECT_EQ(bus.read32(0x3400 + 12), 0u);
    EXPECT_EQ(bus.read32(0x3400 + 16), 1u);

    flag(6, {f, 0xFF});
    // The flag now holds 0xFF. Asking for no bits is an error in either mode, even for the waiting
    // call 10, which must not block on it. 0x100 is not set, so that poll fails with the same
    // code, while 0x3 is fully set.
    struct Case {
        uint32_t index, bits, mode;
        int32_t v0;
    } cases[] = {{11, 0, 0, -418}, {11, 0, 1, -418}, {10, 0, 0, -418}, {11, 0x100, 1, -418}, {11, 0x3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(flag(c.index, {f, c.bits, c.mode, 0})), c.v0) << c.index << " " << c.bits;

    flag(8, {f, 0});
    // Both earlier waiters are ready and have lower ids at the same priority, so they would be
    // picked ahead of the third thread; ending them lets enter(later) succeed.
    call(10, {uint32_t(andWaiter)});
    call(10, {uint32_t(clearWaiter)});
    call(6, {uint32_t(later), 0});
    enter(later);
    flag(10, {f, 1, 0, 0});
    leave();
    EXPECT_EQ(flag(5, {f}), 0u);
    EXPECT_EQ(thread(later).status, IopThreadStatus::ready);
    EXPECT_EQ(int32_t(thread(later).context->gpr[reg::v0]), -1);
    EXPECT_EQ(int32_t(flag(6, {f, 1})), -1);
}

TEST_F(Kernel, AReturnedThreadGoesDormantAndRestartsAndSelfDeleteWaitsForTheSliceEnd)
{
    // The routine adds one to the word its argument points at and returns through register 31.
    // That return ends the thread, so the counter shows how many times it was started.
    place(bus, 0x2000, {lw(9, 4, 0), addiu(0, 0, 0), addiu(9, 9, 1), sw(9, 4, 0), jr(31), addiu(0, 0, 0)});
    const int32_t id = createThread(0x2000, 10);
    call(6, {uint32_t(id), kCounters});
    front->runCycles(100);
    EXPECT_EQ(bus.read32(kCounters), 1u);
    EXPECT_EQ(thread(id).status, IopThreadStatus::dormant);
    call(6, {uint32_t(id), kCounters});
    EXPECT_EQ(thread(id).status, IopThreadStatus::ready);
    // A restart begins at the entry point again rather than where the last run ended.
    EXPECT_EQ(thread(id).context->pc, 0x2000u);
    front->runCycles(100);
    EXPECT_EQ(thread(id).status, IopThreadStatus::dormant);
    EXPECT_EQ(bus.read32(kCounters), 2u);

    call(6, {uint32_t(id), kCounters});
    enter(id);
    EXPECT_EQ(call(5, {uint32_t(id)}), 0u);
    ASSERT_EQ(threads.threadTable().count(id), 1u);  // still executing this call
    leave();
    EXPECT_EQ(threads.threadTable().count(id), 0u);
}

TEST_F(Kernel, SystemClockConversions)
{
    place(bus, 0x3500, {36864000, 0});
    // 36864000 cycles are exactly one second, so the two outputs are 1 second and 0 microseconds.
    call(40, {0x3500, 0x3510, 0x3514});
    EXPECT_EQ(bus.read32(0x3510), 1u);
    EXPECT_EQ(bus.read32(0x3514), 0u);
    call(39, {1000, 0x3520});
    EXPECT_EQ(bus.read32(0x3520), 36864u);
    // The 64-bit time is stored as two words, low word first: 2, then 1.
    call(34, {0x3530}, 0x100000002ull);
    EXPECT_EQ(bus.read32(0x3530), 2u);
    EXPECT_EQ(bus.read32(0x3534), 1u);
}

TEST_F(Kernel, TimerIdsAndSetupChecks)
{
    EXPECT_EQ(timer(4, {1, 16, 1}), 0x3BF80112u);
    EXPECT_EQ(timer(4, {1, 32, 256}), 0x6BF8014Au);
    EXPECT_EQ(int32_t(timer(4, {1, 32, 512})), -150);
    const uint32_t id = 0x3BF80112u;
    // These rows also run in order. Start is refused until a setup succeeds, three setups each
    // fail on a different argument, and the one that passes leaves the timer stopped, so stopping
    // it gives -156. The id 0x2BF80112 differs from the real one only in its top digit and is
    // still rejected.
    struct Case {
        uint32_t index;
        std::initializer_list<uint32_t> args;
        int32_t v0;
    } cases[] = {{23, {id}, -155},       {22, {id, 1, 2, 1}, -405}, {22, {id, 2, 1, 1}, -152},
                 {22, {id, 1, 1, 9}, -153}, {22, {id, 1, 1, 8}, 0},  {24, {id}, -156},
                 {7, {0x2BF80112u, 1}, -151}, {16, {id}, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(timer(c.index, c.args)), c.v0) << c.index;
    EXPECT_EQ(timer(6, {id}), 0u);
    EXPECT_EQ(int32_t(timer(12, {id})), -151);  // freed
}

TEST_F(Kernel, TimerHandlersReturningZeroStopAndNRestartTowardN)
{
    // Register 2 carries the handler's answer and is set in the delay slot of the return: 0 for
    // the first handler, 50 for the second.
    place(bus, 0x2000, {jr(31), addiu(2, 0, 0)});
    place(bus, 0x2100, {jr(31), addiu(2, 0, 50)});
    const uint32_t stopping = timer(4, {1, 32, 1});
    const uint32_t repeating = timer(4, {1, 32, 1});
    timer(20, {stopping, 100, 0x2000, 0});
    timer(20, {repeating, 200, 0x2100, 0});
    timer(22, {stopping, 1, 0, 1});
    timer(22, {repeating, 1, 0, 1});
    timer(23, {stopping});
    timer(23, {repeating});
    EXPECT_EQ(impl.timers.nextEventTime(~0ull), 100u);
    front->runCycles(150);
    // The first handler ran at 100 and answered 0, which stopped its timer, so stopping it again
    // is an error.
    EXPECT_EQ(int32_t(timer(24, {stopping}, impl.time)), -156);
    front->runCycles(150);
    // The compare value began at 200 and has been replaced by the handler's answer of 50, so the
    // next event lies at most 50 cycles ahead.
    EXPECT_EQ(timer(12, {repeating}), 50u);
    const uint64_t next = impl.timers.nextEventTime(~0ull);
    EXPECT_GE(next, impl.time);
    EXPECT_LE(next, impl.time + 50);
    // Hours of IOP time at the pixel clock: ticks stay exact.
    place(bus, 0x3000, {0});
    const uint32_t wide = timer(4, {1, 16, 1});
    timer(22, {wide, 1, 0, 1});
    timer(23, {wide}, 0);
    // Five hours are 663552000000 cycles, far beyond 32 bits, which is why the factors are 64-bit.
    // The number is a multiple of 65536, so the 16-bit counter is expected to read 0.
    EXPECT_EQ(timer(10, {wide}, 36864000ull * 3600 * 5), uint32_t((36864000ull * 3600 * 5) & 0xFFFF));
}

TEST_F(Kernel, IntrmanHandlersMaskAndNestedCalls)
{
    // The handler stores its argument at kCounters, whose address fits in 16 bits, so the upper
    // half loaded first is 0.
    place(bus, 0x2000, {lui(8, 0), ori(8, 8, kCounters), sw(4, 8, 0), jr(31), addiu(2, 0, 0)});
    IopCpuContext& c = scratch;
    auto intr = [&](uint32_t index, std::initializer_list<uint32_t> args) {
        int n = reg::a0;
        for (uint32_t a : args)
            c.gpr[n++] = a;
        EXPECT_TRUE(impl.interrupts.handleIntrman(index, c, impl));
        return c.gpr[reg::v0];
    };
    intr(4, {9, 0, 0x2000, 0x55});
    EXPECT_FALSE(impl.interrupts.dispatchInterrupt(9, impl));  // not enabled yet
    intr(6, {9});
    EXPECT_EQ(bus.interruptMask(), 1u << 9);
    EXPECT_TRUE(impl.interrupts.dispatchInterrupt(9, impl));
    // The handler has finished by the time the dispatch returns, so its store can be read straight
    // away.
    EXPECT_EQ(bus.read32(kCounters), 0x55u);
    intr(7, {9, 0x3600});
    // Disabling writes the interrupt number to the given address and clears its mask bit.
    EXPECT_EQ(bus.read32(0x3600), 9u);
    EXPECT_EQ(bus.interruptMask(), 0u);
    intr(17, {0x3604});
    // Call 17 saves the previous state, 1, before it turns interrupts off; call 18 sets the state
    // it is handed.
    EXPECT_EQ(bus.read32(0x3604), 1u);
    EXPECT_EQ(bus.interruptControl(), 0u);
    intr(18, {1});
    EXPECT_EQ(bus.interruptControl(), 1u);
    place(bus, 0x2100, {jr(31), addu(2, 4, 5)});
    // The guest function adds its two arguments. Call 14 takes the function address first, so 3
    // and 4 have to move down one register each before the function runs.
    EXPECT_EQ(intr(14, {0x2100, 3, 4}), 7u);
    EXPECT_FALSE(impl.interrupts.handleIntrman(10, c, impl));
}
