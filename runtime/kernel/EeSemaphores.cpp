// Counting semaphores: waiters queue in arrival order and each signal hands
// the semaphore to the first of them.
#include "EeKernel.h"
#include "EeObjectIds.h"

#include <vector>

EeSemaphore* EeKernel::findSema(int32_t id)
{
    return findKernelObject(semaphores, id);
}

int32_t EeKernel::createSema(int32_t initCount, int32_t maxCount, uint32_t attr, uint32_t option)
{
    if (maxCount < initCount || initCount < 0 || maxCount <= 0)
        return -1;
    return addWaitableObject(nextSemaphoreId, semaphores, [&](int32_t id) {
        return EeSemaphore{id, initCount, maxCount, initCount, attr, option, {}};
    });
}

int32_t EeKernel::deleteSema(int32_t id, bool flag)
{
    return deleteWaitableObject(semaphores, id, flag) ? id : kErrUnknownSemaphoreId;
}

int32_t EeKernel::signalSema(int32_t id, bool flag)
{
    EeSemaphore* sema = findSema(id);
    if (!sema)
        return kErrUnknownSemaphoreId;
    // Waiters that no longer exist have left the queue through finishThread;
    // skipping a stale id keeps the signal for a live waiter or the count.
    while (!sema->waiters.empty()) {
        const int32_t waiter = sema->waiters.front();
        sema->waiters.pop_front();
        if (EeThread* thread = findThread(waiter)) {
            makeReady(*thread, id, flag);
            publishSnapshot();
            return id;
        }
    }
    if (sema->count == sema->maxCount)
        return kErrSemaphoreOverflow;
    ++sema->count;
    publishSnapshot();
    return id;
}

int32_t EeKernel::pollSema(int32_t id)
{
    EeSemaphore* sema = findSema(id);
    if (!sema)
        return kErrUnknownSemaphoreId;
    if (sema->count == 0)
        return kErrSemaphoreZero;
    --sema->count;
    publishSnapshot();
    return id;
}

void EeKernel::waitSema(int32_t id)
{
    waitOnObject(findSema(id), kErrUnknownSemaphoreId, EeWaitRequest{kWaitSemaphore, id, nullptr},
                 [&](EeSemaphore& sema) -> std::optional<int32_t> {
                     if (sema.count == 0)
                         return std::nullopt;
                     --sema.count;
                     return id;
                 });
}
