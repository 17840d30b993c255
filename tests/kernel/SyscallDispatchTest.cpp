// The system-call entry: the number table, the choice of number, installed
// handlers with the guest-visible vector, and the report of unknown numbers.
#include "kernel/EeKernel.h"
#include "KernelFixture.h"
#include "kernel/SyscallEntry.h"
#include "kernel/Syscalls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using namespace ps2_syscalls;
using ::testing::HasSubstr;

// The number is signed because the two signs are separate entries that need not share a handler:
// 0x5A reaches CopyGuestMemory, while -0x5A reaches iReferEventFlagStatus.
struct NumberCase {
    int32_t number;
    GuestFunction handler;
};

// The console kernel's numbers and the handler each one reaches.
const NumberCase kNumberTable[] = {
    {0x01, noOpSyscall}, {0x61, noOpSyscall}, {0x62, noOpSyscall}, {0x64, noOpSyscall}, {0x78, noOpSyscall},
    {0x85, noOpSyscall}, {-0x68, noOpSyscall}, {-0x78, noOpSyscall}, {0x02, GsSetCrt}, {0x04, ExitThread},
    {0x23, ExitThread}, {0x10, AddIntcHandler}, {0x11, RemoveIntcHandler}, {0x12, AddDmacHandler},
    {0x13, RemoveDmacHandler}, {0x14, EnableIntc}, {-0x1A, EnableIntc}, {0x15, DisableIntc},
    {-0x1B, DisableIntc}, {0x16, EnableDmac}, {-0x1C, EnableDmac}, {0x17, DisableDmac}, {-0x1D, DisableDmac},
    {0x18, SetAlarm}, {0xFC, SetAlarm}, {-0x1E, SetAlarm}, {-0xFD, SetAlarm}, {0x19, ReleaseAlarm},
    {0xFE, ReleaseAlarm}, {-0x1F, ReleaseAlarm}, {-0xFF, ReleaseAlarm}, {0x20, CreateThread},
    {0x21, DeleteThread}, {0x22, StartThread}, {0x24, ExitDeleteThread}, {0x25, TerminateThread},
    {-0x26, TerminateThread}, {0x29, ChangeThreadPriority}, {-0x2A, iChangeThreadPriority},
    {0x2B, RotateThreadReadyQueue}, {-0x2C, iRotateThreadReadyQueue}, {0x2D, ReleaseWaitThread},
    {-0x2E, iReleaseWaitThread}, {0x2F, GetThreadId}, {-0x2F, GetThreadId}, {0x30, ReferThreadStatus},
    {-0x31, iReferThreadStatus}, {0x32, SleepThread}, {0x33, WakeupThread}, {-0x34, iWakeupThread},
    {0x35, CancelWakeupThread}, {-0x36, iCancelWakeupThread}, {0x37, SuspendThread}, {-0x38, SuspendThread},
    {0x39, ResumeThread}, {-0x3A, ResumeThread}, {0x3C, PrepareMainThread}, {0x3D, PrepareHeap},
    {0x3E, QueryHeapEnd}, {0x40, CreateSema}, {0x41, DeleteSema}, {-0x49, iDeleteSema}, {0x42, SignalSema},
    {-0x43, iSignalSema}, {0x44, WaitSema}, {0x45, PollSema}, {-0x46, PollSema}, {0x47, ReferSemaStatus},
    {-0x48, iReferSemaStatus}, {0x4A, SetOsdConfigParam}, {0x4B, GetOsdConfigParam}, {0x50, CreateEventFlag},
    {0x51, DeleteEventFlag}, {0x52, SetEventFlag}, {-0x53, iSetEventFlag}, {0x54, ClearEventFlag},
    {-0x55, ClearEventFlag}, {0x56, WaitEventFlag}, {0x57, PollEventFlag}, {-0x58, iPollEventFlag},
    {0x59, ReferEventFlagStatus}, {-0x5A, iReferEventFlagStatus}, {0x5A, CopyGuestMemory},
    {0x5B, ReadSyscallVector}, {0x5C, EnableIntcHandler}, {-0x5C, EnableIntcHandler},
    {0x5D, DisableIntcHandler}, {-0x5D, DisableIntcHandler}, {0x5E, EnableDmacHandler},
    {-0x5E, EnableDmacHandler}, {0x5F, DisableDmacHandler}, {-0x5F, DisableDmacHandler},
    {0x6E, SetOsdConfigParam2}, {0x6F, GetOsdConfigParam2}, {0x70, GsGetIMR}, {-0x70, iGsGetIMR},
    {0x71, GsPutIMR}, {-0x71, iGsPutIMR}, {0x73, RegisterVsyncFlags}, {0x74, InstallSyscall},
    {0x7F, QueryMemorySize}, {0x82, ResetTlbEntries}, {0x83, FindWordInRange},
};
// Bound too, to the SIF DMA calls and to the call that keeps $v0.
const int32_t kOtherBoundNumbers[] = {0x76, -0x76, 0x77, -0x77, 0x7C, -0x7C};

