// Guest thread operations: create, start, exit, terminate, suspend and resume,
// sleep and wake-up, priorities and the ready queues, and the end of waits.
#include "EeKernel.h"

#include "PS2Runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t kFirstCreatedThreadId = 2;
constexpr int32_t kLastCreatedThreadId = 255;
// Ids 2 to 255 give 254 created threads. Id 1 belongs to the main thread, and negative ids to
// threads that host queued guest calls.
constexpr int32_t kCreatedThreadIdCount = kLastCreatedThreadId - kFirstCreatedThreadId + 1;

// Priority 0 is refused although a ready queue exists for it; rotateReadyQueue uses 0 to mean the
// current thread's priority.
bool isUserPriority(int32_t priority)
{
    return priority >= 1 && priority < kEePriorityLevels;
}

// Every thread starts from the console's reset values, VF0 = (0, 0, 0, 1)
// included: VU0 macro code relies on it in every thread, not only in the
// main one.
void resetThreadContext(R5900Context& ctx)
{
    resetR5900Context(ctx);
}

// A suspended waiter counts as waiting: it still stands in its object's queue and can be signalled
// or released.
bool isWaiting(uint8_t status)
{
    return status == kThreadWaiting || status == kThreadWaitSuspended;
}

// The thread waits on nothing, and nothing runs when it goes on.
void clearWait(EeThread& thread)
{
    thread.waitKind = kWaitNone;
    thread.waitObject = std::monostate{};
    thread.waitContinuation = nullptr;
}

}  // namespace

// Finds the queue through currentPriority, with the same clamp as enqueueReady, so it must run
// before the priority is changed. A thread that is not queued is left alone.
void EeKernel::removeFromReadyQueue(const EeThread& thread)
{
    const int32_t priority = std::clamp(thread.currentPriority, 0, kEePriorityLevels - 1);
    auto& queue = readyQueues[size_t(priority)];
    const auto it = std::find(queue.begin(), queue.end(), thread.id);
    if (it != queue.end())
        queue.erase(it);
}

// Does not look for an existing entry, so a thread that is already queued must be removed first or
// its id would stand in the queue twice.
void EeKernel::enqueueReady(EeThread& thread, bool atFront)
{
    thread.status = kThreadReady;
    auto& queue = readyQueues[size_t(std::clamp(thread.currentPriority, 0, kEePriorityLevels - 1))];
    if (atFront)
        queue.push_front(thread.id);
    else
        queue.push_back(thread.id);
}

// Asks for a switch only when the readied thread is strictly more urgent. Against a current
// priority of 30, a thread at 20 requests one and another at 30 does not. With no current thread
// the scheduler picks from the queues anyway.
void EeKernel::applySwitchRequestRule(const EeThread& readied, bool flag)
{
    const EeThread* current = currentThreadId_ != 0 ? findThread(currentThreadId_) : nullptr;
    if (!current || readied.currentPriority >= current->currentPriority)
        return;
    switchRequested = 1;
    if (flag || interruptContext)
        rescheduleRequested.store(1, std::memory_order_relaxed);
}

// Makes only a dormant record; registers, stack pointer and queue position are set by startThread.
int32_t EeKernel::createThread(const EeThreadParams& params)
{
    if (!isUserPriority(params.initPriority))
        return kErrIllegalPriority;
    int32_t id = -1;
    // The search goes on from the last id given out and wraps from 255 to 2, so a freed id is not
    // reused at once. After 254 tries every id has been seen and creation fails.
    for (int tries = 0; tries < kCreatedThreadIdCount; ++tries) {
        const int32_t candidate = nextThreadId;
        nextThreadId = candidate >= kLastCreatedThreadId ? kFirstCreatedThreadId : candidate + 1;
        if (!threads.contains(candidate)) {
            id = candidate;
            break;
        }
    }
    if (id < 0)
        return -1;

    EeThread thread;
    thread.id = id;
    resetThreadContext(thread.context);
    thread.entry = params.entry;
    thread.stack = params.stack;
    thread.stackSize = params.stackSize;
    thread.gp = params.gp;
    thread.attr = params.attr;
    thread.option = params.option;
    thread.initPriority = thread.currentPriority = params.initPriority;
    thread.status = kThreadDormant;
    threads.emplace(id, std::move(thread));
    publishSnapshot();
    return id;
}

