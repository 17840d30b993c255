// The host clock behind the kernel's timed events and idle waits. The kernel
// only asks it for the time and to wait until a deadline, so tests can hand
// the kernel a clock of their own and run deterministic.
#pragma once

#include "SteadyClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class EeHostClock {
public:
    virtual ~EeHostClock() = default;
    // Monotonic nanoseconds.
    virtual int64_t now() = 0;
    // Sleeps on the condition variable (its mutex held through lock) until the
    // deadline or a notification, whichever comes first.
    virtual void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadlineNs) = 0;
    // One step of a spin towards a deadline: gives the processor away briefly.
    virtual void relax() = 0;
};

class SteadyHostClock final : public EeHostClock {
public:
    int64_t now() override { return int64_t(steadyNanoseconds()); }
    void sleepUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int64_t deadlineNs) override
    {
        const int64_t remaining = deadlineNs - now();
        if (remaining > 0)
            cv.wait_for(lock, std::chrono::nanoseconds(remaining));
    }
    void relax() override { std::this_thread::yield(); }
};

// A clock that only moves when told to, or when the kernel waits on it: a
// wait jumps the clock to its deadline at once.
class ManualHostClock final : public EeHostClock {
public:
    explicit ManualHostClock(int64_t start = 1'000'000'000) : now_(start) {}
    int64_t now() override { return now_.load(); }
    void sleepUntil(std::unique_lock<std::mutex>&, std::condition_variable&, int64_t deadlineNs) override
    {
        advanceTo(deadlineNs);
    }
    void relax() override { now_.fetch_add(1000); }
    void advance(int64_t ns) { now_.fetch_add(ns); }
    void advanceTo(int64_t ns)
    {
        int64_t current = now_.load();
        while (current < ns && !now_.compare_exchange_weak(current, ns)) {
        }
    }

private:
    std::atomic<int64_t> now_;
};
