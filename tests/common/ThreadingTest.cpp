/*
 * Checks the spin limit and timer arithmetic, the work semaphore between a producer and a worker,
 * and thread start, naming, destruction and affinity. The spin limit and the assertion prompt are
 * process-wide, so tests that change them set them back before they end. The semaphore carries no
 * items: the tests keep their own atomics and use it only to wake the worker and to wait until it
 * has caught up.
 */
#include "Assertions.h"
#include "HiResTimer.h"
#include "Threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <thread>

namespace {

TEST(SpinWait, LimitParsesLikeAtoiInMicroseconds)
{
    // The text is in microseconds and the result in nanoseconds. 4294967 gives 4294967000, which
    // still fits 32 bits; 4294968 would not, so it saturates. Negative values become 0, and an
    // unset variable gives 50000.
    const std::pair<const char*, uint32_t> cases[] = {
        {nullptr, 50000}, {"0", 0}, {"abc", 0}, {" 12", 12000}, {"+3", 3000}, {"7us", 7000}, {"-5", 0},
        {"4294967", 4294967000u}, {"4294968", UINT32_MAX}, {"99999999999999999999", UINT32_MAX},
        {"-99999999999999999999", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseSpinLimit(text), expected) << (text ? text : "(unset)");
}

TEST(SpinWait, CalibratedSpinCountsAboutHalfAMicrosecond)
{
    const uint32_t counted = CalibratedSpin();
    const uint32_t unit = SpinUnitNanoseconds();
    ASSERT_GT(unit, 0u);
    EXPECT_GE(counted, 500u);
    // The count may overshoot 500 by less than one unit: with a unit of 40 it lies from 500 to
    // 539.
    EXPECT_LT(counted, 500u + unit);
    // Eight pauses take well under 10 us on any processor, however slow.
    EXPECT_LT(unit, 10000u);
}

TEST(HiResTimer, CountsNanoseconds)
{
    EXPECT_EQ(HiResTimer::frequency(), 1000000000u);
    const uint64_t start = HiResTimer::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const double elapsed = HiResTimer::nanosecondsSince(start);
    EXPECT_GE(elapsed, 2e6);
    // The upper bound is loose because a busy machine may oversleep by far more than the 2 ms
    // asked for.
    EXPECT_LT(elapsed, 2e9);
    uint64_t stored = 0;
    HiResTimer::nowInto(&stored);
    EXPECT_GE(stored, start + 2000000);
    EXPECT_LE(stored, HiResTimer::now());
    EXPECT_DOUBLE_EQ(HiResTimer::ticksToSeconds(1500000000), 1.5);
    EXPECT_EQ(HiResTimer::nanosecondsToTicks(1.5e9), 1500000000u);
}

TEST(WorkSemaphore, PostsWhileSpinningOrSleepingFollowTheStateRules)
{
    WorkSemaphore semaphore;
    // Two posts before the worker looks: it takes both at once.
    semaphore.notify();
    semaphore.notify();
    // Two posts show as 4, and a single wait brings the state back to 0. A worker must therefore
    // handle all queued work per wake, not one item.
    EXPECT_EQ(semaphore.state(), 4);
    semaphore.waitForWork();
    EXPECT_EQ(semaphore.state(), 0);
}

TEST(WorkSemaphore, IdleWorkerMakesWaitForEmptyReturnAtOnce)
{
    // With no spin time the worker goes to sleep quickly, which the loop on kWorkerSleeping below
    // depends on.
    SetSpinLimitNanoseconds(0);
    WorkSemaphore semaphore;
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (;;) {
            semaphore.waitForWork();
            if (stop.load())
                return;
        }
    });
    while (semaphore.state() != WorkSemaphore::kWorkerSleeping)
        std::this_thread::yield();
    EXPECT_TRUE(semaphore.waitForEmpty());
    EXPECT_EQ(semaphore.state(), WorkSemaphore::kWorkerSleeping);
    // Stop is stored before the post, so the worker that this post wakes sees it and returns. In
    // the other order it could go back to sleep and join would hang.
    stop.store(true);
    semaphore.notify();
    worker.join();
    SetSpinLimitNanoseconds(ParseSpinLimit(nullptr));
}