// The stack block is not freed here: its address goes to the caller, with 0 when there is nothing
// to free. It has to be read before the record is erased.
int32_t EeKernel::deleteThread(int32_t id, uint32_t& stackToFree)
{
    stackToFree = 0;
    EeThread* thread = nullptr;
    // Ids below 2 are refused, which protects the main thread and the threads that host queued
    // calls.
    if (const int32_t error = findNamedThread(id, id >= kFirstCreatedThreadId, thread))
        return error;
    if (thread->status != kThreadDormant)
        return kErrNotDormant;
    if (thread->stackOwned)
        stackToFree = thread->stack;
    threads.erase(id);
    releaseInvocationStacks(id);
    publishSnapshot();
    return 0;
}

// Each caller works out which ids its call may name and passes the verdict in mayName, so a
// forbidden id and a missing thread give different errors. The pointer is valid only when 0 is
// returned.
int32_t EeKernel::findNamedThread(int32_t id, bool mayName, EeThread*& thread)
{
    if (!mayName)
        return kErrIllegalThreadId;
    thread = findThread(id);
    return thread ? 0 : kErrUnknownThreadId;
}

int32_t EeKernel::startThread(int32_t id, uint32_t argument, const R5900Context& caller, bool flag)
{
    EeThread* thread = findThread(id);
    if (!thread)
        return kErrUnknownThreadId;
    if (thread->status != kThreadDormant)
        return kErrNotDormant;

    R5900Context& ctx = thread->context;
    // A thread can be started again after it ended, so registers from the earlier run are wiped
    // before the start values go in.
    resetThreadContext(ctx);
    ctx.pc = thread->entry;
    setWholeRegister(ctx, guest_reg::a0, int32_t(argument));
    // A thread created with gp 0 takes over the caller's gp.
    const uint32_t gp = thread->gp ? thread->gp : caller.gpr[guest_reg::gp].u32[0];
    setWholeRegister(ctx, guest_reg::gp, int32_t(gp));
    // The stack grows down from the block's end, rounded down to 16 bytes: 0x100000 with size
    // 0x1008 gives 0x101000. A thread without a stack block starts on the caller's stack pointer.
    const uint32_t sp = thread->stack ? uint32_t((uint64_t(thread->stack) + thread->stackSize) & ~0xFull)
                                      : caller.gpr[guest_reg::sp].u32[0];
    setWholeRegister(ctx, guest_reg::sp, int32_t(sp));
    setWholeRegister(ctx, guest_reg::ra, 0);

    thread->startArgument = argument;
    thread->suspendCount = 0;
    thread->wakeupCount = 0;
    clearWait(*thread);
    enqueueReady(*thread, false);
    applySwitchRequestRule(*thread, flag);
    publishSnapshot();
    return 0;
}

// Does not return, even without a current thread. The id and stack fields are copied first because
// the record may be erased before they are last used.
void EeKernel::exitCurrentThread(bool deleteAndFree)
{
    abortInsideNoYield("thread exit");
    if (EeThread* thread = currentThread()) {
        const int32_t id = thread->id;
        const bool ownedStack = thread->stackOwned != 0;
        const uint32_t stack = thread->stack;
        finishThread(*thread);
        currentThreadId_ = 0;
        if (deleteAndFree) {
            if (ownedStack) {
                // Thread 1 survives the deletion: its record must not keep
                // naming the block that goes back.
                thread->stack = 0;
                thread->stackOwned = 0;
                if (runtime)
                    runtime->freeGuestRegion(stack);
            }
            // The main thread's record stays in the map, dormant, because the scheduler goes on
            // looking it up to mirror its registers.
            if (id != kEeMainThreadId) {
                threads.erase(id);
                releaseInvocationStacks(id);
            }
        }
    }
    currentThreadId_ = 0;
    publishSnapshot();
    throw EeDispatcherTransfer{};
}

int32_t EeKernel::terminateThread(int32_t id, uint32_t& stackToFree)
{
    stackToFree = 0;
    EeThread* thread = nullptr;
    // Neither 0 nor the current thread's own id is accepted; a thread ends itself through
    // exitCurrentThread.
    if (const int32_t error = findNamedThread(id, id != 0 && id != currentThreadId_, thread))
        return error;
    if (thread->status == kThreadDormant)
        return kErrDormant;
    if (thread->stackOwned) {
        // The caller hands the block back; a later start allocates a new one
        // instead of running on memory that may already belong to another.
        stackToFree = thread->stack;
        thread->stack = 0;
        thread->stackOwned = 0;
    }
    finishThread(*thread);
    publishSnapshot();
    return 0;
}

