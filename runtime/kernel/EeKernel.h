// The EE kernel: runs every guest thread cooperatively on the GameThread,
// switches between them by priority and time slice, keeps the guest clock in
// executed units, runs guest calls on behalf of host code and publishes a
// snapshot of its state for other host threads.
#pragma once

#include "R5900Context.h"
#include "kernel/EeHostClock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

class PS2Runtime;

// Thrown by the kernel from inside a runtime call to unwind the current guest
// thread's host frames back to the scheduler. Deliberately not a
// std::exception, so handlers for host errors never swallow it.
struct EeDispatcherTransfer {};

inline constexpr uint64_t kEeTimeSliceUnits = 0x10000;
inline constexpr uint64_t kEeDeviceBatchUnits = 1024;
// The longest budget handed to generated code while the devices are quiet.
inline constexpr uint64_t kEeLongestBudgetUnits = 0x10000;
// EeKernel::longBudget.
inline constexpr uint8_t kLongBudgetOut = 1;
inline constexpr uint8_t kLongBudgetHandedBack = 2;
inline constexpr uint32_t kEeSchedulerEntryUnits = 8;
inline constexpr int kEePriorityLevels = 128;
inline constexpr int32_t kEeMainThreadId = 1;
// An alarm counts its ticks in the low 16 bits of the request.
inline constexpr uint32_t kAlarmTickMask = 0xFFFF;
inline constexpr uint32_t kEeInvocationStackSize = 0x4000;
inline constexpr int64_t kEeDefaultVblankPeriodNs = 16667000;

enum EeThreadStatus : uint8_t {
    kThreadRunning = 0,
    kThreadReady = 1,
    kThreadWaiting = 2,
    kThreadWaitSuspended = 3,
    kThreadSuspended = 4,
    kThreadDormant = 5,
};

enum EeWaitKind : uint8_t {
    kWaitNone = 0,
    kWaitSleep = 1,
    kWaitSemaphore = 2,
    kWaitEventFlag = 3,
    kWaitVblank = 4,
    kWaitHostEvent = 5,
    kWaitHostEventAlt = 6,
};

// The kernel's negative results, copied into $v0 by the system calls.
enum EeKernelError : int32_t {
    kErrIllegalPriority = -403,
    kErrIllegalThreadId = -406,
    kErrUnknownThreadId = -407,
    kErrUnknownSemaphoreId = -408,
    kErrUnknownEventFlagId = -409,
    kErrDormant = -413,
    kErrNotDormant = -414,
    kErrNotSuspended = -415,
    kErrNotWaiting = -416,
    kErrWaitReleased = -418,
    kErrSemaphoreZero = -419,
    kErrSemaphoreOverflow = -420,
    kErrEventFlagCondition = -421,
    kErrWaitDeleted = -425,
};

// Runs when a stacked guest call returns (callee, caller) or when a thread
// resumes from a wait (live context, base context).
using GuestContinuation = std::function<void(const R5900Context& callee, R5900Context& caller)>;

enum GuestCallKind : uint8_t {
    kCallInterruptHandler = 0,
    kCallAlarmHandler = 1,
    kCallVblankCallback = 2,
    kCallGuestCallback = 3,
    kCallSyscallHandler = 4,
    kCallIpuSetup = 6,
    kCallSifCommandHandler = 7,
};

struct GuestCallFrame {
    uint8_t kind = kCallGuestCallback;
    uint64_t sequence = 0;
    uint64_t tag = 0;
    R5900Context context{};
    GuestContinuation continuation;
};

struct EeEventFlagWait {
    int32_t flagId = 0;
    uint32_t wantedBits = 0;
    uint32_t mode = 0;
    uint32_t resultAddress = 0;
};
struct EeVblankWait {
    uint64_t targetCount = 0;
    int32_t result = 0;
};
struct EeHostEventWait {
    int32_t channel = 0;
    uint64_t key = 0;
};
// Nothing, a semaphore id, an event-flag wait, a V-blank wait, a host-event wait.
using EeWaitObject = std::variant<std::monostate, int32_t, EeEventFlagWait, EeVblankWait, EeHostEventWait>;

struct EeWaitRequest {
    uint8_t kind = kWaitNone;
    EeWaitObject object;
    GuestContinuation continuation;
};

// A value into a whole 128-bit guest register, the upper half 0, as the kernel
// hands results and arguments to guest code.
inline void setWholeRegister(R5900Context& ctx, int reg, int64_t value)
{
    ctx.gpr[reg].s64[0] = value;
    ctx.gpr[reg].s64[1] = 0;
}

