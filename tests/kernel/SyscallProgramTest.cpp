// A recompiled guest C program makes the console kernel's system calls
// through our guest-side kernel library, whose wrappers are plain SYSCALL
// instructions; the order of the events it records is the console's.
#include "GuestProgramRun.h"
#include "kernel/EeKernel.h"
#include "KernelSyscallTestStubs.h"
#include "RecordingStubs.h"
#include "kernel_syscalls_module_module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

using ::testing::HasSubstr;

class SyscallProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        recording_stubs::events.clear();
        runtime =
            guest_program::loadProgram(guest_module_kernel_syscalls_module::moduleDescriptor, KERNEL_SYSCALLS_ELF);
        ASSERT_TRUE(runtime);
        EeKernel& kernel = runtime->eeKernel();
        kernel.setHostClock(clock);
        kernel.setVblankPeriod(guest_program::kShortVblankPeriodNs);
        runaway.emplace(*runtime);
    }

    // What the GameThread does, on the test's own thread.
    std::vector<int> run(int scenario)
    {
        kernel_syscall_test_stubs::scenario = scenario;
        runtime->clearSyscallVectorWrites(runtime->memory.rdram);
        guest_program::runScheduler(*runtime);
        EXPECT_FALSE(runaway->reached());
        return recording_stubs::events;
    }

    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>();
    std::unique_ptr<PS2Runtime> runtime;
    std::optional<guest_program::RunawayStop> runaway;
};

TEST_F(SyscallProgram, SemaphoresWakeWaitersInArrivalOrderAndReleaseThemOnDeletion)
{
    const std::vector<int> expected{
        -1, 1, -419,        // maximum 0 refused; semaphore 1; poll at count 0
        100, 200,           // both workers start at once and wait
        4, 2, 1, 2,         // worker a: waiting, on a semaphore, number 1; two waiters
        1, 1, 101, 1,       // the first signal hands the semaphore to a, which runs at once
        2, 1, 201, 1,       // the second to b
        1, 1, -420, 1,      // no waiters: the count rises to its maximum; poll takes one
        2, 300, 400,        // semaphore 2 and two new waiters
        -425, 301, -425, 401, 2,  // deletion releases both in order; it answers the id
        -408, 16, 1, 0, 0,  // gone; a dormant; main running; both deleted
    };
    EXPECT_EQ(run(0), expected);
}

TEST_F(SyscallProgram, EventFlagsReleaseWaitersByTheirConditionsAndClearingModes)
{
    const std::vector<int> expected{
        1, 100, 200,       // flag 1; a waits AND 0x3 clearing, b waits OR 0x1
        201, 0, 1, 0,      // setting 0x1 releases b only, with the pattern 0x1
        1, 1,              // the pattern stays 0x1; a still waits
        101, 0, 3, 0, 0,   // setting 0x2 releases a with 0x3, which clears both bits
        0, 5, 0,           // OR with clear-all met at once: pattern 0x5, then 0
        -421, 0xAAAA,      // poll not met writes nothing
        -423, -405,        // no wanted bits; an illegal mode
        0, 2,              // clear keeps all but bit 0
        0, 2,              // poll OR with clearing
        2, 300, -422,      // a single-waiter flag refuses a second waiter
        301, -425, 0, 0,   // deleting it releases the waiter
        -409,
    };
    EXPECT_EQ(run(1), expected);
}

TEST_F(SyscallProgram, InterruptHandlersAlarmsAndDmaCompletionRunInTheConsolesOrder)
{
    const std::vector<int> expected{
        0,                          // V-sync words armed
        42, 22, 12, 32, 1, 1,       // V-blank 1: D, B (head), A, C (end); flag 1, counter 1
        42, 22, 12, 32, 0, 2,       // V-blank 2: the flag is not written again
        1, 1001, 1, 20,             // masked V-blanks stay silent; alarm 1 after 20 ticks
        42, 12, 32, -1,             // unmasked; B disabled; A kept by a removal for another cause
        2, 0, -1, 4,                // ticks 0x10005; a released alarm; alarm 4
        1002, 2, 5, 1004, 4, 5,     // both fire in id order, with 5 ticks seen
        -1,                         // an alarm without a handler is refused
        2005, 77, 3001,             // DMA completion on channel 5
        2040, 88, 3002,             // channel 5 masked; channel 40 has no mask bit
        1, 1,                       // the GS V-sync wait: one V-blank, answer 1
    };
    EXPECT_EQ(run(2), expected);
}

TEST_F(SyscallProgram, InstalledHandlersTakeTheirNumbersAndFallBackInsideThemselves)
{
    testing::internal::CaptureStderr();
    const std::vector<int> got = run(3);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<int> expected{
        0, 1,                               // installed and visible in the guest vector
        500, 7, 8, 9, 0x2000000, 0x2000007, // the handler sees the arguments; its own call is built in
        1,                                  // back on main
        0, 0x2000000,                       // removed: the table answers again
        -1,                                 // a handler without code answers -1
        0,                                  // an unknown number answers 0
    };
    EXPECT_EQ(got, expected);
    EXPECT_THAT(err, HasSubstr("  -> Unknown syscallId=0x2a hits="));
}

}  // namespace