// Checks the table from both sides. The listed numbers must resolve, and the counts must leave no
// room for an unlisted one, so binding a new number means extending one of the lists above and the
// three totals here.
TEST(SyscallTable, EveryNumberReachesItsHandlerAndNoOtherNumberIsKnown)
{
    for (const NumberCase& c : kNumberTable)
        EXPECT_EQ(findSyscallHandler(c.number), c.handler) << "number " << c.number;
    // These six are only checked for having some handler, since no handler name is listed for
    // them.
    for (int32_t number : kOtherBoundNumbers)
        EXPECT_NE(findSyscallHandler(number), nullptr) << "number " << number;
    EXPECT_EQ(syscallTableSize(), 109);
    EXPECT_EQ(std::size(kNumberTable) + std::size(kOtherBoundNumbers), 109u);

    // Counts hits over 1,025 numbers, from -0x200 to 0x200 inclusive. As the table itself reports
    // 109 entries, finding 109 here means that none lies outside this range.
    int known = 0;
    for (int32_t number = -0x200; number <= 0x200; ++number)
        known += findSyscallHandler(number) != nullptr;
    EXPECT_EQ(known, 109);
    // Several of these are near misses: -0x2A, 0x54 and 0x40 are bound, but the same numbers with
    // the other sign are not. A lookup that dropped the sign would fail here.
    for (int32_t unknown : {0x00, 0x2A, -0x54, 0x03, 0x7D, -0x40})
        EXPECT_EQ(findSyscallHandler(unknown), nullptr) << unknown;
}

// Runs each test from inside the main thread, so that system calls have a current thread to act
// for. The base set-up has to come first, because runMain works on the kernel it prepares. Tests
// fill registers through the helpers, enter through handleSyscallInstruction or a handler, and
// then read $v0 or RAM.
class SyscallEntryTest : public kernel_test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        runMain();
    }

    // Writes the low 64 bits of the 128-bit register and leaves the upper half as it was; a test
    // that cares about the upper half sets it directly.
    void setReg(int r, uint64_t value) { ctx->gpr[r].u64[0] = value; }
    int64_t v0() const { return ctx->gpr[guest_reg::v0].s64[0]; }

    // A SemaParam for CreateSema at a fixed RAM address.
    uint32_t semaParam(int32_t maxCount)
    {
        constexpr uint32_t kAddress = 0x200000;
        // The second of the six words is the maximum count. A later call overwrites the same
        // record, which does no harm once CreateSema has returned.
        const int32_t words[6] = {0, maxCount, 0, 0, 0, 0};
        std::memcpy(rdram + kAddress, words, sizeof(words));
        return kAddress;
    }

    // Takes an offset into RAM, not a guest address: no segment bits are stripped here. The copy
    // avoids reading through a misaligned or wrongly typed pointer.
    uint32_t word(uint32_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, rdram + offset, 4);
        return value;
    }
};

TEST_F(SyscallEntryTest, ANonZeroCodeFieldWinsOverV1)
{
    setReg(guest_reg::a0, semaParam(1));
    setReg(guest_reg::v1, 0x40);
    // The last argument is the instruction's code field. With 0 there, the number comes from $v1,
    // here 0x40 for CreateSema.
    handleSyscallInstruction(runtime.get(), rdram, ctx, 0);
    EXPECT_EQ(v0(), 1);  // CreateSema's first id

    setReg(guest_reg::v1, 0x3C);
    // Now $v1 names 0x3C, PrepareMainThread, while the code field names 0x40. A second semaphore
    // with id 2 shows that the code field was followed; $a0 still points at the same record.
    handleSyscallInstruction(runtime.get(), rdram, ctx, 0x40);
    EXPECT_EQ(v0(), 2);
    EXPECT_EQ(kernel->semaphores.size(), 2u);
}

TEST_F(SyscallEntryTest, ASyscallInADelaySlotIsRefused)
{
    ctx->inDelaySlot = 1;
    setReg(guest_reg::v1, 0x40);
    try {
        handleSyscallInstruction(runtime.get(), rdram, ctx, 0);
        // FAIL leaves the test body, so the semaphore check at the end is reached only after an
        // exception was caught.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Attempted to execute a syscall inside a branch delay slot!"));
    }
    EXPECT_TRUE(kernel->semaphores.empty());
}

