/*
 * Passes work from a producer to a worker through one atomic state, with a spin phase before
 * either side sleeps on a kernel semaphore. Taking work clears the count but keeps the producer's
 * waiting bit. That bit is answered only when the worker next finds nothing pending.
 */
#include "Threading.h"

namespace {

constexpr int32_t kPendingWorkMask = 0x3FFFFFFF;

} // namespace

WorkSemaphore::WorkSemaphore()
{
    KernelSemaphore::create(&workSemaphore_);
    KernelSemaphore::create(&doneSemaphore_);
}

WorkSemaphore::~WorkSemaphore()
{
    KernelSemaphore::close(workSemaphore_);
    KernelSemaphore::close(doneSemaphore_);
}

void WorkSemaphore::post()
{
    KernelSemaphore::release(workSemaphore_);
}

void WorkSemaphore::notify()
{
    // Adding 2 turns -2 into 0, which a spinning worker sees for itself, and -1 into 1, where the
    // worker needs a post.
    if (state_.fetch_add(2) == kWorkerSleeping)
        post();
}

void WorkSemaphore::waitForWork()
{
    int32_t value = state_.load();
    for (;;) {
        if ((value & kPendingWorkMask) != 0) {
            // The values -1 and -2 also have count bits set, so the sign tells them from pending
            // work.
            if (value < 0)
                break;
            state_.fetch_and(kProducerWaiting);
            return;
        }
        if (state_.compare_exchange_weak(value, kWorkerSpinning)) {
            if (value & kProducerWaiting)
                KernelSemaphore::release(doneSemaphore_);
            break;
        }
    }

    const uint32_t limit = SpinLimitNanoseconds();
    uint32_t spun = 0;
    for (;;) {
        spun += CalibratedSpin();
        if (state_.load() >= 0) {
            state_.fetch_and(kProducerWaiting);
            return;
        }
        if (spun > limit)
            break;
    }

    value = state_.load();
    // A notify that arrives before the exchange makes it fail and reload a value of 0 or more, so
    // the worker does not sleep.
    while (value < 0) {
        if (state_.compare_exchange_weak(value, kWorkerSleeping)) {
            KernelSemaphore::wait(workSemaphore_);
            break;
        }
    }
    state_.fetch_and(kProducerWaiting);
}

bool WorkSemaphore::waitForEmpty()
{
    if (state_.load() < 0)
        return true;
    const uint32_t limit = SpinLimitNanoseconds();
    uint32_t spun = 0;
    for (;;) {
        while (spun <= limit) {
            if (state_.load() < 0)
                return true;
            spun += CalibratedSpin();
        }
        int32_t value = state_.load();
        if (value < 0)
            return true;
        // The bit is set only on an unchanged busy state, so the worker is sure to find it before
        // going idle and to release doneSemaphore_.
        if (state_.compare_exchange_strong(value, value | kProducerWaiting)) {
            KernelSemaphore::wait(doneSemaphore_);
            return true;
        }
        CalibratedSpin();
        if (state_.load() < 0)
            return true;
    }
}
