// Timed events: each fires once guest time and host time have both reached
// it, which keeps the guest at the console's speed. The V-blank start and end
// are the standing events; alarms join them.
#include "EeKernel.h"
#include "KernelSleepStats.h"

#include "PS2Runtime.h"
#include "graphics/GraphicsHooks.h"

#include <algorithm>
#include <cstring>

namespace {

// Guest-time twin of kVblankEndNs: 147456 cycles at the EE's 294.912 MHz last the same 500000 ns,
// so the end event falls due on both clocks together.
constexpr uint64_t kVblankEndUnits = 0x24000;
constexpr int64_t kVblankEndNs = 500000;
constexpr int64_t kSpinBeforeDeadlineNs = 1500000;
// A period of 0 would make each V-blank start due again at once, and serviceTimers would never
// leave its loop; setVblankPeriod raises anything shorter to this 1 ms.
constexpr int64_t kMinimumVblankPeriodNs = 1000000;
constexpr uint64_t kGsCsrField = 0x2000;
constexpr uint32_t kIntcVblankStart = 2;
constexpr uint32_t kIntcVblankEnd = 3;

// A word into guest RAM at a physical address; false without RAM or past it.
template <typename Word>
bool storeGuestWord(uint8_t* rdram, uint32_t address, Word value)
{
    // Addresses that differ only above the mask reach the same RAM.
    const uint32_t offset = address & guest_memory::kPhysicalMask;
    // The word size is taken from the limit, not added to the offset, so the last bytes cannot be
    // overrun: a 4-byte word fits at kRamSize - 4 and no further.
    if (!rdram || offset > guest_memory::kRamSize - sizeof(Word))
        return false;
    // A byte copy, since a guest address need not be aligned for the host's Word.
    std::memcpy(rdram + offset, &value, sizeof(Word));
    return true;
}

}  // namespace

// The caller holds the mutex. Ties on guest time go to the lower sequence, the event queued first.
// The pointer leads into timedEvents, so it must be used before the list changes; null means the
// list is empty.
const EeTimedEvent* EeKernel::earliestTimedEventLocked() const
{
    const EeTimedEvent* earliest = nullptr;
    for (const EeTimedEvent& event : timedEvents) {
        if (!earliest || event.dueUnits < earliest->dueUnits ||
            (event.dueUnits == earliest->dueUnits && event.sequence < earliest->sequence))
            earliest = &event;
    }
    return earliest;
}

// Runs under the mutex after changes to timedEvents, so that earliestDueUnits follows the list. An
// empty list gives 0.
void EeKernel::recomputeEarliestDueLocked()
{
    const EeTimedEvent* earliest = earliestTimedEventLocked();
    earliestDueUnits = earliest ? earliest->dueUnits : 0;
}

