// The scheduler loop of the GameThread: picks the most urgent ready thread,
// runs its generated code until the code returns, runs stacked guest calls,
// applies switches and sleeps while nothing is ready.
#include "EeKernel.h"
#include "KernelSleepStats.h"

#include "LogHistory.h"
#include "PS2Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// The countdown is reloaded with 4095 after a refresh and must fall to zero before the next, so
// one round in 4096 pays for the full mirror and snapshot.
constexpr int32_t kSnapshotRefreshRounds = 4095;

}  // namespace

// The caller has already taken the thread off its ready queue, since a running thread stands in
// none. The slice is counted from the present unit total, so each turn starts with a full one.
void EeKernel::makeCurrent(EeThread& thread)
{
    thread.status = kThreadRunning;
    currentThreadId_ = thread.id;
    sliceEnd = executedUnits + kEeTimeSliceUnits;
    sliceExpired = 0;
}

void EeKernel::mirrorMainThread(const R5900Context& live)
{
    if (!runtime)
        return;
    if (EeThread* main = findThread(kEeMainThreadId))
        runtime->context = main->context;
    runtime->mainEntry.pc = live.pc;
    runtime->mainEntry.ra = live.gpr[guest_reg::ra].u32[0];
    runtime->mainEntry.sp = live.gpr[guest_reg::sp].u32[0];
    runtime->mainEntry.gp = live.gpr[guest_reg::gp].u32[0];
}

// A continuation may block or end the current thread, which throws EeDispatcherTransfer after the
// kernel state is stored. The throw is absorbed here, so callers must ask for the current thread
// again afterwards.
void EeKernel::callProtected(GuestContinuation& continuation, const R5900Context& first, R5900Context& second)
{
    try {
        continuation(first, second);
    } catch (const EeDispatcherTransfer&) {
    }
}

// The first queued frame moves onto the current thread, which has no frames
// of its own; a frame without a stack gets the thread's invocation stack.
void EeKernel::takePendingGuestCall(EeThread& thread)
{
    // The queue must not be empty, which both callers test first. The lock covers just the
    // removal; the stack is allocated after it is released.
    GuestCallFrame frame;
    {
        std::lock_guard lock(mutex);
        frame = std::move(pendingGuestCalls.front());
        pendingGuestCalls.pop_front();
    }
    if (frame.context.gpr[guest_reg::sp].u32[0] == 0)
        frame.context.gpr[guest_reg::sp].s64[0] = int32_t(allocInvocationStack());
    thread.callFrames.push_back(std::move(frame));
}

bool EeKernel::guestCanRunAgain() const
{
    // Only a thread that is not dormant can be made to run again: the kernel
    // has no interrupt-form StartThread, so an interrupt handler or V-blank
    // callback can wake, resume or release threads but not revive one.
    for (const auto& [id, thread] : threads)
        if (thread.status != kThreadDormant)
            return true;
    // A queued guest call or an armed alarm still runs guest code, which may
    // start a thread.
    return !pendingGuestCalls.empty() || !alarms.empty();
}

