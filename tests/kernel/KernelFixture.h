// A runtime over the shared small test module, with a reset kernel on a
// manual host clock and helpers to make threads.
#pragma once

#include "kernel/EeKernel.h"
#include "RuntimeFixture.h"

#include <memory>

namespace kernel_test {

class KernelTest : public lyr_test::RuntimeTest {
protected:
    void SetUp() override
    {
        lyr_test::RuntimeTest::SetUp();
        kernel = &runtime->eeKernel();
        kernel->setHostClock(clock);
        kernel->reset(rdram, *ctx);
    }

    // Thread 1 becomes the running thread, as at the first system call.
    EeThread& runMain()
    {
        kernel->ensureCurrentThread(*ctx, rdram);
        return *kernel->currentThread();
    }

    int32_t create(int32_t priority, uint32_t entry = lyr_test::kModuleBase, uint32_t stack = 0,
                   uint32_t stackSize = 0)
    {
        EeThreadParams params;
        params.entry = entry;
        params.initPriority = priority;
        params.stack = stack;
        params.stackSize = stackSize;
        return kernel->createThread(params);
    }

    int32_t createAndStart(int32_t priority, uint32_t entry = lyr_test::kModuleBase)
    {
        const int32_t id = create(priority, entry);
        EXPECT_EQ(kernel->startThread(id, 0, *ctx, false), 0);
        return id;
    }

    EeThread& thread(int32_t id) { return *kernel->findThread(id); }

    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>();
    EeKernel* kernel = nullptr;
};

}  // namespace kernel_test
