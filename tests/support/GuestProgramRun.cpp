/*
 * Builds a runtime for a guest module, loads its ELF and drives the kernel's scheduler on the
 * calling thread. A null runtime from startRuntime passes straight through loadProgram, so a
 * caller has a single pointer to test. The run functions nest: runOnStillClock sets the clock, the
 * V-blank period and the frame hook, then calls runSchedulerCaptured, which wraps runScheduler in
 * the capture of both streams.
 */
#include "GuestProgramRun.h"

#include "graphics/GraphicsHooks.h"
#include "kernel/EeHostClock.h"
#include "kernel/EeKernel.h"

#include <gtest/gtest.h>

namespace guest_program {

std::unique_ptr<PS2Runtime> startRuntime(const GuestModuleDescriptor& module)
{
    auto runtime = std::make_unique<PS2Runtime>(module);
    if (!runtime->memory.initialize()) {
        ADD_FAILURE() << "guest memory could not be set up";
        return nullptr;
    }
    if (!runtime->syncCoreSubsystems()) {
        ADD_FAILURE() << "the core subsystems could not be set up";
        return nullptr;
    }
    return runtime;
}

bool loadQuietly(PS2Runtime& runtime, const std::string& elf)
{
    testing::internal::CaptureStdout();
    const bool loaded = runtime.loadELF(elf);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded) << elf;
    return loaded;
}

std::unique_ptr<PS2Runtime> loadProgram(const GuestModuleDescriptor& module, const std::string& elf)
{
    auto runtime = startRuntime(module);
    // The null test comes first because loadQuietly needs a live runtime; a failed load drops the
    // runtime, so no half-loaded one gets out.
    if (runtime && !loadQuietly(*runtime, elf))
        runtime.reset();
    return runtime;
}

RunawayStop::RunawayStop(PS2Runtime& runtime, uint64_t limit)
{
    // The hook holds this object and the runtime by address, so both must outlive it; that is why
    // the class cannot be copied.
    setFrameEventHook([this, &runtime, limit](uint64_t count) {
        if (count >= limit) {
            reached_ = true;
            runtime.requestStop();
        }
    });
}

RunawayStop::~RunawayStop()
{
    // Sets no hook at all, rather than putting back one that was there before.
    setFrameEventHook(nullptr);
}

void runScheduler(PS2Runtime& runtime)
{
    EeKernel& kernel = runtime.eeKernel();
    kernel.reset(runtime.memory.rdram, runtime.context);
    kernel.runScheduler();
}

Output runSchedulerCaptured(PS2Runtime& runtime)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    runScheduler(runtime);
    Output output;
    output.err = testing::internal::GetCapturedStderr();
    output.out = testing::internal::GetCapturedStdout();
    return output;
}

StillClockRun runOnStillClock(PS2Runtime& runtime, uint64_t runawayVblanks)
{
    EeKernel& kernel = runtime.eeKernel();
    kernel.setHostClock(std::make_shared<ManualHostClock>());
    kernel.setVblankPeriod(kShortVblankPeriodNs);
    RunawayStop runaway(runtime, runawayVblanks);
    StillClockRun run;
    run.output = runSchedulerCaptured(runtime);
    run.runaway = runaway.reached();
    return run;
}

}  // namespace guest_program