struct EeThreadParams {
    uint32_t attr = 0;
    uint32_t entry = 0;
    uint32_t stack = 0;
    uint32_t stackSize = 0;
    uint32_t gp = 0;
    int32_t initPriority = 0;
    uint32_t option = 0;
};

struct EeThread {
    int32_t id = 0;
    R5900Context context{};
    uint32_t entry = 0;
    uint32_t stack = 0;
    uint32_t stackSize = 0;
    uint32_t gp = 0;
    uint32_t attr = 0;
    uint32_t option = 0;
    uint32_t startArgument = 0;
    int32_t initPriority = 0;
    int32_t currentPriority = 0;
    uint8_t status = kThreadDormant;
    int32_t suspendCount = 0;
    int32_t wakeupCount = 0;
    uint8_t stackOwned = 0;
    uint8_t waitKind = kWaitNone;
    EeWaitObject waitObject;
    GuestContinuation waitContinuation;
    GuestContinuation resumeContinuation;
    // A deque, so that the live context of a frame never moves while frames
    // are pushed above it.
    std::deque<GuestCallFrame> callFrames;

    // The registers the thread's code runs on: the top call frame's, else the base.
    R5900Context& liveContext() { return callFrames.empty() ? context : callFrames.back().context; }
    // The semaphore or event flag the thread waits on; 0 (no object has it)
    // for any other wait.
    int32_t waitObjectId() const
    {
        if (waitKind == kWaitSemaphore)
            if (const int32_t* id = std::get_if<int32_t>(&waitObject))
                return *id;
        if (waitKind == kWaitEventFlag)
            if (const EeEventFlagWait* wait = std::get_if<EeEventFlagWait>(&waitObject))
                return wait->flagId;
        return 0;
    }
};

struct EeSemaphore {
    int32_t id = 0;
    int32_t count = 0;
    int32_t maxCount = 0;
    int32_t initCount = 0;
    uint32_t attr = 0;
    uint32_t option = 0;
    std::deque<int32_t> waiters;
};

struct EeEventFlag {
    int32_t id = 0;
    uint32_t attr = 0;
    uint32_t option = 0;
    uint32_t initBits = 0;
    uint32_t bits = 0;
    std::deque<int32_t> waiters;
};

struct EeAlarm {
    int32_t id = 0;
    uint32_t ticks = 0;
    uint32_t handler = 0;
    uint32_t argument = 0;
    uint32_t gp = 0;
};

struct EeInterruptHandler {
    int32_t id = 0;
    int32_t cause = 0;
    uint32_t handler = 0;
    uint32_t argument = 0;
    uint32_t gp = 0;
    uint8_t enabled = 1;
    int32_t order = 0;
};

enum EeTimedEventType : uint8_t {
    kEventVblankStart = 1,
    kEventVblankEnd = 2,
    kEventAlarmExpiry = 5,
};

struct EeTimedEvent {
    uint64_t dueUnits = 0;
    int64_t dueHostNs = 0;
    uint8_t type = 0;
    uint32_t payload = 0;
    uint64_t sequence = 0;
};

struct EeThreadSnapshot {
    int32_t id = 0;
    uint32_t pc = 0, ra = 0, sp = 0, gp = 0;  // of the live context
    uint32_t entry = 0, stack = 0, stackSize = 0, threadGp = 0;
    int32_t initPriority = 0;
    int32_t currentPriority = 0;
    uint8_t status = 0;
    uint8_t waitKind = 0;
    int32_t waitId = 0;
    int32_t suspendCount = 0;
    int32_t wakeupCount = 0;
    int32_t callDepth = 0;
};

struct EeSemaSnapshot {
    int32_t id = 0, count = 0, maxCount = 0, waiters = 0;
};

struct EeEventFlagSnapshot {
    int32_t id = 0;
    uint32_t bits = 0, initBits = 0, attr = 0;
    int32_t waiters = 0;
};

struct EeKernelSnapshot {
    uint64_t sequence = 0;
    uint64_t executedUnits = 0;
    uint64_t sliceEnd = 0;
    uint64_t earliestDueUnits = 0;
    int32_t currentThreadId = 0;
    std::vector<EeThreadSnapshot> threads;
    std::vector<EeSemaSnapshot> semaphores;
    std::vector<EeEventFlagSnapshot> eventFlags;
};

