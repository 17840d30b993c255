// The EE kernel: runs every guest thread cooperatively on the GameThread and
// keeps the guest clock in executed units. This is the part the dispatcher,
// the preemption check and host-to-guest calls rely on; threads, the
// scheduler loop and the system calls build on the same class.
#pragma once

#include "R5900Context.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class PS2Runtime;

// Thrown by the kernel from inside a runtime call to unwind the current guest
// thread's host frames back to the scheduler. Deliberately not a
// std::exception, so handlers for host errors never swallow it.
struct EeDispatcherTransfer {};

inline constexpr uint64_t kEeTimeSliceUnits = 0x10000;
inline constexpr uint64_t kEeDeviceBatchUnits = 1024;

class EeKernel {
public:
    explicit EeKernel(PS2Runtime* runtime);
    ~EeKernel();
    EeKernel(const EeKernel&) = delete;
    EeKernel& operator=(const EeKernel&) = delete;

    // Charges units and answers whether the running guest code must return to
    // the scheduler; the answer is also latched in yieldRequested.
    bool noteExecuted(uint32_t units)
    {
        const bool yield = accountExecution(units);
        yieldRequested |= uint8_t(yield);
        return yield;
    }

    bool accountExecution(uint32_t units)
    {
        units = units ? units : 1;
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

    // The accounting without the yield decision.
    void addExecutedUnits(uint32_t units);

    // Marks the kernel as stopping and wakes every waiter; callable from any
    // host thread.
    void requestStop();

    // The current guest thread's live context, null without one.
    R5900Context* currentContext();

    // Raises an interrupt of kind 0 (INTC) or 1 (DMAC) with the given cause.
    void raiseInterrupt(int kind, uint32_t cause);

    PS2Runtime* runtime = nullptr;
    uint8_t* rdram = nullptr;
    int32_t currentThreadId = 0;
    uint8_t switchRequested = 0;
    uint8_t sliceExpired = 0;
    uint8_t interruptContext = 0;
    uint32_t pendingTimerInterrupts = 0;
    uint64_t executedUnits = 0;
    int32_t noYieldDepth = 0;
    uint8_t yieldRequested = 0;
    uint64_t sliceEnd = kEeTimeSliceUnits;
    std::atomic<uint8_t> stopRequested{0};
    std::atomic<uint8_t> rescheduleRequested{0};
    uint64_t earliestDueUnits = 0;
    uint64_t vblankCount = 0;
    // Units not yet fed to the EE timers and the IOP.
    uint64_t pendingUnits = 0;
    uint32_t interruptMask[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};

    std::mutex mutex;
    std::condition_variable wake;

private:
    void feedDevices();
    bool endOfSlice();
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