// Each pass does one step and starts over: poll events, choose a thread, then finish a returned
// frame, take a queued call or enter one function. A thread stays current across passes until
// something clears currentThreadId_.
void EeKernel::runScheduler()
{
    schedulerRunning = 1;
    auto mirrorIdle = [this] {
        EeThread* main = findThread(kEeMainThreadId);
        if (main)
            mirrorMainThread(main->liveContext());
    };
    try {
        while (!stopRequested.load(std::memory_order_relaxed)) {
            pollEvents();
            // Tested again so that a stop arriving during the event work does not let another
            // piece of guest code start.
            if (stopRequested.load(std::memory_order_relaxed))
                break;

            EeThread* thread = currentThread();
            if (!thread) {
                if (EeThread* next = popNextReady()) {
                    makeCurrent(*next);
                    thread = next;
                } else if (!pendingGuestCalls.empty()) {
                    EeThread& host = acquireHostCallThread();
                    makeCurrent(host);
                    takePendingGuestCall(host);
                    thread = &host;
                } else {
                    mirrorIdle();
                    publishSnapshot();
                    if (!guestCanRunAgain()) {
                        logRuntimeLine("[ee] no guest thread is left to run; the run ends\n");
                        requestStop();
                        break;
                    }
                    idleWait();
                    continue;
                }
            }

            if (thread->resumeContinuation) {
                // Moved out and cleared before the call, because the continuation may block the
                // thread again; left in place it would run a second time at the next wake-up.
                GuestContinuation resume = std::move(thread->resumeContinuation);
                thread->resumeContinuation = nullptr;
                callProtected(resume, thread->liveContext(), thread->context);
                thread = currentThread();
                if (!thread)
                    continue;
            }

            R5900Context& live = thread->liveContext();
            if (refreshCountdown != 0) {
                --refreshCountdown;
            } else {
                mirrorMainThread(live);
                publishSnapshot();
                refreshCountdown = kSnapshotRefreshRounds;
            }
            if (runtime) {
                runtime->mainEntry.pc = live.pc;
                runtime->mainEntry.ra = live.gpr[guest_reg::ra].u32[0];
                runtime->mainEntry.sp = live.gpr[guest_reg::sp].u32[0];
                runtime->mainEntry.gp = live.gpr[guest_reg::gp].u32[0];
            }

            // A pc of zero means the code has returned: startThread sets ra to 0, so a return from
            // a thread's entry function ends here. With frames left, just the newest one is
            // finished.
            if (live.pc == 0) {
                if (thread->callFrames.empty()) {
                    finishThread(*thread);
                    currentThreadId_ = 0;
                    mirrorIdle();
                    publishSnapshot();
                } else {
                    // The frame is popped before its continuation runs, so the continuation gets
                    // the finished registers first and those of the interrupted code underneath
                    // second.
                    GuestCallFrame done = std::move(thread->callFrames.back());
                    thread->callFrames.pop_back();
                    if (done.continuation)
                        callProtected(done.continuation, done.context, thread->liveContext());
                }
                continue;
            }

            // A queued call is taken only by a thread with no frames, so queued calls do not nest
            // in one another. The next pass then reads the frame's own pc.
            if (!pendingGuestCalls.empty() && thread->callFrames.empty()) {
                takePendingGuestCall(*thread);
                continue;
            }

            if (runtime && runtime->hasFunction(live.pc)) {
                // Entering a function is charged before the call, so time advances even through
                // code that charges nothing itself. When a yield is due, pc is left as it was and
                // the next pass polls events before trying again.
                const bool yield = accountExecution(kEeSchedulerEntryUnits);
                yieldRequested |= uint8_t(yield);
                if (yield)
                    continue;
                interruptContext =
                    !thread->callFrames.empty() && thread->callFrames.back().kind == kCallInterruptHandler;
                inGuestCode = 1;
                yieldRequested = 0;
                const GuestFunction fn = runtime->lookupFunction(live.pc);
                try {
                    fn(rdram, &live, runtime);
                } catch (const EeDispatcherTransfer&) {
                }
                // Both flags are cleared before events are polled, so work done there is not taken
                // for guest code or for part of an interrupt handler.
                inGuestCode = 0;
                interruptContext = 0;
                pollEvents();
                continue;
            }

            if (thread->callFrames.empty()) {
                if (runtime)
                    runtime->reportMissingBranchTarget(rdram, &live, live.pc, live.pc, 0, "EE scheduler");
                finishThread(*thread);
                currentThreadId_ = 0;
            } else {
                // A frame whose target does not exist is treated as returned: the next pass pops
                // it and runs its continuation, and the thread below goes on.
                live.pc = 0;
            }
        }
    } catch (...) {
        // Any other exception ends the run, but the flags are reset and published first so that
        // the snapshot does not show a scheduler still running.
        inGuestCode = 0;
        interruptContext = 0;
        schedulerRunning = 0;
        publishSnapshot();
        throw;
    }
    inGuestCode = 0;
    schedulerRunning = 0;
    if (runtime) {
        if (EeThread* main = findThread(kEeMainThreadId))
            runtime->context = main->context;
    }
    publishSnapshot();
}

void EeKernel::chargeOutstandingUnits()
{
    if (longBudget)
        foldBudget();
    if (pendingUnits != 0)
        feedDevices();
}

// The order matters: units are charged before the timers are serviced, timer interrupts may ready
// threads, and the switch comes last so that it sees all of that.
void EeKernel::pollEvents()
{
    // Generated code hands a long budget back before it returns; a way out
    // that did not leaves it to be charged here.
    chargeOutstandingUnits();
    serviceTimers();
    // The bits are copied and cleared before any interrupt is raised, so one that becomes pending
    // meanwhile is kept for the next poll. A mask of 0b0101 raises 9 and 11.
    const uint32_t timers = pendingTimerInterrupts;
    pendingTimerInterrupts = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (timers & (1u << i))
            raiseInterrupt(0, 9 + i);
    }
    {
        std::lock_guard lock(mutex);
        // The flag is rebuilt rather than just cleared: a due event or a pending stop must keep it
        // set. An earliestDueUnits of 0 means nothing is scheduled.
        const bool due = earliestDueUnits != 0 && executedUnits >= earliestDueUnits;
        rescheduleRequested.store(uint8_t(due || stopRequested.load()), std::memory_order_relaxed);
    }
    applyPendingSwitch();
}

void EeKernel::applyPendingSwitch()
{
    if (!switchRequested)
        return;
    // A preempted thread returns to the front of its queue and keeps its turn; one whose slice ran
    // out goes to the back. With B waiting at A's priority, preemption leaves A, B and an expired
    // slice leaves B, A.
    leaveCurrentThread(!sliceExpired);
}