class EeKernel {
public:
    explicit EeKernel(PS2Runtime* runtime);
    ~EeKernel();
    EeKernel(const EeKernel&) = delete;
    EeKernel& operator=(const EeKernel&) = delete;

    // Kernel life.
    void reset(uint8_t* rdram, const R5900Context& mainContext);
    void ensureCurrentThread(const R5900Context& ctx, uint8_t* rdram);
    // The host clock of timed events and idle waits (tests inject their own).
    void setHostClock(std::shared_ptr<EeHostClock> clock);

    // Lookups.
    EeThread* findThread(int32_t id);
    EeThread* currentThread() { return findThread(currentThreadId_); }
    // The thread a call names, id 0 naming the calling thread.
    EeThread* findNamedOrCurrent(int32_t id) { return findThread(id == 0 ? currentThreadId_ : id); }
    int32_t currentThreadId() const { return currentThreadId_; }

    // Thread operations; flag is the interrupt form of the calling system call.
    int32_t createThread(const EeThreadParams& params);
    int32_t deleteThread(int32_t id, uint32_t& stackToFree);
    int32_t startThread(int32_t id, uint32_t argument, const R5900Context& caller, bool flag);
    [[noreturn]] void exitCurrentThread(bool deleteAndFree);
    int32_t terminateThread(int32_t id, uint32_t& stackToFree);
    int32_t suspendThread(int32_t id, bool flag);
    int32_t resumeThread(int32_t id, bool flag);
    void sleepThread();
    int32_t wakeupThread(int32_t id, bool flag);
    int32_t cancelWakeup(int32_t id);
    int32_t changePriority(int32_t id, int32_t newPriority, bool flag, int32_t& oldPriority);
    int32_t rotateReadyQueue(int32_t priority);
    int32_t releaseWait(int32_t id, bool flag);
    void setupMainThread(uint32_t stack, uint32_t stackSize, uint32_t gp);

    void enqueueReady(EeThread& thread, bool atFront);
    void makeReady(EeThread& thread, int32_t result, bool flag);
    // A new semaphore or event flag, made by make(id) under the first free id
    // (EeObjectIds.h); -1 when every id is in use.
    template <class Map, class Make>
    int32_t addWaitableObject(int32_t& counter, Map& objects, Make make);
    // Removes one, its waiters waking with kErrWaitDeleted; false for an unknown id.
    template <class Map>
    bool deleteWaitableObject(Map& objects, int32_t id, bool flag);
    // A wait call of the current thread on a semaphore or event flag (null:
    // unknown, answered with unknownError). take(object) gives the answer
    // when the wait is met at once; else the thread, if there is one, queues
    // and blocks with the request.
    template <class Object, class Take>
    void waitOnObject(Object* object, int32_t unknownError, EeWaitRequest request, Take take);
    // The waiters of a deleted semaphore or event flag wake with its error.
    void wakeDeletedObjectWaiters(const std::deque<int32_t>& waiters, bool flag);
    void cancelWait(EeThread& thread);
    void finishThread(EeThread& thread);
    EeThread& acquireHostCallThread();