// Leaves the record in the map as dormant and does not touch currentThreadId_; callers that end
// the running thread clear it themselves. Stacked call frames are dropped without running their
// continuations.
void EeKernel::finishThread(EeThread& thread)
{
    // Must come before the status changes, since that status tells whether the thread stands in a
    // ready queue.
    if (thread.status == kThreadReady)
        removeFromReadyQueue(thread);
    cancelWait(thread);
    thread.status = kThreadDormant;
    thread.resumeContinuation = nullptr;
    thread.suspendCount = 0;
    thread.wakeupCount = 0;
    thread.callFrames.clear();
}

int32_t EeKernel::suspendThread(int32_t id, bool flag)
{
    EeThread* thread = findNamedOrCurrent(id);
    if (!thread)
        return kErrUnknownThreadId;
    if (thread->status == kThreadDormant)
        return kErrDormant;
    // Suspensions nest. A thread that is already suspended only has its count raised, through the
    // default case below.
    ++thread->suspendCount;
    switch (thread->status) {
    // The thread keeps its place in the object's queue, so the wait can still end while it is
    // suspended.
    case kThreadWaiting: thread->status = kThreadWaitSuspended; break;
    case kThreadReady:
        removeFromReadyQueue(*thread);
        thread->status = kThreadSuspended;
        break;
    // The thread is put in no queue, and clearing currentThreadId_ keeps leaveCurrentThread from
    // making it ready again. It comes back through resumeThread.
    case kThreadRunning:
        thread->status = kThreadSuspended;
        currentThreadId_ = 0;
        switchRequested = 1;
        break;
    default: break;
    }
    if (flag && interruptContext)
        switchRequested = 1;
    publishSnapshot();
    return 0;
}

int32_t EeKernel::resumeThread(int32_t id, bool flag)
{
    EeThread* thread = nullptr;
    if (const int32_t error = findNamedThread(id, id != 0, thread))
        return error;
    if (thread->suspendCount == 0)
        return kErrNotSuspended;
    // Only the last resume has an effect: after two suspensions the first call lowers the count to
    // 1 and returns.
    if (--thread->suspendCount > 0)
        return 0;
    if (thread->status == kThreadSuspended) {
        enqueueReady(*thread, false);
        applySwitchRequestRule(*thread, flag);
    } else if (thread->status == kThreadWaitSuspended) {
        // The wait has not ended yet, so the thread goes back to plain waiting and is not queued.
        thread->status = kThreadWaiting;
    }
    publishSnapshot();
    return 0;
}

void EeKernel::sleepThread()
{
    EeThread* thread = currentThread();
    if (!thread)
        return;
    // blockCurrentThread throws, so the lines below run only when a stored wake-up exists; that
    // one is used up and the call returns 0 at once.
    if (thread->wakeupCount == 0)
        blockCurrentThread(EeWaitRequest{kWaitSleep, std::monostate{}, nullptr});
    --thread->wakeupCount;
    setWholeRegister(thread->liveContext(), guest_reg::v0, 0);
    publishSnapshot();
}

int32_t EeKernel::wakeupThread(int32_t id, bool flag)
{
    EeThread* thread = nullptr;
    if (const int32_t error = findNamedThread(id, id != 0 && id != currentThreadId_, thread))
        return error;
    if (thread->status == kThreadDormant)
        return kErrDormant;
    // A wake-up ends only a sleep. Sent to a thread that is running, ready or waiting on a
    // semaphore, it is counted instead, and two stored wake-ups let the next two sleeps return at
    // once.
    if (isWaiting(thread->status) && thread->waitKind == kWaitSleep)
        makeReady(*thread, 0, flag);
    else
        ++thread->wakeupCount;
    publishSnapshot();
    return 0;
}

// Returns how many stored wake-ups were thrown away, so 0 means there were none.
int32_t EeKernel::cancelWakeup(int32_t id)
{
    EeThread* thread = findNamedOrCurrent(id);
    if (!thread)
        return kErrUnknownThreadId;
    const int32_t previous = thread->wakeupCount;
    thread->wakeupCount = 0;
    publishSnapshot();
    return previous;
}

int32_t EeKernel::changePriority(int32_t id, int32_t newPriority, bool flag, int32_t& oldPriority)
{
    if (!isUserPriority(newPriority))
        return kErrIllegalPriority;
    EeThread* thread = findNamedOrCurrent(id);
    if (!thread)
        return kErrUnknownThreadId;
    oldPriority = thread->currentPriority;
    if (thread->status == kThreadReady) {
        // Taken out under the old priority and put back under the new one; changing the priority
        // first would search the wrong queue and leave a stale entry.
        removeFromReadyQueue(*thread);
        thread->currentPriority = newPriority;
        enqueueReady(*thread, false);
        applySwitchRequestRule(*thread, flag);
    } else {
        thread->currentPriority = newPriority;
        // Asking about newPriority - 1 means that a ready thread of equal priority does not
        // displace the running one. Lowered to 20, it yields only to 19 or less.
        if (thread->id == currentThreadId_ && readyAtOrAbove(newPriority - 1))
            switchRequested = 1;
    }
    publishSnapshot();
    return 0;
}

