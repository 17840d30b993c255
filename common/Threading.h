// Thin wrappers over the host's threads and semaphores, the calibrated spin
// and WorkSemaphore, the spin-then-sleep wake-up between the software
// renderer's producer and each of its workers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <semaphore.h>

// A counting semaphore that starts at 0; waits are retried on EINTR.
using KernelSemaphoreHandle = sem_t*;

namespace KernelSemaphore {
bool create(KernelSemaphoreHandle* out);
void close(KernelSemaphoreHandle handle);
void release(KernelSemaphoreHandle handle);
void wait(KernelSemaphoreHandle handle);
} // namespace KernelSemaphore

// State: 0 or more = bits 0-29 count pending work (2 per post) and bit 30 says
// the producer sleeps waiting for the worker to become idle; -1 = the worker
// sleeps on the work semaphore; -2 = the worker is idle and spinning.
class WorkSemaphore {
public:
    static constexpr int32_t kProducerWaiting = 0x40000000;
    static constexpr int32_t kWorkerSleeping = -1;
    static constexpr int32_t kWorkerSpinning = -2;

    WorkSemaphore();
    ~WorkSemaphore();
    WorkSemaphore(const WorkSemaphore&) = delete;
    WorkSemaphore& operator=(const WorkSemaphore&) = delete;

    // Producer side: queue one unit of work and wake a sleeping worker.
    void notify();
    // The raw release of the work semaphore.
    void post();
    // Worker side: returns once work is pending, having taken all of it.
    void waitForWork();
    // Producer side: returns once the worker is idle; always true here.
    bool waitForEmpty();

    int32_t state() const { return state_.load(); }

private:
    std::atomic<int32_t> state_{0};
    KernelSemaphoreHandle workSemaphore_ = nullptr;
    KernelSemaphoreHandle doneSemaphore_ = nullptr;
};

struct ThreadHandleHolder {
    pthread_t thread{};
    bool valid = false;
};

namespace ThreadHandle {
void forCurrentThread(ThreadHandleHolder* out);
void take(ThreadHandleHolder* out, ThreadHandleHolder* holder);
void close(ThreadHandleHolder* holder);
// Pins the calling thread (not the held one); a mask of 0 allows every
// processor. Callers ignore the result.
bool setAffinity(const ThreadHandleHolder* holder, uint64_t mask);
} // namespace ThreadHandle

// Names the calling thread; the host keeps 15 characters.
void SetCurrentThreadName(const char* name);

namespace Threading {

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();

    bool start(std::function<void()> body);
    void join();
    void detach();
    bool hasHandle() const { return handle_.valid; }
    uint32_t id() const { return id_; }

private:
    ThreadHandleHolder handle_;
    uint32_t id_ = 0;
};

} // namespace Threading

// Spinning: one calibrated grain of about 500 ns, and the limit a wait may
// spin before it sleeps (WAIT_SPIN_MICROSECONDS, default 50 us).
uint32_t CalibratedSpin();
void CalibrateSpin();
uint32_t SpinUnitNanoseconds();
uint32_t SpinLimitNanoseconds();
// WAIT_SPIN_MICROSECONDS parsed as atoi does, in nanoseconds; null gives the
// 50 us default.
uint32_t ParseSpinLimit(const char* microseconds);
// Replaces the limit taken from the environment (tests, tuning).
void SetSpinLimitNanoseconds(uint32_t nanoseconds);