    // Scheduler.
    void runScheduler();
    // Whether any guest code can still run: a thread that is not dormant, a
    // queued guest call or an armed alarm. Without one the scheduler ends the run.
    bool guestCanRunAgain() const;
    // Charges units and answers whether the running guest code must return to
    // the scheduler; the answer is also latched in yieldRequested.
    bool noteExecuted(uint32_t units)
    {
        const bool yield = accountExecution(units);
        yieldRequested |= uint8_t(yield);
        return yield;
    }
    bool accountExecution(uint32_t units) { return accountUnits((units ? units : 1) + takeBudgetUnits()); }
    bool accountUnits(uint32_t units)
    {
        executedUnits += units;
        pendingUnits += units;
        if (pendingUnits >= kEeDeviceBatchUnits)
            feedDevices();
        if (noYieldDepth != 0)
            return false;
        if (rescheduleRequested.load(std::memory_order_relaxed) || stopRequested.load(std::memory_order_relaxed))
            return true;
        if (earliestDueUnits != 0 && executedUnits >= earliestDueUnits) {
            rescheduleRequested.store(1, std::memory_order_relaxed);
            return true;
        }
        if (executedUnits < sliceEnd)
            return false;
        return endOfSlice();
    }
    // Generated code counts its units down in a host register from a budget
    // of at most the distance to the next event (slice end, due timer, the
    // end of the device batch, or the devices' own next event while they only
    // count time; none while a reschedule or stop is pending), and writes
    // what is left to budgetRemaining where the runtime can look. What it
    // used since the budget was handed out is charged at the next accounting.
    uint32_t takeBudgetUnits()
    {
        const int64_t used = budgetArmed - budgetRemaining;
        budgetArmed = budgetRemaining;
        return used > 0 ? uint32_t(used) : 0;
    }
    // Charges what the countdown used and feeds a full batch, as an
    // accounting does. A budget that reached past the batch is marked handed
    // back: the runtime may now change what the devices will do, so what
    // generated code takes back ends with the batch (endLongBudget), and the
    // next refill looks at the devices again. Code that goes on with the
    // budget it held, without taking the runtime's, stays charged right.
    void foldBudget()
    {
        const uint32_t used = takeBudgetUnits();
        executedUnits += used;
        pendingUnits += used;
        if (pendingUnits >= kEeDeviceBatchUnits)
            feedDevices();
        if (longBudget) [[unlikely]]
            longBudget = kLongBudgetHandedBack;
    }
    void endLongBudget();
    // The countdown ran out: charges it and hands out the next budget; true
    // asks the generated code to return to the scheduler. A long budget was
    // folded when generated code handed it back on the way here, and what it
    // used is charged already.
    bool refillBudget()
    {
        const bool yield = accountUnits(takeBudgetUnits());
        yieldRequested |= uint8_t(yield);
        armBudget(yield ? 0 : budgetDistance(longBudgetPause == 0));
        longBudgetPause -= uint8_t(longBudgetPause != 0);
        return yield;
    }
    // Keeps what was used charged and gives up the rest.
    void dropBudget()
    {
        budgetArmed -= budgetRemaining;
        budgetRemaining = 0;
    }
    int64_t budgetDistance(bool pastTheBatch) const
    {
        int64_t distance = int64_t(kEeDeviceBatchUnits) - int64_t(pendingUnits);
        if (distance > 0 && pastTheBatch)
            distance = deviceDistance();
        if (noYieldDepth == 0) {
            if (rescheduleRequested.load(std::memory_order_relaxed) || stopRequested.load(std::memory_order_relaxed))
                return 0;
            distance = std::min(distance, int64_t(sliceEnd) - int64_t(executedUnits));
            if (earliestDueUnits != 0)
                distance = std::min(distance, int64_t(earliestDueUnits) - int64_t(executedUnits));
        }
        return std::max<int64_t>(distance, 0);
    }
    void armBudget(int64_t distance)
    {
        budgetArmed = budgetRemaining = budgetHandedOut = distance;
        longBudget = distance > int64_t(kEeDeviceBatchUnits) - int64_t(pendingUnits) ? kLongBudgetOut : 0;
    }
    int64_t budgetRemaining = 0;
    int64_t budgetArmed = 0;
    // Whether the budget handed out reaches past the device batch
    // (kLongBudgetOut), and whether generated code has handed it to the
    // runtime since (kLongBudgetHandedBack).
    uint8_t longBudget = 0;
    // Code that hands a long budget back within its first batch calls out
    // too often to gain from one: the next refills keep to the batch and
    // spare the look at the devices and the fold.
    uint8_t longBudgetPause = 0;
    int64_t budgetHandedOut = 0;
    // The accounting without the yield decision.
    void addExecutedUnits(uint32_t units);
    [[noreturn]] void blockCurrentThread(EeWaitRequest request);
    void checkPreemption(bool interruptForm);
    void applyPendingSwitch();
    EeThread* popNextReady();
    void pollEvents();
    void idleWait();
    // Marks the kernel as stopping and wakes every waiter; callable from any
    // host thread.
    void requestStop();

    // Guest calls on behalf of host code.
    void queueGuestCall(GuestCallFrame&& frame);
    // Queues a call of a guest handler on a fresh context, its arguments in
    // $a0 onwards as sign-extended words.
    void queueHandlerCall(uint8_t kind, uint32_t function, std::initializer_list<uint32_t> arguments, uint32_t gp);
    [[noreturn]] void pushGuestCall(GuestCallFrame&& frame);
    bool hasActiveGuestCall(uint8_t kind, uint64_t tag);
    uint32_t allocInvocationStack();
    // The current guest thread's live context, null without one.
    R5900Context* currentContext();

