/*
 * Other threads append jobs to a deque under one mutex, and a single loop takes them from the
 * front, runs them outside the lock and counts them as completed. Waiting compares that count with
 * the number submitted, so no job needs a handle of its own. A stop request ends the loop only
 * once the deque is empty, and start can then be called again. A thread-local flag marks the
 * worker, so that code inside a job neither waits for itself nor joins itself.
 */
#include "Vif1Worker.h"

#include "PS2Memory.h"
#include "SteadyClock.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

constexpr uint64_t kSlowJobNanoseconds = 100'000'000;
constexpr uint32_t kSlowJobReportCap = 100;

// The mutex guards the deque, the stop flag and the plain counters; the atomics are read without
// it.
struct WorkerState {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<Vif1Job> jobs;
    bool stopRequested = false;
    uint64_t submitted = 0;
    uint64_t completed = 0;
    std::atomic<bool> running{false};
    std::atomic<uint64_t> busyNanoseconds{0};
    std::atomic<uint64_t> waitNanoseconds{0};
    uint32_t slowReports = 0;
    PS2Memory* memory = nullptr;
    std::thread thread;

    // A way out that skipped stop (an exit from inside a library) still joins:
    // a joinable thread at exit ends the process through terminate. Queued
    // jobs are dropped, as what they would draw into may be gone.
    ~WorkerState()
    {
        {
            std::lock_guard lock(mutex);
            jobs.clear();
            stopRequested = true;
        }
        work.notify_all();
        done.notify_all();
        if (!thread.joinable())
            return;
        // An exit called from inside a job runs this destructor on the worker, and a thread cannot
        // join itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
};

WorkerState& state()
{
    static WorkerState s;
    return s;
}

thread_local bool onWorkerThread = false;

void runJob(WorkerState& s, Vif1Job& job)
{
    // The data runs before the call, so the call sees its effects; if the data throws, the call is
    // skipped. The error ends here and the job still counts as completed, so waiters are not left
    // hanging.
    try {
        if (!job.data.empty() && s.memory)
            s.memory->processVif1Data(job.data.data(), uint32_t(job.data.size()));
        if (job.call)
            job.call();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[vif1] %s\n", e.what());
    }
}

void threadMain()
{
    WorkerState& s = state();
    onWorkerThread = true;
    for (;;) {
        Vif1Job job;
        {
            std::unique_lock lock(s.mutex);
            // The condition also covers a notification sent before the wait began. A stop with
            // jobs still queued falls through to run them.
            s.work.wait(lock, [&] { return !s.jobs.empty() || s.stopRequested; });
            if (s.jobs.empty())
                return;
            job = std::move(s.jobs.front());
            s.jobs.pop_front();
        }
        const uint64_t begin = steadyNanoseconds();
        runJob(s, job);
        const uint64_t elapsed = steadyNanoseconds() - begin;
        // Added before the job counts as completed, so a caller back from waitIdle finds its time
        // included.
        s.busyNanoseconds.fetch_add(elapsed, std::memory_order_relaxed);
        {
            std::lock_guard lock(s.mutex);
            if (elapsed > kSlowJobNanoseconds && s.slowReports < kSlowJobReportCap) {
                ++s.slowReports;
                std::fprintf(stderr, "[vif1] a job took %.1f ms (%s, %zu bytes; %zu queued behind it)\n",
                             double(elapsed) / 1e6, job.data.empty() ? "a call" : "VIF1 data", job.data.size(),
                             s.jobs.size());
            }
            ++s.completed;
        }
        s.done.notify_all();
    }
}

}  // namespace

namespace Vif1Worker {

void start(PS2Memory* memory)
{
    WorkerState& s = state();
    if (s.running.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard lock(s.mutex);
        s.memory = memory;
        // Left set by an earlier stop, it would make the new thread return as soon as it found the
        // queue empty.
        s.stopRequested = false;
    }
    s.thread = std::thread(threadMain);
    // Set last, so a failed thread creation leaves the worker marked as not running.
    s.running.store(true, std::memory_order_release);
}

void stop()
{
    WorkerState& s = state();
    if (!s.running.load(std::memory_order_acquire) || onWorkerThread)
        return;
    {
        std::lock_guard lock(s.mutex);
        s.stopRequested = true;
    }
    s.work.notify_all();
    s.done.notify_all();
    if (s.thread.joinable())
        s.thread.join();
    // Cleared only after the join, so isRunning stays true while the queue drains.
    s.running.store(false, std::memory_order_release);
}

bool isRunning()
{
    return state().running.load(std::memory_order_acquire);
}

bool isWorkerThread()
{
    return onWorkerThread;
}

void submitData(std::vector<uint8_t> data)
{
    if (data.empty())
        return;
    enqueueJob(Vif1Job{std::move(data), {}});
}

void enqueueJob(Vif1Job job)
{
    WorkerState& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.jobs.push_back(std::move(job));
        // Counted under the same lock as the push, so completed can never get ahead of submitted.
        ++s.submitted;
    }
    s.work.notify_one();
}

void submitCall(std::function<void()> call)
{
    if (isRunning() && !onWorkerThread)
        enqueueJob(Vif1Job{{}, std::move(call)});
    else if (call)
        call();
}

void waitIdle()
{
    WorkerState& s = state();
    if (!isRunning() || onWorkerThread)
        return;
    std::unique_lock lock(s.mutex);
    // The target is fixed here, so later jobs do not prolong the wait: with 7 submitted and 5
    // completed it ends at 7, even if 9 are submitted by then.
    const uint64_t target = s.submitted;
    if (s.completed >= target || s.stopRequested)
        return;
    const uint64_t begin = steadyNanoseconds();
    s.done.wait(lock, [&] { return s.completed >= target || s.stopRequested; });
    s.waitNanoseconds.fetch_add(steadyNanoseconds() - begin, std::memory_order_relaxed);
}

uint64_t takeBusyNanoseconds()
{
    // Reading and zeroing in one step loses no time that the worker adds meanwhile.
    return state().busyNanoseconds.exchange(0, std::memory_order_relaxed);
}

uint64_t takeWaitNanoseconds()
{
    return state().waitNanoseconds.exchange(0, std::memory_order_relaxed);
}

}  // namespace Vif1Worker
