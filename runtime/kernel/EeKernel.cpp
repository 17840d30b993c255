#include "EeKernel.h"

#include "PS2Runtime.h"

EeKernel::EeKernel(PS2Runtime* owner) : runtime(owner) {}

EeKernel::~EeKernel()
{
    requestStop();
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

bool EeKernel::endOfSlice()
{
    // Without a current thread nobody can be asked to give way: the slice
    // simply goes on.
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

R5900Context* EeKernel::currentContext()
{
    return nullptr;
}

void EeKernel::raiseInterrupt(int kind, uint32_t cause)
{
    // No handler lists yet: a cause with no enabled handler queues nothing.
    (void)kind;
    (void)cause;
}