    // Timed events and the V-blank.
    void scheduleTimerEvent(uint64_t dueUnits, int64_t dueHostNs, uint8_t type, uint32_t payload);
    void serviceTimers();
    void handleTimerEvent(uint8_t type, uint32_t payload);
    // Also read by the host's main thread (its built-in window shows a frame
    // per V-blank).
    uint64_t vblankCount() const { return vblankCount_.load(std::memory_order_relaxed); }
    void setVblankPeriod(int64_t ns);
    int64_t vblankPeriodNs() const { return vblankPeriodNs_.load(std::memory_order_relaxed); }
    [[noreturn]] void waitNextVblank(uint64_t target, int32_t result, GuestContinuation continuation);
    void wakeVblankWaiters(uint64_t newCount);
    // Arms the V-sync flag word (written once) and the V-sync counter (kept).
    void setVsyncFlagAddresses(uint32_t flagAddress, uint32_t counterAddress);
    // Answers the previous callback.
    uint32_t setVsyncCallback(uint32_t function, uint32_t gp);

    // Alarms: -1 for a handler without code or no free id, resp. an unknown id.
    int32_t setAlarm(uint32_t ticks, uint32_t handler, uint32_t argument, uint32_t gp);
    int32_t releaseAlarm(int32_t id);

    // Semaphores; flag is the interrupt form of the calling system call.
    int32_t createSema(int32_t initCount, int32_t maxCount, uint32_t attr, uint32_t option);
    int32_t deleteSema(int32_t id, bool flag);
    int32_t signalSema(int32_t id, bool flag);
    int32_t pollSema(int32_t id);
    // Writes $v0 itself, or blocks the current thread.
    void waitSema(int32_t id);
    EeSemaphore* findSema(int32_t id);

    // Event flags. mode: 0x01 OR (else AND), 0x10 clear the wanted bits, 0x20 clear all.
    int32_t createEventFlag(uint32_t initBits, uint32_t attr, uint32_t option);
    int32_t deleteEventFlag(int32_t id, bool flag);
    int32_t setEventFlag(int32_t id, uint32_t setBits, bool flag);
    int32_t clearEventFlag(int32_t id, uint32_t keepMask);
    int32_t pollEventFlag(int32_t id, uint32_t wanted, uint32_t mode, uint32_t& result);
    // Writes $v0 itself, or blocks the current thread.
    void waitEventFlag(int32_t id, uint32_t wanted, uint32_t mode, uint32_t resultAddress);
    EeEventFlag* findEventFlag(int32_t id);

    // Interrupt handlers: kind 0 INTC, 1 DMAC.
    int32_t addInterruptHandler(int kind, int32_t cause, uint32_t handler, bool atEnd, uint32_t argument,
                                uint32_t gp);
    int32_t removeInterruptHandler(int kind, int32_t cause, int32_t id);
    int32_t setHandlerEnabled(int kind, int32_t id, uint8_t enabled);
    int32_t setInterruptMaskBit(int kind, uint32_t bit, bool set);
    void raiseInterrupt(int kind, uint32_t cause);

    // Host events and the snapshot.
    [[noreturn]] void waitHostEvent(uint8_t waitKind, int32_t channel, uint64_t key, GuestContinuation continuation);
    void signalHostEvent(int32_t channel, uint64_t key, int32_t result);
    void publishSnapshot();
    EeKernelSnapshot copySnapshot() const;

