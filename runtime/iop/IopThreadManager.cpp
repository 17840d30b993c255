// IOP threads, semaphores, event flags and V-blank waits. Threads are records
// with their own register state; the run loop picks one per slice and a
// blocking call only changes the record's status and ends the slice.
#include "IopBus.h"
#include "IopHeap.h"
#include "IopKernelManagers.h"
#include "core/ConsoleClocks.h"
#include "core/KernelObjectTable.h"

namespace vaxo::iop {

namespace {

// A request of 256 bytes or less becomes exactly this size in createThread; kStackGuard is added
// on top for the heap block but is left out of the stack size the record reports.
constexpr uint32_t kMinimumStackSize = 256;
constexpr uint32_t kStackGuard = 64;
constexpr uint32_t kStackAlignment = 16;
constexpr uint32_t kLowestPriority = 126;
constexpr uint32_t kReportedStackLeft = 4096;
constexpr uint32_t kClearPatternMode = 0x10;
constexpr uint32_t kOrWaitMode = 0x01;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kVblankPeriod = 615014;
constexpr uint64_t kVblankLength = 38438;

// Scheduling treats a smaller number as more urgent. Values outside 1 to 126 are pulled to the
// nearest end, so 0 becomes 1 and 200 becomes 126, and no guest call can store a priority beyond
// those ends.
uint32_t clampPriority(uint32_t priority)
{
    if (priority == 0)
        return 1;
    return priority >= kLowestPriority ? kLowestPriority : priority;
}

// Suspended is deliberately outside this set: the release-wait calls (18 and 19) test it, so they
// leave a suspended thread for the resume calls to wake.
bool isWaiting(IopThreadStatus status)
{
    return status == IopThreadStatus::sleeping || status == IopThreadStatus::delayed ||
           status == IopThreadStatus::waitingSemaphore || status == IopThreadStatus::waitingEventFlag;
}

// Status code and wait type as ReferThreadStatus reports them.
struct ReportedStatus {
    uint32_t code;
    uint32_t waitType;
};

ReportedStatus reportedStatus(IopThreadStatus status)
{
    // Blocked threads share code 4 and differ in the wait type alone. Dormant threads, and those
    // marked exitDeleted whose slice has not ended yet, both take the default of 16.
    switch (status) {
    case IopThreadStatus::ready: return {2, 0};
    case IopThreadStatus::running: return {1, 0};
    case IopThreadStatus::sleeping: return {4, 1};
    case IopThreadStatus::delayed: return {4, 2};
    case IopThreadStatus::waitingSemaphore: return {4, 3};
    case IopThreadStatus::waitingEventFlag: return {4, 4};
    case IopThreadStatus::suspended: return {8, 0};
    default: return {16, 0};
    }
}

bool eventConditionHolds(uint32_t pattern, uint32_t bits, uint32_t mode)
{
    // Without this test an AND wait on no bits would hold at once, because (pattern & 0) == 0. It
    // also means a zero pattern can't satisfy any wait, which releaseEventFlagWaiters relies on to
    // stop early.
    if (bits == 0)
        return false;
    // With pattern 0x5 and bits 0x6, an OR wait holds because bit 2 is shared, while an AND wait
    // does not because bit 1 is missing.
    return (mode & kOrWaitMode) ? (pattern & bits) != 0 : (pattern & bits) == bits;
}

void writeWords(IopBus& bus, uint32_t address, std::initializer_list<uint32_t> words)
{
    for (uint32_t word : words) {
        bus.write32(address, word);
        address += 4;
    }
}

void writeTime(IopBus& bus, uint32_t address, uint64_t value)
{
    // The low word goes first, so 0x100000002 is stored as 2 and then 1. Case 40 of handleThbase
    // reads its clock back in the same order.
    writeWords(bus, address, {uint32_t(value), uint32_t(value >> 32)});
}

int32_t asResult(uint32_t value) { return int32_t(value); }

// The status of object `id` through `write`, when the call gave an address.
template <typename Objects, typename Write>
int32_t referObjectStatus(const Objects& objects, int32_t id, uint32_t address, Write write)
{
    const auto* object = findKernelObject(objects, id);
    if (!object)
        return iop_error::unknownId;
    // An address of zero turns the call into a plain existence check: nothing is written and the
    // answer is still 0.
    if (address != 0)
        write(address, *object);
    return 0;
}

}  // namespace

void IopThreadManager::reset()
{
    changed();
    threads.clear();
    semaphores.clear();
    eventFlags.clear();
    // Ids start at 1, which leaves 0 free to mean the current thread where a call accepts that.
    // The three counters are separate, so a semaphore and an event flag can carry the same number.
    nextThreadId = nextSemaphoreId = nextEventFlagId = 1;
    // The pointer refers to a record inside threads, so it must not outlive the clear above.
    current = nullptr;
}

IopThread* IopThreadManager::find(int32_t id)
{
    return findKernelObject(threads, id);
}

// One pass both wakes expired delays and chooses the ready thread with the lowest priority number;
// of 40 and 30, the 30 runs. The winner becomes current and stays so until endSlice, which has to
// follow every slice.
IopThread* IopThreadManager::pickNextThread(uint64_t now)
{
    // The IOP is idle most of the time: no table scan while nothing changed.
    if (quietKnown && now < quietUntil)
        return nullptr;
    IopThread* winner = nullptr;
    uint64_t earliestWake = ~uint64_t(0);
    for (auto& [id, thread] : threads) {
        // This comes before the ready test so that a thread whose delay has just expired can win
        // in the same pass. The last test in the loop then sees just the delays that are still
        // pending.
        if (thread.status == IopThreadStatus::delayed && thread.wakeTime <= now)
            thread.status = IopThreadStatus::ready;
        if (thread.status == IopThreadStatus::ready && (!winner || thread.priority < winner->priority))
            winner = &thread;  // ascending ids: a tie keeps the smaller id
        if (thread.status == IopThreadStatus::delayed)
            earliestWake = std::min(earliestWake, thread.wakeTime);
    }
    // Nothing can run before the earliest delay expires, so that time is remembered for the early
    // return above and for earliestWakeTime. With no delayed thread it is the largest 64-bit
    // value, meaning time alone will not wake anyone.
    if (!winner) {
        quietKnown = true;
        quietUntil = earliestWake;
        return nullptr;
    }
    changed();
    winner->status = IopThreadStatus::running;
    // Both flags are left over from the previous slice. If they stayed set, endSlice would take
    // the thread for finished, or the new slice would look as if it had already been asked to end.
    winner->registers.finished = false;
    winner->registers.yield = false;
    current = winner;
    return winner;
}

// Settles the thread's status after its slice. A status set by a blocking or suspending call is
// kept, while a thread still marked running goes back to ready and competes again.
void IopThreadManager::endSlice(IopThread& thread, uint32_t returnSentinel)
{
    changed();
    current = nullptr;
    // Tested before the finished flag, because deleteThread and exit call 9 set that flag too and
    // the record would otherwise remain as dormant. After the erase the thread reference is
    // dangling, hence the immediate return.
    if (thread.status == IopThreadStatus::exitDeleted) {
        if (thread.stackBase != 0)
            bus.heap().free(thread.stackBase);
        threads.erase(thread.id);
        return;
    }
    // startThread puts a sentinel in ra, so an entry function that simply returns ends with pc on
    // that value. Without this test the thread would be scheduled again at an address that holds
    // no code of its own.
    if (thread.registers.pc == returnSentinel || thread.registers.finished)
        thread.status = IopThreadStatus::dormant;
    else if (thread.status == IopThreadStatus::running)
        thread.status = IopThreadStatus::ready;
}

// Gives the time of the next expiring delay, capped at limit, which is also the answer when no
// thread is delayed. A scan that found nothing ready has already worked this out, so its result is
// reused.
uint64_t IopThreadManager::earliestWakeTime(uint64_t limit) const
{
    if (quietKnown)
        return std::min(limit, quietUntil);
    uint64_t earliest = limit;
    for (const auto& [id, thread] : threads)
        if (thread.status == IopThreadStatus::delayed && thread.wakeTime < earliest)
            earliest = thread.wakeTime;
    return earliest;
}

// Changes nothing but the record and the yield flag; the run loop must see yield to end the slice.
// Called while no thread is current, it leaves the thread records and the context alone.
void IopThreadManager::sleepCurrentThread(IopCpuContext& context)
{
    changed();
    if (!current)
        return;
    current->status = IopThreadStatus::sleeping;
    context.yield = true;
}

// The time is an absolute point on the clock that pickNextThread compares with now, so callers add
// their own offset first, as case 33 and handleVblank do.
void IopThreadManager::delayCurrentThreadUntil(uint64_t time, IopCpuContext& context)
{
    changed();
    if (!current)
        return;
    current->wakeTime = time;
    current->status = IopThreadStatus::delayed;
    context.yield = true;
}

int32_t IopThreadManager::createEventFlag(uint32_t attribute, uint32_t option, uint32_t pattern)
{
    const int32_t id = nextEventFlagId++;
    eventFlags[id] = IopEventFlag{id, pattern, attribute, option};
    return id;
}

bool IopThreadManager::setEventFlagBits(int32_t id, uint32_t bits)
{
    changed();
    IopEventFlag* flag = findKernelObject(eventFlags, id);
    if (!flag)
        return false;
    // Bits are added to those already set. Waiters are checked straight away, since setting bits
    // is the step that can make a wait condition true.
    flag->pattern |= bits;
    releaseEventFlagWaiters(*flag);
    return true;
}

// Visits waiters in ascending id order, not by priority, and each one that clears the pattern can
// starve those after it. With pattern 0x3, thread 2 waiting for 0x1 in clear mode and thread 3 for
// 0x2, thread 2 wakes and thread 3 keeps waiting.
void IopThreadManager::releaseEventFlagWaiters(IopEventFlag& flag)
{
    for (auto& [id, thread] : threads) {
        if (flag.pattern == 0)
            return;
        if (thread.status != IopThreadStatus::waitingEventFlag || thread.waitId != flag.id ||
            !eventConditionHolds(flag.pattern, thread.waitBits, thread.waitMode))
            continue;
        // The waiter receives the pattern that satisfied it, so this write has to come before the
        // clear below.
        if (thread.waitResultAddress != 0)
            bus.write32(thread.waitResultAddress, flag.pattern);
        thread.registers.gpr[reg::v0] = 0;
        if (thread.waitMode & kClearPatternMode)
            flag.pattern = 0;
        thread.status = IopThreadStatus::ready;
        thread.waitId = 0;
        thread.waitBits = thread.waitMode = thread.waitResultAddress = 0;
    }
}

bool IopThreadManager::referThreadStatus(int32_t id, uint32_t infoAddress) const
{
    // Id 0 stands for the current thread, which may be absent. A missing thread and a zero address
    // both give false, and handleThbase turns either into unknownId.
    const IopThread* thread = id == 0 ? current : findKernelObject(threads, id);
    if (!thread || infoAddress == 0)
        return false;
    const ReportedStatus reported = reportedStatus(thread->status);
    writeWords(bus, infoAddress,
               {thread->attribute, thread->option, reported.code, thread->entry, thread->stackBase, thread->stackSize,
                thread->registers.gpr[reg::gp], thread->initialPriority, thread->priority, reported.waitType,
                uint32_t(thread->waitId), uint32_t(thread->wakeupCount)});
    return true;
}

int32_t IopThreadManager::createThread(uint32_t parameters)
{
    // The id is taken before anything can fail, so a call that runs out of memory still uses one
    // up.
    const int32_t id = nextThreadId++;
    const uint32_t attribute = bus.read32(parameters);
    const uint32_t option = bus.read32(parameters + 4);
    const uint32_t entry = bus.read32(parameters + 8);
    uint32_t stackSize = bus.read32(parameters + 12);
    const uint32_t priority = clampPriority(bus.read32(parameters + 16));
    if (stackSize < kMinimumStackSize + 1)
        stackSize = kMinimumStackSize;
    // Sized in 64 bits: a huge stack must fail, not wrap to a tiny block.
    const uint64_t blockSize = uint64_t(stackSize) + kStackGuard;
    // A stack size of 0xFFFFFFF0 plus the guard gives 0x100000030, which is rejected here; in 32
    // bits the sum would have been 0x30 and the allocation could have succeeded.
    if (blockSize > UINT32_MAX)
        return iop_error::noThreadMemory;
    const uint32_t stackBase = bus.heap().allocate(uint32_t(blockSize), kStackAlignment);
    if (stackBase == 0)
        return iop_error::noThreadMemory;
    IopThread& thread = threads[id];
    thread.id = id;
    // This points into the record itself, so the record must stay where it is in the table.
    // startThread assigns new registers in place, which keeps the pointer valid.
    thread.context = &thread.registers;
    thread.entry = entry;
    thread.stackBase = stackBase;
    thread.stackSize = stackSize;
    thread.priority = thread.initialPriority = priority;
    thread.option = option;
    thread.attribute = attribute;
    return id;
}

int32_t IopThreadManager::deleteThread(int32_t id)
{
    IopThread* thread = find(id);
    if (!thread)
        return iop_error::unknownId;
    // The current thread can't be erased here: its context is still in use, and handleThbase
    // writes v0 into it after this returns. endSlice frees the stack and erases the record
    // instead.
    if (thread == current) {
        // Its registers are executing this very call: remove it once its
        // slice ends, as ExitDeleteThread does.
        thread->status = IopThreadStatus::exitDeleted;
        thread->registers.finished = true;
        thread->registers.yield = true;
        return 0;
    }
    if (thread->stackBase != 0)
        bus.heap().free(thread->stackBase);
    threads.erase(id);
    return 0;
}

int32_t IopThreadManager::startThread(int32_t id, uint32_t a0, uint32_t a1, uint32_t gp)
{
    IopThread* thread = find(id);
    if (!thread)
        return iop_error::unknownId;
    if (thread == current)
        return 0;  // restarting the thread under this call would pull its registers away
    thread->registers = IopCpuContext{};
    thread->registers.pc = thread->entry;
    thread->registers.gpr[reg::a0] = a0;
    thread->registers.gpr[reg::a1] = a1;
    thread->registers.gpr[reg::gp] = gp;
    // Rounds the stack's end up to 16 bytes and steps down 16, which keeps sp aligned and inside
    // the block. A base of 0x1000 with size 0x3E8 ends at 0x13E8, rounds to 0x13F0 and gives
    // 0x13E0.
    thread->registers.gpr[reg::sp] =
        ((thread->stackBase + thread->stackSize + kStackAlignment - 1) & ~(kStackAlignment - 1)) - kStackAlignment;
    thread->registers.gpr[reg::ra] = kThreadReturnSentinel;
    thread->status = IopThreadStatus::ready;
    return 0;
}

// Decodes one guest call: arguments come from a0 to a2 and the answer goes to v0. Indexes outside
// 4 to 41 return false with v0 untouched. Blocking cases return normally after changing the status
// and setting yield, so v0 is filled in before the thread stops.
bool IopThreadManager::handleThbase(uint32_t index, IopCpuContext& context, uint64_t now)
{
    changed();
    if (index < 4 || index > 41)
        return false;
    uint32_t* r = context.gpr;
    const int32_t id = asResult(r[reg::a0]);
    // Used by the cases that accept 0 for the caller itself. The others use find, where 0 matches
    // nothing because ids start at 1.
    auto named = [&]() { return id == 0 ? current : find(id); };
    int32_t result = 0;
    // A call on the thread it names, which answers unknownId without one.
    auto onThread = [&](IopThread* thread, auto change) {
        if (thread)
            change(*thread);
        else
            result = iop_error::unknownId;
    };
    switch (index) {
    case 4: result = createThread(r[reg::a0]); break;
    case 5: result = deleteThread(id); break;
    case 6: result = startThread(id, r[reg::a1], 0, r[reg::gp]); break;
    case 7: result = startThread(id, r[reg::a1], r[reg::a2], r[reg::gp]); break;
    case 8:
    case 9:
        if (current) {
            // Exit keeps the record as dormant so it can be started again, while exit-and-delete
            // leaves the removal to endSlice, because the registers are still in use during this
            // call.
            current->status = index == 8 ? IopThreadStatus::dormant : IopThreadStatus::exitDeleted;
            current->registers.finished = true;
            current->registers.yield = true;
        }
        break;
    case 10:
    case 11: onThread(find(id), [](IopThread& thread) { thread.status = IopThreadStatus::dormant; }); break;
    case 12:
    case 13: break;
    case 14:
    case 15: onThread(named(), [&](IopThread& thread) { thread.priority = clampPriority(r[reg::a1]); }); break;
    case 16:
    // The status stays running, which endSlice turns into ready, so the thread takes part in the
    // next pick.
    case 17: context.yield = true; break;
    case 18:
    case 19:
        onThread(find(id), [](IopThread& thread) {
            if (isWaiting(thread.status))
                thread.status = IopThreadStatus::ready;
        });
        break;
    case 20: result = current ? current->id : 0; break;
    case 21: result = int32_t(kReportedStackLeft); break;
    case 22:
    case 23: result = referThreadStatus(id, r[reg::a1]) ? 0 : iop_error::unknownId; break;
    case 24:
        if (current) {
            // Pairs with the wakeup calls below: a wakeup that arrived early is spent here and the
            // thread carries on. After two early wakeups the next two sleeps return at once and
            // the third one blocks.
            if (current->wakeupCount < 1) {
                current->status = IopThreadStatus::sleeping;
                context.yield = true;
            } else {
                --current->wakeupCount;
            }
        }
        break;
    case 25:
    case 26:
        onThread(find(id), [](IopThread& thread) {
            // A wakeup for a thread that is not sleeping is counted, not dropped. That includes a
            // delayed thread, whose delay is not cut short.
            if (thread.status == IopThreadStatus::sleeping)
                thread.status = IopThreadStatus::ready;
            else
                ++thread.wakeupCount;
        });
        break;
    case 27:
    case 28:
        onThread(find(id), [&](IopThread& thread) {
            // The old count is the answer, so it must be read before it is zeroed.
            result = thread.wakeupCount;
            thread.wakeupCount = 0;
        });
        break;
    case 29:
    case 30:
        onThread(find(id), [&](IopThread& thread) {
            thread.status = IopThreadStatus::suspended;
            // Suspending another thread needs no yield, because the scheduler simply passes over
            // its record. The caller has to leave its own slice for the suspension to take effect.
            if (&thread == current)
                context.yield = true;
        });
        break;
    case 31:
    case 32:
        onThread(find(id), [](IopThread& thread) {
            if (thread.status == IopThreadStatus::suspended)
                thread.status = IopThreadStatus::ready;
        });
        break;
    case 33: {
        const uint64_t microseconds = r[reg::a0];
        // Rounded up so a delay does not end early. Zero microseconds would come out as zero
        // cycles, hence the separate minimum of one, which puts the wake time after now.
        const uint64_t cycles =
            microseconds == 0 ? 1 : (microseconds * kIopClockHz + kMicrosecondsPerSecond - 1) / kMicrosecondsPerSecond;
        delayCurrentThreadUntil(now + cycles, context);
        break;
    }
    case 34: writeTime(bus, r[reg::a0], now); break;
    case 35:
    case 36:
    case 37:
    case 38: break;
    case 39: writeTime(bus, r[reg::a1], uint64_t(r[reg::a0]) * kIopClockHz / kMicrosecondsPerSecond); break;
    case 40: {
        // Splits a 64-bit cycle count into whole seconds and leftover microseconds, skipping
        // either output whose address is zero. A clock of one and a half times kIopClockHz gives 1
        // and 500000.
        const uint64_t clock = uint64_t(bus.read32(r[reg::a0])) | uint64_t(bus.read32(r[reg::a0] + 4)) << 32;
        const uint64_t scaled = clock * kMicrosecondsPerSecond;
        if (r[reg::a1] != 0)
            bus.write32(r[reg::a1], uint32_t(scaled / (kIopClockHz * kMicrosecondsPerSecond)));
        if (r[reg::a2] != 0)
            bus.write32(r[reg::a2], uint32_t((scaled / kIopClockHz) % kMicrosecondsPerSecond));
        break;
    }
    case 41: break;
    }
    r[reg::v0] = uint32_t(result);
    return true;
}

// The 0 returned after blocking lands in v0 before the thread stops, so it is what the guest sees
// once a signal wakes it. deleteWaitObject overwrites that value when the semaphore goes away
// first.
int32_t IopThreadManager::waitSemaphore(int32_t id, IopCpuContext& context)
{
    IopSemaphore* semaphore = findKernelObject(semaphores, id);
    if (!semaphore)
        return iop_error::unknownId;
    if (semaphore->count >= 1) {
        --semaphore->count;
        return 0;
    }
    // Code running outside a thread has no record that could be parked, so it gets an error where
    // a thread would block.
    if (!current)
        return iop_error::semaphoreWaitOutsideThread;
    current->status = IopThreadStatus::waitingSemaphore;
    current->waitId = id;
    context.yield = true;
    return 0;
}

int32_t IopThreadManager::signalSemaphore(int32_t id)
{
    IopSemaphore* semaphore = findKernelObject(semaphores, id);
    if (!semaphore)
        return iop_error::unknownId;
    // The unit is added first and then handed over below. With count 0, maximum 1 and one waiter,
    // the count goes to 1 and back to 0, and the woken thread has no need to try again.
    if (semaphore->count < semaphore->maximum)
        ++semaphore->count;
    IopThread* waiter = nullptr;
    for (auto& [threadId, thread] : threads)
        if (thread.status == IopThreadStatus::waitingSemaphore && thread.waitId == id &&
            (!waiter || thread.priority < waiter->priority))
            waiter = &thread;
    if (waiter && semaphore->count >= 1) {
        --semaphore->count;
        waiter->status = IopThreadStatus::ready;
        waiter->waitId = 0;
    }
    return 0;
}

uint32_t IopThreadManager::countWaiters(IopThreadStatus waiting, int32_t id) const
{
    uint32_t count = 0;
    // Status and id must both match: semaphore 1 and event flag 1 can exist together, so waitId
    // alone does not tell which kind of object a thread waits for.
    for (const auto& [threadId, thread] : threads)
        count += thread.status == waiting && thread.waitId == id;
    return count;
}

template <typename Objects>
int32_t IopThreadManager::deleteWaitObject(Objects& objects, IopThreadStatus waiting, int32_t id)
{
    // The object is erased before its waiters are released. Each of them resumes with unknownId in
    // v0, replacing the 0 stored when it blocked, which is how the guest learns that the wait
    // failed.
    if (objects.erase(id) == 0)
        return iop_error::unknownId;
    for (auto& [threadId, thread] : threads) {
        if (thread.status == waiting && thread.waitId == id) {
            thread.status = IopThreadStatus::ready;
            thread.waitId = 0;
            thread.registers.gpr[reg::v0] = uint32_t(iop_error::unknownId);
        }
    }
    return 0;
}

// Shared frame for the semaphore and event flag calls: it passes the registers and a0 as an id,
// then stores the answer in v0. An empty result means the index is not handled, so v0 keeps its
// value and the caller gets false.
template <typename Run>
bool IopThreadManager::answerCall(IopCpuContext& context, Run run)
{
    changed();
    const std::optional<int32_t> result = run(context.gpr, asResult(context.gpr[reg::a0]));
    if (result)
        context.gpr[reg::v0] = uint32_t(*result);
    return result.has_value();
}

int32_t IopThreadManager::createSemaphore(uint32_t parameters)
{
    const int32_t id = nextSemaphoreId++;
    // Read as signed and raised to at least 1, so a maximum of 0 or a negative one still leaves
    // room for one unit.
    const int32_t maximum = asResult(bus.read32(parameters + 12));
    semaphores[id] = IopSemaphore{id, bus.read32(parameters), bus.read32(parameters + 4),
                                  asResult(bus.read32(parameters + 8)), maximum < 2 ? 1 : maximum};
    return id;
}

int32_t IopThreadManager::pollSemaphore(int32_t id)
{
    IopSemaphore* semaphore = findKernelObject(semaphores, id);
    if (!semaphore)
        return iop_error::unknownId;
    if (semaphore->count < 1)
        return iop_error::semaphoreZero;
    --semaphore->count;
    return 0;
}

bool IopThreadManager::handleThsemap(uint32_t index, IopCpuContext& context)
{
    return answerCall(context, [&](uint32_t* r, int32_t id) -> std::optional<int32_t> {
        switch (index) {
        case 4: return createSemaphore(r[reg::a0]);
        case 5: return deleteWaitObject(semaphores, IopThreadStatus::waitingSemaphore, id);
        case 6:
        case 7: return signalSemaphore(id);
        case 8: return waitSemaphore(id, context);
        case 9: return pollSemaphore(id);
        case 11:
        case 12:
            return referObjectStatus(semaphores, id, r[reg::a1], [&](uint32_t address, const IopSemaphore& s) {
                writeWords(bus, address,
                           {s.attribute, s.option, 0, uint32_t(s.maximum), uint32_t(s.count),
                            countWaiters(IopThreadStatus::waitingSemaphore, id)});
            });
        default: return std::nullopt;
        }
    });
}

// Takes flag id, bits, mode and result address from a0 to a3. When the condition already holds,
// the caller gets the pattern as it was before any clear; otherwise the request is stored in the
// record for releaseEventFlagWaiters to finish.
int32_t IopThreadManager::waitEventFlag(IopCpuContext& context, bool mayBlock)
{
    uint32_t* r = context.gpr;
    const int32_t id = asResult(r[reg::a0]);
    const uint32_t bits = r[reg::a1];
    const uint32_t mode = r[reg::a2];
    const uint32_t resultAddress = r[reg::a3];
    IopEventFlag* flag = findKernelObject(eventFlags, id);
    if (!flag)
        return iop_error::unknownId;
    if (eventConditionHolds(flag->pattern, bits, mode)) {
        if (resultAddress != 0)
            bus.write32(resultAddress, flag->pattern);
        if (mode & kClearPatternMode)
            flag->pattern = 0;
        return 0;
    }
    // Polling passes mayBlock as false and gets this error at once, as does a wait made while no
    // thread is current.
    if (!mayBlock || !current)
        return iop_error::eventFlagNotMet;
    current->status = IopThreadStatus::waitingEventFlag;
    current->waitId = id;
    current->waitBits = bits;
    current->waitMode = mode;
    current->waitResultAddress = resultAddress;
    context.yield = true;
    return 0;
}

bool IopThreadManager::handleThevent(uint32_t index, IopCpuContext& context)
{
    return answerCall(context, [&](uint32_t* r, int32_t id) -> std::optional<int32_t> {
        switch (index) {
        case 4: {
            const uint32_t parameters = r[reg::a0];
            return createEventFlag(bus.read32(parameters), bus.read32(parameters + 4), bus.read32(parameters + 8));
        }
        case 5: return deleteWaitObject(eventFlags, IopThreadStatus::waitingEventFlag, id);
        case 6:
        case 7: return setEventFlagBits(id, r[reg::a1]) ? 0 : iop_error::unknownId;
        case 8:
        case 9:
            if (IopEventFlag* flag = findKernelObject(eventFlags, id)) {
                // The argument is the mask of bits to keep: pattern 0x7 with 0x5 leaves 0x5.
                // Waiters are not checked, because removing bits can't make a wait condition true.
                flag->pattern &= r[reg::a1];
                return 0;
            }
            return iop_error::unknownId;
        case 10: return waitEventFlag(context, true);
        case 11: return waitEventFlag(context, false);
        case 13:
        case 14:
            return referObjectStatus(eventFlags, id, r[reg::a1], [&](uint32_t address, const IopEventFlag& f) {
                writeWords(
                    bus, address,
                    {f.attribute, f.option, f.pattern, f.pattern, countWaiters(IopThreadStatus::waitingEventFlag, id)});
            });
        default: return std::nullopt;
        }
    });
}

bool handleVblank(IopThreadManager& threads, uint32_t index, IopCpuContext& context, uint64_t now)
{
    if (index < 4 || index > 9)
        return false;
    if (index <= 7) {
        const bool end = index == 5 || index == 7;
        // Start of the current period, plus the blank length for the end-of-blank waits. At now =
        // 620000 the start is 615014, already past, so a start wait goes on to 1230028, while an
        // end wait stops at 653452 in the same period.
        const uint64_t boundary = now / kVblankPeriod * kVblankPeriod + (end ? kVblankLength : 0);
        // The comparison is strict, so a call made exactly on a boundary waits a full period and a
        // loop of such waits does not spin in place.
        threads.delayCurrentThreadUntil(boundary > now ? boundary : boundary + kVblankPeriod, context);
    }
    context.gpr[reg::v0] = 0;
    return true;
}

}  // namespace vaxo::iop