// Takes the mutex itself, so the caller must not hold it; serviceTimers calls it only outside its
// locked block. The growing sequence number records the order of queueing, which settles ties.
void EeKernel::scheduleTimerEvent(uint64_t dueUnits, int64_t dueHostNs, uint8_t type, uint32_t payload)
{
    {
        std::lock_guard lock(mutex);
        timedEvents.push_back(EeTimedEvent{dueUnits, dueHostNs, type, payload, ++timedEventSequence});
        recomputeEarliestDueLocked();
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    wake.notify_one();
}

// A new period takes effect when the next V-blank start is handled, as the start already queued
// keeps its times. The timers get the raised period, not the raw argument, so both rates agree.
void EeKernel::setVblankPeriod(int64_t ns)
{
    const int64_t period = std::max(ns, kMinimumVblankPeriodNs);
    vblankPeriodNs_.store(period, std::memory_order_relaxed);
    setTimerFieldRate(eeCyclesOfNanoseconds(period));
}

// Each pass finds the nearest host deadline among the events that guest time has reached, waits
// for it, moves everything now due out of the list and handles it with the mutex free. Handling
// may queue further events, so the loop looks again until nothing is due or a stop is requested.
void EeKernel::serviceTimers()
{
    for (;;) {
        std::vector<EeTimedEvent> due;
        int64_t now = 0;
        {
            std::unique_lock lock(mutex);
            now = clock_->now();
            if (timedEvents.empty()) {
                earliestDueUnits = 0;
                return;
            }
            bool any = false;
            int64_t deadline = 0;
            for (const EeTimedEvent& event : timedEvents) {
                // Events the guest has not yet reached are left out, so the host never waits for
                // them here.
                if (event.dueUnits <= executedUnits && (!any || event.dueHostNs < deadline)) {
                    deadline = event.dueHostNs;
                    any = true;
                }
            }
            if (!any) {
                recomputeEarliestDueLocked();
                return;
            }
            if (now < deadline) {
                // The guest ran ahead of the host: sleep coarsely, then spin the
                // last stretch so the event lands close to its host time.
                const int64_t waitStart = now;
                // A deadline at 10000000 ns gives a sleep until 8500000 ns; one less than 1.5 ms
                // away skips the sleep and only spins.
                const int64_t sleepUntil = deadline - kSpinBeforeDeadlineNs;
                // The sleep can end early, for instance when scheduleTimerEvent notifies, so the
                // clock and the stop flag are tested again each time round.
                while (!stopRequested.load() && clock_->now() < sleepUntil)
                    clock_->sleepUntil(lock, wake, sleepUntil);
                // Counts the coarse sleep only, as the spin comes later. The floor of 0 keeps a
                // negative difference from turning into a huge unsigned number.
                addKernelSleepNanoseconds(uint64_t(std::max<int64_t>(clock_->now() - waitStart, 0)));
                if (!stopRequested.load()) {
                    // The spin runs without the mutex, so other threads can queue events
                    // meanwhile. The list may therefore differ afterwards, and it is scanned
                    // afresh below.
                    lock.unlock();
                    while (!stopRequested.load() && clock_->now() < deadline)
                        clock_->relax();
                    lock.lock();
                }
                // A stop leaves the waiting events in the list, unhandled.
                if (stopRequested.load()) {
                    recomputeEarliestDueLocked();
                    return;
                }
            }
            now = clock_->now();
            for (auto it = timedEvents.begin(); it != timedEvents.end();) {
                // Both clocks must have reached the event. This also takes events other than the
                // one that set the deadline, if they came due during the wait.
                if (it->dueUnits <= executedUnits && it->dueHostNs <= now) {
                    due.push_back(*it);
                    it = timedEvents.erase(it);
                } else {
                    ++it;
                }
            }
            recomputeEarliestDueLocked();
        }
        if (due.empty())
            return;
        // The order rests on guest time, type and payload before sequence, and never on host time,
        // so events due at the same guest time run in an order that host delays do not alter.
        std::sort(due.begin(), due.end(), [](const EeTimedEvent& a, const EeTimedEvent& b) {
            if (a.dueUnits != b.dueUnits)
                return a.dueUnits < b.dueUnits;
            if (a.type != b.type)
                return a.type < b.type;
            if (a.payload != b.payload)
                return a.payload < b.payload;
            return a.sequence < b.sequence;
        });
        for (const EeTimedEvent& event : due) {
            if (event.type == kEventVblankStart) {
                // A V-blank start queues its own end and the next start, which keeps the chain
                // going; without this step no further V-blank would come.
                const int64_t period = vblankPeriodNs();
                scheduleTimerEvent(event.dueUnits + kVblankEndUnits, event.dueHostNs + kVblankEndNs,
                                   kEventVblankEnd, 0);
                // Missed periods after a host stall are dropped, not caught up.
                const int64_t next = event.dueHostNs + 2 * period < now ? now + period : event.dueHostNs + period;
                // Guest time moves on by exactly one period, whatever the host did. With a period
                // of 16 ms and a start due at 100 ms, handling it at 120 ms puts the next at 116
                // ms, which runs at once; handling it at 150 ms is more than two periods late, so
                // the next is at 166 ms.
                scheduleTimerEvent(event.dueUnits + eeCyclesOfNanoseconds(period), next, kEventVblankStart, 0);
            }
            handleTimerEvent(event.type, event.payload);
        }
    }
}

bool EeKernel::writeGuestWord32(uint32_t address, uint32_t value)
{
    return storeGuestWord(rdram, address, value);
}

bool EeKernel::writeGuestWord64(uint32_t address, uint64_t value)
{
    return storeGuestWord(rdram, address, value);
}

// Called by serviceTimers with the mutex released. Types without a case are ignored.
void EeKernel::handleTimerEvent(uint8_t type, uint32_t payload)
{
    switch (type) {
    case kEventVblankStart: {
        // fetch_add returns the old value, so 1 is added to get the count that includes this
        // V-blank. Its parity sets the field bit: odd counts set it, even ones clear it.
        const uint64_t count = vblankCount_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (runtime) {
            runtime->memory.setVblankCount(count);
            if (count & 1)
                runtime->memory.gsCsr().fetch_or(kGsCsrField);
            else
                runtime->memory.gsCsr().fetch_and(~kGsCsrField);
            // A transfer past its slice goes on once a V-blank; a chain that
            // ends there raises its interrupt now.
            if (runtime->memory.continueDmaTransfers())
                runtime->dispatchPendingDmacInterrupts(runtime->memory.rdram);
        }
        callFrameEventHook(count);
        if (vsyncFlagAddress != 0)
            writeGuestWord32(vsyncFlagAddress, 1);
        if (vsyncCounterAddress != 0)
            writeGuestWord64(vsyncCounterAddress, count);
        // The flag is written for one V-blank per registration, whereas the counter address stays
        // and is written at each one until it is replaced.
        vsyncFlagAddress = 0;
        wakeVblankWaiters(count);
        // Skipped when no guest function is known at the address. The callback gets the low 32
        // bits of the count and the $gp stored with it.
        if (vblankCallback != 0 && runtime && runtime->hasFunction(vblankCallback))
            queueHandlerCall(kCallVblankCallback, vblankCallback, {uint32_t(count)}, vblankCallbackGp);
        raiseInterrupt(0, kIntcVblankStart);
        break;
    }
    case kEventVblankEnd: raiseInterrupt(0, kIntcVblankEnd); break;
    case kEventAlarmExpiry: {
        // An alarm that has left the map before its event comes due has nothing left to call.
        const auto it = alarms.find(int32_t(payload));
        if (it == alarms.end())
            break;
        // Copied because erase destroys the entry, and the handler call below still needs its
        // fields. Erasing first makes the alarm fire once.
        const EeAlarm alarm = it->second;
        alarms.erase(it);
        queueHandlerCall(kCallAlarmHandler, alarm.handler,
                         {uint32_t(alarm.id), alarm.ticks & kAlarmTickMask, alarm.argument}, alarm.gp);
        break;
    }
    default: break;
    }
}

// Address 0 means no word, so passing 0 also ends an earlier registration. Both words start at 0,
// and the next V-blank start fills them in.
void EeKernel::setVsyncFlagAddresses(uint32_t flagAddress, uint32_t counterAddress)
{
    vsyncFlagAddress = flagAddress;
    vsyncCounterAddress = counterAddress;
    if (flagAddress != 0)
        writeGuestWord32(flagAddress, 0);
    if (counterAddress != 0)
        writeGuestWord64(counterAddress, 0);
}

// Returns the function it replaces, so the caller can put it back; 0 turns the callback off.
uint32_t EeKernel::setVsyncCallback(uint32_t function, uint32_t gp)
{
    const uint32_t previous = vblankCallback;
    vblankCallback = function;
    vblankCallbackGp = gp;
    return previous;
}

// The wait ends at the first V-blank whose count is above target: with target 7, the thread wakes
// at 8. A negative result asks wakeVblankWaiters to choose the value from the parity of the count.
void EeKernel::waitNextVblank(uint64_t target, int32_t result, GuestContinuation continuation)
{
    blockCurrentThread(EeWaitRequest{kWaitVblank, EeVblankWait{target, result}, std::move(continuation)});
}

void EeKernel::wakeVblankWaiters(uint64_t newCount)
{
    std::vector<int32_t> ids;
    for (const auto& [id, thread] : threads) {
        // Threads suspended during their wait are included too, otherwise they would miss this
        // V-blank.
        if ((thread.status == kThreadWaiting || thread.status == kThreadWaitSuspended) &&
            thread.waitKind == kWaitVblank && std::get<EeVblankWait>(thread.waitObject).targetCount < newCount)
            ids.push_back(id);
    }
    // Sorted so that threads wake in id order, whatever order the container gives.
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
        EeThread& thread = threads.at(id);
        const int32_t result = std::get<EeVblankWait>(thread.waitObject).result;
        // A result of 0 or more is passed on as it is. For -1, count 8 gives 1 and count 9 gives
        // 0.
        makeReady(thread, result >= 0 ? result : ((newCount & 1) == 0 ? 1 : 0), false);
    }
    publishSnapshot();
}