// There may be no current thread, as after suspendThread or rotateReadyQueue cleared it; then only
// the requests are dropped and nothing is queued twice.
void EeKernel::leaveCurrentThread(bool atFront)
{
    if (EeThread* current = currentThread())
        enqueueReady(*current, atFront);
    currentThreadId_ = 0;
    switchRequested = 0;
    sliceExpired = 0;
}

EeThread* EeKernel::popNextReady()
{
    // Queues are searched from index 0, so a lower number is more urgent, and within a queue the
    // oldest entry at the front wins.
    for (auto& queue : readyQueues) {
        if (queue.empty())
            continue;
        const int32_t id = queue.front();
        queue.pop_front();
        return findThread(id);
    }
    return nullptr;
}

void EeKernel::advanceIdleClockTo(uint64_t target)
{
    while (executedUnits < target) {
        // A long gap is crossed in pieces: 5,000,000,000 units become 4,294,967,295 and then
        // 705,032,705. Units short of a device batch stay in pendingUnits for the next charge.
        const uint64_t step = std::min<uint64_t>(target - executedUnits, 0xFFFFFFFFull);
        executedUnits += step;
        pendingUnits += step;
        if (pendingUnits >= kEeDeviceBatchUnits)
            feedDevices();
    }
}

void EeKernel::idleWait()
{
    chargeOutstandingUnits();
    const int64_t start = clock_->now();
    uint64_t target = 0;
    bool reached = false;
    {
        std::unique_lock lock(mutex);
        if (!stopRequested.load()) {
            const uint64_t timerCycles = runtime ? runtime->memory.cyclesUntilNextTimerEvent() : ~0ull;
            const EeTimedEvent* earliest = earliestTimedEventLocked();
            // With neither a timed event nor a timer ahead there is no moment to wait for, so only
            // a stop ends this sleep.
            if (!earliest && timerCycles == ~0ull) {
                wake.wait(lock, [this] { return stopRequested.load() != 0; });
            } else {
                int64_t deadline = 0;
                bool haveDeadline = false;
                if (earliest) {
                    deadline = earliest->dueHostNs;
                    target = earliest->dueUnits;
                    haveDeadline = true;
                }
                if (timerCycles != ~0ull) {
                    // Rounded up so that the sleep does not end before the timer's cycle. At 300
                    // MHz, for example, one cycle is 3.33 ns and becomes 4.
                    const int64_t timerDeadline =
                        start + int64_t((timerCycles * 1'000'000'000ull + kEeClockHz - 1) / kEeClockHz);
                    // The deadline and the target unit count are replaced together, since the
                    // clock is later moved to the target that belongs to the deadline slept for.
                    if (!haveDeadline || timerDeadline < deadline) {
                        deadline = timerDeadline;
                        target = executedUnits + timerCycles;
                    }
                }
                const int64_t sleepStart = clock_->now();
                // An early wake-up goes back to sleep until the deadline. After a stop, reached
                // stays false and the clock is not moved to a time that never came.
                while (!stopRequested.load() && clock_->now() < deadline)
                    clock_->sleepUntil(lock, wake, deadline);
                addKernelSleepNanoseconds(uint64_t(std::max<int64_t>(clock_->now() - sleepStart, 0)));
                reached = !stopRequested.load();
            }
        }
    }
    if (reached) {
        advanceIdleClockTo(target);
        rescheduleRequested.store(1, std::memory_order_relaxed);
    }
}

// Does not return: the wait is recorded in full, then the throw unwinds the guest code to the
// scheduler. The wait's result arrives later, when makeReady writes v0 and hands on the
// continuation.
void EeKernel::blockCurrentThread(EeWaitRequest request)
{
    abortInsideNoYield("thread wait");
    EeThread* thread = currentThread();
    if (!thread)
        throw std::logic_error("EE thread wait requested without a current guest thread");
    thread->waitKind = request.kind;
    thread->waitObject = std::move(request.object);
    thread->waitContinuation = std::move(request.continuation);
    thread->status = thread->suspendCount != 0 ? kThreadWaitSuspended : kThreadWaiting;
    currentThreadId_ = 0;
    publishSnapshot();
    throw EeDispatcherTransfer{};
}

void EeKernel::checkPreemption(bool interruptForm)
{
    if (interruptForm || interruptContext || !switchRequested)
        return;
    // Inside a no-yield section the switch is put off: switchRequested stays set and the
    // reschedule flag is raised so that it is looked at again.
    if (noYieldDepth != 0) {
        rescheduleRequested.store(1, std::memory_order_relaxed);
        return;
    }
    leaveCurrentThread(true);
    publishSnapshot();
    throw EeDispatcherTransfer{};
}
