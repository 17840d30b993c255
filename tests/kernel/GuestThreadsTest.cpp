// Guest threads of a recompiled guest C program, created, started, put to
// sleep, woken, rotated and preempted through the kernel's own operations;
// the recorded order of events is the order the scheduler must produce.
#include "GuestProgramRun.h"
#include "kernel/EeKernel.h"
#include "KernelTestStubs.h"
#include "kernel_threads_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The guest's deep(): every frame adds values it kept across the call below,
// in 32-bit wrapping arithmetic.
int32_t expectedDeep(int32_t n, int32_t acc)
{
    if (n == 0)
        return acc;
    const uint32_t below = uint32_t(expectedDeep(n - 1, int32_t(uint32_t(acc) * 3u + uint32_t(n))));
    return int32_t(below + uint32_t(acc ^ n) - uint32_t(n) * 7u + (uint32_t(acc) + 3u) * uint32_t(n));
}

class GuestThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_test_stubs::events.clear();
        kernel_test_stubs::stopAfterEvents = 0;
        runtime =
            guest_program::loadProgram(guest_module_kernel_threads_module::moduleDescriptor, KERNEL_THREADS_ELF);
        ASSERT_TRUE(runtime);
        runtime->eeKernel().setHostClock(clock);
    }

    // What the GameThread does, on the test's own thread.
    void runGuest(int mode)
    {
        kernel_test_stubs::mode = mode;
        guest_program::runScheduler(*runtime);
    }

    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>();
    std::unique_ptr<PS2Runtime> runtime;
};

TEST_F(GuestThreads, RunInTheOrderOfTheirPrioritiesAndWaits)
{
    runGuest(0);
    const int32_t deep = expectedDeep(12, 1);
    // 11/12: a more urgent thread preempts at its start and at its wake-up;
    // 31, 41, 105, 32, 42: equal threads take turns only by rotation; 50-52:
    // a thread asleep 13 guest calls deep resumes with its frames intact;
    // 21: the least urgent thread runs only while main sleeps, and wakes it.
    const std::vector<int> expected{100, 101, 11, 102, 12, 103, 104, 31, 41, 105, 32,
                                    42,  106, 50, 107, 51, 52, 108, 21, 109, deep};
    EXPECT_EQ(kernel_test_stubs::events, expected);

    const EeKernelSnapshot snapshot = runtime->eeKernel().copySnapshot();
    ASSERT_EQ(snapshot.threads.size(), 6u);
    for (const EeThreadSnapshot& thread : snapshot.threads) {
        if (thread.id == 1)
            EXPECT_EQ(thread.currentPriority, 10);
        else if (thread.id == 3)  // worker_b: woke main, was put back, never ran again
            EXPECT_EQ(thread.status, kThreadReady);
        else
            EXPECT_EQ(thread.status, kThreadDormant) << "thread " << thread.id;
    }
}

TEST_F(GuestThreads, EqualThreadsThatNeverYieldShareTheProcessorBySlices)
{
    kernel_test_stubs::stopAfterEvents = 400;
    runGuest(1);
    const std::vector<int>& events = kernel_test_stubs::events;
    ASSERT_GE(events.size(), 400u);

    // Runs of one spinner's events alternate with runs of the other's; every
    // full run is one time slice long.
    std::vector<std::pair<int, size_t>> runs;
    for (int event : events) {
        ASSERT_TRUE(event == 1 || event == 2) << event;
        if (runs.empty() || runs.back().first != event)
            runs.push_back({event, 0});
        ++runs.back().second;
    }
    ASSERT_GE(runs.size(), 6u);
    EXPECT_EQ(runs.front().first, 1);
    for (size_t i = 1; i + 1 < runs.size(); ++i) {
        EXPECT_NE(runs[i].first, runs[i - 1].first);
        EXPECT_NEAR(double(runs[i].second), double(runs[1].second), 1.0) << "run " << i;
        EXPECT_GT(runs[i].second, 10u);
    }
}

}  // namespace
