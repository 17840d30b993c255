// Host events that SDK functions wait on, and the snapshot of the kernel's
// threads, semaphores and event flags that other host threads may read.
#include "EeKernel.h"

#include <algorithm>

// Parks the running guest thread on a channel and key pair until a signal carrying the same pair
// readies it, and copies the kernel's state out for readers on other host threads. A wait never
// returns to its caller, because blocking unwinds to the scheduler; the continuation carries the
// rest of the work. The snapshot is built in a scratch buffer and swapped in under snapshotMutex_,
// which guards the published copy but not the kernel's live tables.
void EeKernel::waitHostEvent(uint8_t waitKind, int32_t channel, uint64_t key, GuestContinuation continuation)
{
    // Any other kind is stored as kWaitHostEvent, since signalHostEvent looks for these two kinds
    // only and would never wake the thread otherwise.
    const uint8_t kind = waitKind == kWaitHostEventAlt ? kWaitHostEventAlt : kWaitHostEvent;
    blockCurrentThread(EeWaitRequest{kind, EeHostEventWait{channel, key}, std::move(continuation)});
}

void EeKernel::signalHostEvent(int32_t channel, uint64_t key, int32_t result)
{
    // A signal that matches no waiter is not remembered: a thread that waits afterwards blocks
    // until the next one.
    std::vector<int32_t> ids;
    for (const auto& [id, thread] : threads) {
        if ((thread.status != kThreadWaiting && thread.status != kThreadWaitSuspended) ||
            (thread.waitKind != kWaitHostEvent && thread.waitKind != kWaitHostEventAlt))
            continue;
        // std::get throws on another alternative, so the wait kind has to be checked first.
        const EeHostEventWait& wait = std::get<EeHostEventWait>(thread.waitObject);
        if (wait.channel == channel && wait.key == key)
            ids.push_back(id);
    }
    // The map's iteration order is unspecified; sorting readies the threads by ascending id, the
    // same way every run.
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids)
        makeReady(threads.at(id), result, false);
    publishSnapshot();
}

void EeKernel::publishSnapshot()
{
    // Built in the buffers of the snapshot published before, so that the
    // frequent publications do not allocate.
    EeKernelSnapshot& next = snapshotScratch_;
    next.threads.clear();
    next.semaphores.clear();
    next.eventFlags.clear();
    next.executedUnits = executedUnits;
    next.sliceEnd = sliceEnd;
    next.earliestDueUnits = earliestDueUnits;
    next.currentThreadId = currentThreadId_;
    for (auto& [id, thread] : threads) {
        if (id < 0)
            continue;
        // Inside a guest call these are the top frame's registers, not the interrupted code's.
        const R5900Context& live = thread.liveContext();
        EeThreadSnapshot s;
        s.id = id;
        s.pc = live.pc;
        s.ra = live.gpr[guest_reg::ra].u32[0];
        s.sp = live.gpr[guest_reg::sp].u32[0];
        s.gp = live.gpr[guest_reg::gp].u32[0];
        s.entry = thread.entry;
        s.stack = thread.stack;
        s.stackSize = thread.stackSize;
        s.threadGp = thread.gp;
        s.initPriority = thread.initPriority;
        s.currentPriority = thread.currentPriority;
        s.status = thread.status;
        s.waitKind = thread.waitKind;
        s.waitId = thread.waitObjectId();
        s.suspendCount = thread.suspendCount;
        s.wakeupCount = thread.wakeupCount;
        s.callDepth = int32_t(thread.callFrames.size());
        next.threads.push_back(s);
    }
    for (const auto& [id, sema] : semaphores)
        next.semaphores.push_back(EeSemaSnapshot{id, sema.count, sema.maxCount, int32_t(sema.waiters.size())});
    for (const auto& [id, flag] : eventFlags)
        next.eventFlags.push_back(
            EeEventFlagSnapshot{id, flag.bits, flag.initBits, flag.attr, int32_t(flag.waiters.size())});
    auto byId = [](const auto& a, const auto& b) { return a.id < b.id; };
    std::sort(next.threads.begin(), next.threads.end(), byId);
    std::sort(next.semaphores.begin(), next.semaphores.end(), byId);
    std::sort(next.eventFlags.begin(), next.eventFlags.end(), byId);

    std::lock_guard lock(snapshotMutex_);
    // Numbered before the swap, after which next refers to the previously published snapshot.
    next.sequence = ++snapshotSequence_;
    std::swap(snapshot_, next);
}

EeKernelSnapshot EeKernel::copySnapshot() const
{
    // The returned copy is complete before the lock is released.
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}