TEST_F(SyscallEntryTest, UnknownNumbersAreReportedWithTheirHitsAndAnswerZero)
{
    // Sign-extended as a 32-bit value would be in a 64-bit register. The report prints the low 32
    // bits, so -0x54 shows up as 0xffffffac.
    setReg(guest_reg::v1, uint64_t(int64_t(-0x54)));
    setReg(guest_reg::a0, 0x11);
    setReg(guest_reg::a1, 0x22);
    setReg(guest_reg::a2, 0x33);
    setReg(guest_reg::a3, 0x44);
    setReg(guest_reg::ra, 0x100040);
    ctx->pc = 0x100020;
    // Both halves start non-zero so that the zero answer can be seen to clear the full 128 bits.
    // The report must still show 0x55, which means it is written before $v0 is cleared.
    ctx->gpr[guest_reg::v0].u64[0] = 0x55;
    ctx->gpr[guest_reg::v0].u64[1] = 0x66;

    testing::internal::CaptureStderr();
    handleSyscallInstruction(runtime.get(), rdram, ctx, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[Syscall TODO] encoded=0x0 v1=0xffffffac v0=0x55 a0=0x11 a1=0x22 a2=0x33 a3=0x44 pc=0x100020\n"
              "Warning: Unimplemented PS2 syscall called. PC=0x100020, RA=0x100040, Encoded=0x0, v0=0x55, "
              "v1=0xffffffac, Chosen=0xffffffac\n"
              "  Args: $a0=0x11, $a1=0x22, $a2=0x33, $a3=0x44\n"
              "  -> Unknown syscallId=0xffffffac hits=1\n");
    EXPECT_EQ(ctx->gpr[guest_reg::v0].u64[0], 0u);
    EXPECT_EQ(ctx->gpr[guest_reg::v0].u64[1], 0u);

    // Only every 5,000th call repeats the hits line.
    testing::internal::CaptureStderr();
    // Starts at 2 because the call above was the first hit. $v1 still holds the same number, so
    // the last round is hit 5,000.
    for (int call = 2; call <= 5000; ++call)
        handleSyscallInstruction(runtime.get(), rdram, ctx, 0);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("hits=2\n"), std::string::npos);
    EXPECT_THAT(err, HasSubstr("  -> Unknown syscallId=0xffffffac hits=5000\n"));
    // First and last position agree only when the text occurs once; the line before has ruled out
    // that it is missing.
    EXPECT_EQ(err.find("hits="), err.rfind("hits="));
}

TEST_F(SyscallEntryTest, InstalledHandlersAreMirroredIntoTheGuestVector)
{
    constexpr uint32_t kHandler = lyr_test::kModuleBase + 0x40;
    setReg(guest_reg::a0, 0x3C);
    setReg(guest_reg::a1, kHandler);
    InstallSyscall(rdram, ctx, runtime.get());
    // The vector holds one 4-byte word per number from 0x11F80 on, so number 0x3C has its word at
    // 0x11F80 + 0xF0 = 0x12070.
    EXPECT_EQ(word(0x11F80 + 4 * 0x3C), kHandler);
    setReg(guest_reg::a0, 0x3C);
    ReadSyscallVector(rdram, ctx, runtime.get());
    EXPECT_EQ(v0(), int32_t(kHandler));

    // Out of the vector's reach: an override without a guest word.
    uint8_t before[16];
    std::memcpy(before, rdram + 0x91F70, sizeof(before));
    runtime->setSyscallOverride(rdram, 0x20000, kHandler);
    uint32_t found = 0;
    // The return value says whether an override exists, and the handler address comes back through
    // the reference.
    EXPECT_TRUE(runtime->findSyscallOverride(0x20000, found));
    EXPECT_EQ(found, kHandler);
    EXPECT_EQ(std::memcmp(before, rdram + 0x91F70, sizeof(before)), 0);

    // The run loop's rewrite: earlier words go, the kernel words and every
    // override are written again.
    std::memset(rdram + 0x2F0, 0xEE, 16);
    runtime->setSyscallOverride(rdram, 0x10, kHandler);
    // A handler address of 0 removes the override and zeroes its word in the vector, as the next
    // check shows.
    runtime->setSyscallOverride(rdram, 0x10, 0);
    EXPECT_EQ(word(0x11F80 + 4 * 0x10), 0u);
    // Wipes the word of the override that is still installed, without telling the runtime. The
    // value found after the rewrite must therefore come from the runtime's own record and not from
    // RAM.
    std::memset(rdram + 0x11F80 + 4 * 0x3C, 0, 4);
    runtime->clearSyscallVectorWrites(rdram);
    // The 16 bytes from 0x2F0 were filled with 0xEE above, so this value and the one at 0x2F8 can
    // only come from the rewrite.
    EXPECT_EQ(word(0x2F0), 0x8001u);
    EXPECT_EQ(word(0x2F8), 0x1F80u);
    EXPECT_EQ(word(0x11F80 + 4 * 0x3C), kHandler);

    setReg(guest_reg::a0, 0x3C);
    setReg(guest_reg::a1, 0);
    // The call form removes a handler in the same way as setSyscallOverride: a second argument of
    // 0 clears both the guest word and the override.
    InstallSyscall(rdram, ctx, runtime.get());
    EXPECT_EQ(word(0x11F80 + 4 * 0x3C), 0u);
    EXPECT_FALSE(runtime->findSyscallOverride(0x3C, found));
}