int32_t EeKernel::rotateReadyQueue(int32_t priority)
{
    if (priority < 0 || priority >= kEePriorityLevels)
        return kErrIllegalPriority;
    EeThread* current = currentThread();
    if (priority == 0)
        priority = current ? current->currentPriority : 0;
    if (priority < 0 || priority >= kEePriorityLevels)
        return kErrIllegalPriority;
    auto& queue = readyQueues[size_t(priority)];
    // The running thread is in no queue, so rotating its priority means sending it to the back:
    // with A running and B, C ready, the queue becomes B, C, A. Clearing currentThreadId_ keeps
    // the later switch from queuing it again.
    if (current && current->currentPriority == priority) {
        current->status = kThreadReady;
        queue.push_back(current->id);
        currentThreadId_ = 0;
        switchRequested = 1;
    } else if (queue.size() > 1) {
        queue.push_back(queue.front());
        queue.pop_front();
    }
    publishSnapshot();
    return 0;
}

int32_t EeKernel::releaseWait(int32_t id, bool flag)
{
    EeThread* thread = nullptr;
    if (const int32_t error = findNamedThread(id, id != 0, thread))
        return error;
    if (!isWaiting(thread->status))
        return kErrNotWaiting;
    // Takes the thread out of the object's queue, so that a later signal is not spent on it. This
    // also drops the wait's continuation, so makeReady has none to pass on and the thread resumes
    // with just the error in v0.
    cancelWait(*thread);
    makeReady(*thread, kErrWaitReleased, flag);
    publishSnapshot();
    return 0;
}

void EeKernel::setupMainThread(uint32_t stack, uint32_t stackSize, uint32_t gp)
{
    EeThread* thread = currentThread();
    if (!thread)
        return;
    thread->stack = stack;
    thread->stackSize = stackSize;
    thread->gp = gp;
    publishSnapshot();
}

void EeKernel::cancelWait(EeThread& thread)
{
    auto dropFrom = [&](std::deque<int32_t>& waiters) {
        const auto it = std::find(waiters.begin(), waiters.end(), thread.id);
        if (it != waiters.end())
            waiters.erase(it);
    };
    // The wait kind and object must be read before clearWait wipes them. A sleep has no waiter
    // queue, and an object that is gone is skipped.
    if (thread.waitKind == kWaitSemaphore) {
        if (EeSemaphore* sema = findSema(thread.waitObjectId()))
            dropFrom(sema->waiters);
    } else if (thread.waitKind == kWaitEventFlag) {
        if (EeEventFlag* eventFlag = findEventFlag(thread.waitObjectId()))
            dropFrom(eventFlag->waiters);
    }
    clearWait(thread);
}

// Does not touch the object's waiter queue; callers have already taken the thread off it. The
// continuation is moved out first because clearWait would erase it.
void EeKernel::makeReady(EeThread& thread, int32_t result, bool flag)
{
    GuestContinuation continuation = std::move(thread.waitContinuation);
    clearWait(thread);
    setWholeRegister(thread.liveContext(), guest_reg::v0, result);
    thread.resumeContinuation = std::move(continuation);
    // The wait is over but the suspension is not: the result and continuation are already stored,
    // and resumeThread queues the thread later.
    if (thread.suspendCount != 0) {
        thread.status = kThreadSuspended;
        return;
    }
    enqueueReady(thread, false);
    applySwitchRequestRule(thread, flag);
}

// The object has already left its map and the list is the caller's own, so readying threads cannot
// disturb the loop.
void EeKernel::wakeDeletedObjectWaiters(const std::deque<int32_t>& waiters, bool flag)
{
    for (int32_t waiter : waiters) {
        if (EeThread* thread = findThread(waiter))
            makeReady(*thread, kErrWaitDeleted, flag);
    }
    publishSnapshot();
}

// An idle host thread is used again before a new one is made. New ids count downwards, which keeps
// them apart from guest thread ids.
EeThread& EeKernel::acquireHostCallThread()
{
    for (auto& [id, thread] : threads) {
        if (id < 0 && thread.status == kThreadDormant && thread.callFrames.empty())
            return thread;
    }
    EeThread thread;
    thread.id = nextHostCallThreadId--;
    resetThreadContext(thread.context);
    thread.status = kThreadDormant;
    const int32_t id = thread.id;
    return threads.emplace(id, std::move(thread)).first->second;
}