    PS2Runtime* runtime = nullptr;
    uint8_t* rdram = nullptr;
    std::array<std::deque<int32_t>, kEePriorityLevels> readyQueues;
    std::unordered_map<int32_t, EeThread> threads;
    std::unordered_map<int32_t, EeSemaphore> semaphores;
    std::unordered_map<int32_t, EeEventFlag> eventFlags;
    std::unordered_map<int32_t, EeAlarm> alarms;
    std::unordered_map<int32_t, EeInterruptHandler> intcHandlers;
    std::unordered_map<int32_t, EeInterruptHandler> dmacHandlers;
    int32_t nextThreadId = 2;
    int32_t nextHostCallThreadId = -1;
    int32_t nextSemaphoreId = 1;
    int32_t nextEventFlagId = 1;
    int32_t nextAlarmId = 1;
    int32_t nextHandlerId[2] = {1, 1};
    int32_t handlerHeadOrder[2] = {0, 0};
    int32_t handlerTailOrder[2] = {1000, 1000};
    uint32_t interruptMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t switchRequested = 0;
    uint8_t sliceExpired = 0;
    uint8_t interruptContext = 0;
    uint32_t pendingTimerInterrupts = 0;
    uint64_t executedUnits = 0;
    int32_t noYieldDepth = 0;
    uint8_t yieldRequested = 0;
    uint64_t sliceEnd = kEeTimeSliceUnits;
    uint32_t hostThreadId = 0;
    uint8_t schedulerRunning = 0;
    uint8_t inGuestCode = 0;
    std::atomic<uint8_t> stopRequested{0};
    std::atomic<uint8_t> rescheduleRequested{0};
    int32_t refreshCountdown = 0;

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<EeTimedEvent> timedEvents;
    std::deque<GuestCallFrame> pendingGuestCalls;
    uint64_t timedEventSequence = 0;
    uint64_t guestCallSequence = 0;
    uint32_t vsyncFlagAddress = 0;
    uint32_t vsyncCounterAddress = 0;
    uint32_t vblankCallback = 0;
    uint32_t vblankCallbackGp = 0;
    std::unordered_map<uint64_t, uint32_t> invocationStacks;
    // Invocation stacks of deleted threads, handed to the next new key before
    // the stack region is asked for more.
    std::vector<uint32_t> spareInvocationStacks;
    uint64_t earliestDueUnits = 0;

    // Units not yet fed to the EE timers and the IOP.
    uint64_t pendingUnits = 0;

private:
    void feedDevices();
    // A budget generated code still holds is charged, and the devices are fed
    // the units they have not seen.
    void chargeOutstandingUnits();
    // The current thread goes back to its ready queue and none runs until the
    // scheduler picks one.
    void leaveCurrentThread(bool atFront);
    // Ends the process when host code running a guest function to completion
    // would have it block, exit or push a guest call (`what`): the host code
    // is at fault, and nothing could resume it.
    void abortInsideNoYield(const char* what) const;
    // The thread a call names: kErrIllegalThreadId when the call may not name
    // that id, kErrUnknownThreadId when no thread has it, else 0.
    int32_t findNamedThread(int32_t id, bool mayName, EeThread*& thread);
    int64_t deviceDistance() const;
    bool endOfSlice();
    bool readyAtOrAbove(int32_t priority) const;
    void applySwitchRequestRule(const EeThread& readied, bool flag);
    void removeFromReadyQueue(const EeThread& thread);
    void makeCurrent(EeThread& thread);
    void takePendingGuestCall(EeThread& thread);
    void releaseInvocationStacks(int32_t threadId);
    void mirrorMainThread(const R5900Context& live);
    void recomputeEarliestDueLocked();
    // The timed event due first (the earlier scheduled of equal ones); null
    // when none is pending.
    const EeTimedEvent* earliestTimedEventLocked() const;
    void advanceIdleClockTo(uint64_t target);
    bool writeGuestWord32(uint32_t address, uint32_t value);
    bool writeGuestWord64(uint32_t address, uint64_t value);
    void callProtected(GuestContinuation& continuation, const R5900Context& first, R5900Context& second);
    void releaseEventFlagWaiters(EeEventFlag& flag, bool interruptForm);
    // Whether the flag meets the wait; a met wait gets the bits at its result
    // address, then its clearing is applied.
    bool takeEventFlagWait(EeEventFlag& flag, const EeEventFlagWait& wait);

    int32_t currentThreadId_ = 0;
    std::atomic<uint64_t> vblankCount_{0};
    std::atomic<int64_t> vblankPeriodNs_{kEeDefaultVblankPeriodNs};
    std::shared_ptr<EeHostClock> clock_;

    mutable std::mutex snapshotMutex_;
    EeKernelSnapshot snapshot_;
    EeKernelSnapshot snapshotScratch_;
    uint64_t snapshotSequence_ = 0;
};

// While raised, the kernel neither preempts the guest code nor lets it block,
// exit or push a guest call: host code is running a guest function to
// completion on its own stack.
class NoYieldScope {
public:
    explicit NoYieldScope(EeKernel* kernel) : kernel_(kernel)
    {
        if (kernel_)
            ++kernel_->noYieldDepth;
    }
    ~NoYieldScope()
    {
        if (kernel_)
            --kernel_->noYieldDepth;
    }
    NoYieldScope(const NoYieldScope&) = delete;
    NoYieldScope& operator=(const NoYieldScope&) = delete;

private:
    EeKernel* kernel_;
};