TEST_F(SyscallEntryTest, AHandlerWithoutCodeAnswersMinusOneAndStaysInstalled)
{
    // The address is plain RAM for which no function was registered. The semaphore record is valid
    // all the same, so an empty semaphore list shows that the built-in CreateSema was not used as
    // a fallback.
    runtime->setSyscallOverride(rdram, 0x40, 0x200000);
    setReg(guest_reg::a0, semaParam(1));
    setReg(guest_reg::v1, 0x40);
    handleSyscallInstruction(runtime.get(), rdram, ctx, 0);
    EXPECT_EQ(v0(), -1);
    EXPECT_TRUE(kernel->semaphores.empty());
    // The main thread is still current, and the call returned normally, so no transfer to a
    // handler was begun.
    EXPECT_EQ(kernel->currentThreadId(), kEeMainThreadId);
    uint32_t found = 0;
    EXPECT_TRUE(runtime->findSyscallOverride(0x40, found));
}

TEST_F(SyscallEntryTest, AnInstalledHandlerRunsAsAGuestCallWithTheCallersArguments)
{
    constexpr uint32_t kHandler = lyr_test::kModuleBase + 0x40;
    // The body is empty because it never runs here. It only gives the address code, without which
    // the call would answer -1; the test plays the handler's part itself.
    setFunction(kHandler, [](uint8_t*, R5900Context*, PS2Runtime*) {});
    runtime->setSyscallOverride(rdram, 0x40, kHandler);
    setReg(guest_reg::a0, 0x1234);
    setReg(guest_reg::v1, 0x40);
    // The call does not return normally when a guest handler takes over: it pushes a frame for the
    // handler and leaves by this exception.
    EXPECT_THROW(handleSyscallInstruction(runtime.get(), rdram, ctx, 0), EeDispatcherTransfer);
    EeThread& main = *kernel->currentThread();
    ASSERT_EQ(main.callFrames.size(), 1u);
    const GuestCallFrame& frame = main.callFrames.back();
    EXPECT_EQ(frame.kind, kCallSyscallHandler);
    // The tag carries the system-call number, and kind and tag together are what
    // hasActiveGuestCall is asked for below.
    EXPECT_EQ(frame.tag, 0x40u);
    EXPECT_EQ(frame.context.pc, kHandler);
    EXPECT_EQ(frame.context.gpr[guest_reg::a0].u64[0], 0x1234u);
    EXPECT_EQ(frame.context.gpr[guest_reg::ra].u64[0], 0u);
    EXPECT_NE(frame.context.gpr[guest_reg::sp].u32[0], 0u);
    EXPECT_TRUE(kernel->hasActiveGuestCall(kCallSyscallHandler, 0x40));

    // Inside the handler its own number reaches the built-in CreateSema.
    R5900Context& inner = main.liveContext();
    inner.gpr[guest_reg::a0].u64[0] = semaParam(1);
    EXPECT_TRUE(dispatchSyscall(0x40, rdram, &inner, runtime.get()));
    EXPECT_EQ(inner.gpr[guest_reg::v0].s64[0], 1);

    // The handler's $v0 becomes the caller's.
    inner.gpr[guest_reg::v0].u64[1] = 0x77;
    // Plays the handler's return. The frame is moved out first because popping destroys it, and
    // the pop must precede the continuation so that liveContext names the caller's registers
    // again; otherwise the result would not reach main.context.
    GuestCallFrame done = std::move(main.callFrames.back());
    main.callFrames.pop_back();
    done.continuation(done.context, main.liveContext());
    EXPECT_EQ(main.context.gpr[guest_reg::v0].s64[0], 1);
    // The marker in the upper half shows that all 128 bits of $v0 are handed over, not just the
    // low 64.
    EXPECT_EQ(main.context.gpr[guest_reg::v0].u64[1], 0x77u);
}

}  // namespace
