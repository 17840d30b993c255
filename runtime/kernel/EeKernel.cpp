// The kernel's life (construction, reset, the first system call's implicit
// reset) and the execution accounting that feeds the EE timers and the IOP.
#include "EeKernel.h"
#include "EeObjectIds.h"

#include "ExitKeepingSaves.h"
#include "PS2Runtime.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kLongBudgetPauseRefills = 8;

uint32_t callingHostThreadId()
{
    // Never 0: 0 means "the kernel has not been reset".
    const long tid = ::syscall(SYS_gettid);
    return tid > 0 ? uint32_t(tid) : 1u;
}

}  // namespace

EeKernel::EeKernel(PS2Runtime* owner) : runtime(owner), clock_(std::make_shared<SteadyHostClock>()) {}

EeKernel::~EeKernel()
{
    requestStop();
}

void EeKernel::setHostClock(std::shared_ptr<EeHostClock> clock)
{
    clock_ = clock ? std::move(clock) : std::make_shared<SteadyHostClock>();
}

EeThread* EeKernel::findThread(int32_t id)
{
    return findKernelObject(threads, id);
}

void EeKernel::reset(uint8_t* ram, const R5900Context& mainContext)
{
    hostThreadId = callingHostThreadId();
    rdram = ram;

    for (auto& queue : readyQueues)
        queue.clear();
    threads.clear();
    semaphores.clear();
    eventFlags.clear();
    alarms.clear();
    intcHandlers.clear();
    dmacHandlers.clear();

    nextThreadId = 2;
    nextHostCallThreadId = -1;
    nextSemaphoreId = nextEventFlagId = nextAlarmId = 1;
    nextHandlerId[0] = nextHandlerId[1] = 1;
    handlerHeadOrder[0] = handlerHeadOrder[1] = 0;
    handlerTailOrder[0] = handlerTailOrder[1] = 1000;
    interruptMask[0] = interruptMask[1] = 0xFFFFFFFFu;
    currentThreadId_ = 0;
    switchRequested = sliceExpired = interruptContext = 0;
    pendingTimerInterrupts = 0;
    executedUnits = 0;
    pendingUnits = 0;
    sliceEnd = kEeTimeSliceUnits;
    stopRequested.store(0);
    rescheduleRequested.store(0);
    yieldRequested = 0;
    refreshCountdown = 0;

    {
        std::lock_guard lock(mutex);
        pendingGuestCalls.clear();
        timedEvents.clear();
        earliestDueUnits = 0;
    }

    timedEventSequence = guestCallSequence = 0;
    vblankCount_.store(0, std::memory_order_relaxed);
    vsyncFlagAddress = vsyncCounterAddress = 0;
    vblankCallback = vblankCallbackGp = 0;
    if (runtime) {
        runtime->memory.setVblankCount(0);
        runtime->memory.resetTimers();
    }

    EeThread main;
    main.id = kEeMainThreadId;
    main.context = mainContext;
    // VU0 macro code relies on VF0 = (0, 0, 0, 1) in every thread.
    main.context.vf[0] = GuestVector4f{};
    main.context.vf[0].f[3] = 1.0f;
    main.entry = mainContext.pc;
    main.gp = mainContext.gpr[guest_reg::gp].u32[0];
    main.initPriority = main.currentPriority = 0;
    main.status = kThreadReady;
    threads.emplace(kEeMainThreadId, std::move(main));
    readyQueues[0].push_back(kEeMainThreadId);

    // The V-blank clock: guest time per field follows the host period.
    const int64_t period = vblankPeriodNs();
    const uint64_t cyclesPerVblank = eeCyclesOfNanoseconds(period);
    setTimerFieldRate(cyclesPerVblank);
    scheduleTimerEvent(executedUnits + cyclesPerVblank, clock_->now() + period, kEventVblankStart, 0);

    publishSnapshot();
}