// One producer, one worker, 10^5 posts: every item is seen, and the producer
// never waits on a worker that missed its wake-up.
void RunProducerWorker(uint32_t spinLimit)
{
    SetSpinLimitNanoseconds(spinLimit);
    constexpr uint32_t kPosts = 100000;
    WorkSemaphore semaphore;
    std::atomic<uint32_t> produced{0};
    std::atomic<uint32_t> consumed{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (;;) {
            semaphore.waitForWork();
            // Copies the running total instead of adding one, since one wake may cover several
            // posts.
            consumed.store(produced.load());
            if (stop.load())
                return;
        }
    });
    for (uint32_t i = 0; i < kPosts; i++) {
        // Counted before the post, so the worker woken by it reads a total that includes it.
        produced.fetch_add(1);
        semaphore.notify();
        if (i % 997 == 0) {
            EXPECT_TRUE(semaphore.waitForEmpty());
            // Only this thread adds to produced, so the two totals must be equal once the worker
            // is idle.
            EXPECT_EQ(consumed.load(), produced.load());
        }
    }
    // The last index, 99999, is not a multiple of 997, so the loop ends without having waited for
    // the final posts.
    EXPECT_TRUE(semaphore.waitForEmpty());
    EXPECT_EQ(consumed.load(), kPosts);
    stop.store(true);
    semaphore.notify();
    worker.join();
    SetSpinLimitNanoseconds(ParseSpinLimit(nullptr));
}

TEST(WorkSemaphore, StressWithSpinning)
{
    RunProducerWorker(50000);
}

TEST(WorkSemaphore, StressWithImmediateSleep)
{
    RunProducerWorker(0);
}

AssertionChoice IgnoreQuietly(const char*)
{
    return AssertionChoice::Ignore;
}

TEST(Thread, DestroyingAJoinableThreadReportsThenDetaches)
{
    SetAssertionPrompt(IgnoreQuietly);
    ::testing::internal::CaptureStderr();
    {
        Threading::Thread thread;
        // The lambda captures nothing, so the thread may outlive this scope once the destructor
        // has detached it.
        ASSERT_TRUE(thread.start([] {}));
        EXPECT_TRUE(thread.hasHandle());
    }
    const std::string console = ::testing::internal::GetCapturedStderr();
    SetAssertionPrompt(nullptr);
    EXPECT_EQ(console, "common/Windows/WinThreads:152: assertion failed in function Threading::Thread::~Thread: "
                       "Thread should be detached or joined at destruction\n");

    Threading::Thread joined;
    std::atomic<int> ran{0};
    ASSERT_TRUE(joined.start([&] {
        // Linux keeps 15 characters of a thread name plus the terminator, so the name is cut after
        // "with-a-".
        SetCurrentThreadName("GS-SW-0-with-a-long-name");
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        // 1 means the name matched and 2 that it did not; 0 would mean the thread never ran.
        ran.store(std::string(name) == "GS-SW-0-with-a-" ? 1 : 2);
    }));
    joined.join();
    EXPECT_FALSE(joined.hasHandle());
    EXPECT_EQ(ran.load(), 1);
}

TEST(ThreadHandle, AffinityWithMaskZeroAllowsEveryProcessor)
{
    cpu_set_t original;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(original), &original), 0);
    ThreadHandleHolder holder;
    ThreadHandle::forCurrentThread(&holder);
    EXPECT_TRUE(holder.valid);
    const int cpu = sched_getcpu();
    // The mask has 64 bits, one per processor: processor 3 is mask 8. A higher number could not be
    // shifted into it.
    ASSERT_LT(cpu, 64);
    EXPECT_TRUE(ThreadHandle::setAffinity(&holder, 1ull << cpu));
    cpu_set_t set;
    pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(cpu, &set));
    EXPECT_TRUE(ThreadHandle::setAffinity(&holder, 0));
    pthread_getaffinity_np(pthread_self(), sizeof(set), &set);
    // Mask 0 may allow more processors than the process started with, hence at least, not equal.
    // The original set is put back next.
    EXPECT_GE(CPU_COUNT(&set), CPU_COUNT(&original));
    pthread_setaffinity_np(pthread_self(), sizeof(original), &original);
    ThreadHandleHolder taken;
    // Taking moves the handle: the target becomes valid and the source is emptied.
    ThreadHandle::take(&taken, &holder);
    EXPECT_TRUE(taken.valid);
    EXPECT_FALSE(holder.valid);
}

} // namespace