void EeKernel::ensureCurrentThread(const R5900Context& ctx, uint8_t* ram)
{
    if (hostThreadId != 0) {
        rdram = ram;
        if (currentThreadId_ != 0)
            return;
        // Code that keeps running after its thread gave up the processor (an
        // interrupt handler that rotated or suspended the thread it
        // interrupted) has no thread to stand for. Thread 1 may stand in only
        // while it is ready: making a waiting, suspended or dormant thread
        // run would leave it in its waiter queue and resume it with a result
        // it never got.
        EeThread* main = findThread(kEeMainThreadId);
        if (!main || main->status != kThreadReady)
            return;
        removeFromReadyQueue(*main);
        main->status = kThreadRunning;
        currentThreadId_ = kEeMainThreadId;
    } else {
        reset(ram, ctx);
        if (EeThread* first = popNextReady()) {
            first->status = kThreadRunning;
            currentThreadId_ = first->id;
        }
    }
    sliceEnd = executedUnits + kEeTimeSliceUnits;
    sliceExpired = 0;
}

void EeKernel::addExecutedUnits(uint32_t units)
{
    units = units ? units : 1;
    executedUnits += units;
    pendingUnits += units;
    if (pendingUnits >= kEeDeviceBatchUnits)
        feedDevices();
}

void EeKernel::feedDevices()
{
    const uint64_t batch = pendingUnits;
    pendingUnits = 0;
    if (!runtime)
        return;
    pendingTimerInterrupts |= runtime->memory.advanceTimers(batch);
    runtime->advanceIop(batch);
    if (pendingTimerInterrupts != 0)
        rescheduleRequested.store(1, std::memory_order_relaxed);
}

// With pendingUnits below a batch: how far the budget may reach for the
// devices. Until their next event (counted from what they were last fed)
// they only count time, and a batch fed whole leaves them as batches of
// kEeDeviceBatchUnits would; so the budget runs to that event. An event
// within the batch, or one the devices cannot foresee, keeps the batch.
int64_t EeKernel::deviceDistance() const
{
    uint64_t event = 0;
    if (runtime && pendingTimerInterrupts == 0)
        event = std::min(runtime->memory.cyclesUntilTimerFeedActs(), runtime->iopUnitsUntilEvent());
    event = std::clamp<uint64_t>(event, kEeDeviceBatchUnits, pendingUnits + kEeLongestBudgetUnits);
    return int64_t(event - pendingUnits);
}

void EeKernel::abortInsideNoYield(const char* what) const
{
    if (noYieldDepth == 0)
        return;
    std::fprintf(stderr,
                 "[ee] %s inside a NoYieldScope: host code called a guest function that cannot run to completion\n",
                 what);
    std::fflush(stderr);
    abortKeepingOldSaves();
}

// Generated code takes the budget back after the runtime ran: what it used
// meanwhile (nested guest code) is charged, and the rest ends with the batch.
void EeKernel::endLongBudget()
{
    longBudget = 0;
    foldBudget();
    if (budgetHandedOut - budgetRemaining < int64_t(kEeDeviceBatchUnits))
        longBudgetPause = kLongBudgetPauseRefills;
    const int64_t batchLeft = std::max<int64_t>(int64_t(kEeDeviceBatchUnits) - int64_t(pendingUnits), 0);
    if (budgetRemaining > batchLeft)
        budgetArmed = budgetRemaining = batchLeft;
}

bool EeKernel::readyAtOrAbove(int32_t priority) const
{
    const int32_t last = priority < 0 ? 0 : (priority > kEePriorityLevels - 1 ? kEePriorityLevels - 1 : priority);
    for (int32_t p = 0; p <= last; ++p) {
        if (!readyQueues[size_t(p)].empty())
            return true;
    }
    return false;
}

bool EeKernel::endOfSlice()
{
    const auto it = currentThreadId_ != 0 ? threads.find(currentThreadId_) : threads.end();
    if (it != threads.end() && readyAtOrAbove(it->second.currentPriority)) {
        switchRequested = 1;
        sliceExpired = 1;
        return true;
    }
    // Nobody to give way to: the slice simply goes on.
    sliceEnd = executedUnits + kEeTimeSliceUnits;
    sliceExpired = 0;
    return false;
}

void EeKernel::requestStop()
{
    {
        std::lock_guard lock(mutex);
        stopRequested.store(1);
        rescheduleRequested.store(1);
    }
    wake.notify_all();
}
