// The system-call handlers on their own, as stub thunks reach them: guest
// records and their address rule, stacks, the start-up queries, the GS video
// registers and the console-configuration words.
#include "kernel/EeKernel.h"
#include "KernelFixture.h"
#include "kernel/Syscalls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

namespace {

using namespace ps2_syscalls;
using ::testing::HasSubstr;

// Shared address for parameter and status records. It is a multiple of four, so adding 1 or 2
// gives the misaligned addresses some tests need.
constexpr uint32_t kRecord = 0x200000;
constexpr uint32_t kEntry = lyr_test::kModuleBase + 0x20;

// Calls handlers directly, past the number table and any installed override. A test writes guest
// records with putWords, runs a handler through call, and reads the answer from $v0 or with word.
class SyscallHandlers : public kernel_test::KernelTest {
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        // The entry must have code before a thread is started on it, or StartThread answers -1.
        // The function itself does nothing.
        setFunction(kEntry, [](uint8_t*, R5900Context*, PS2Runtime*) {});
        runMain();
    }

    // Places the arguments from $a0 upward, each sign-extended from 32 bits: 0x80200000 is passed
    // as 0xFFFFFFFF80200000. Registers beyond the given arguments keep what an earlier call left
    // in them, so a test should pass each argument its result depends on.
    int64_t call(GuestFunction handler, std::initializer_list<uint32_t> args = {})
    {
        int reg = guest_reg::a0;
        for (uint32_t value : args)
            ctx->gpr[reg++].u64[0] = uint64_t(int64_t(int32_t(value)));
        handler(rdram, ctx, runtime.get());
        return ctx->gpr[guest_reg::v0].s64[0];
    }

    // Bits 28 to 30 all set select the scratchpad, so 0x70000010 and 0xF0000010 name the same
    // byte. Anything else is masked to 26 bits of RAM: 0x80200000 becomes offset 0x200000. An I/O
    // address would land in RAM too, so it must not be used for a record here.
    uint8_t* at(uint32_t address)
    {
        return (address & 0x70000000u) == 0x70000000u ? runtime->memory.scratchpad + (address & 0x3FFF)
                                                       : rdram + (address & 0x3FFFFFF);
    }
    // The words are copied as one block from a single translated address, so the list must fit
    // before the end of RAM or the scratchpad.
    void putWords(uint32_t address, std::initializer_list<uint32_t> words)
    {
        std::memcpy(at(address), words.begin(), words.size() * 4);
    }
    uint32_t word(uint32_t address)
    {
        uint32_t value;
        std::memcpy(&value, at(address), 4);
        return value;
    }

    // A ThreadParam at the address: entry, stack, stack size, gp, priority.
    void threadParam(uint32_t address, uint32_t stack, uint32_t stackSize, int32_t priority = 10)
    {
        // Nine words make 36 bytes, the size the scratchpad cases below depend on: 0x70003FDC + 36
        // is exactly 0x70004000, its end.
        putWords(address, {0, kEntry, stack, stackSize, 0, uint32_t(priority), 0, 0x11, 0x22});
    }
};

TEST_F(SyscallHandlers, ThreadRecordsAndStacksMustLieWholeInGuestMemory)
{
    struct Case {
        uint32_t record;
        uint32_t stack;
        uint32_t stackSize;
        bool accepted;
    };
    // Ranges may touch the end of a memory but not pass it. A stack at 0x3FFF000 with 0x1000 bytes
    // ends at 0x4000000, the end of RAM, and is accepted; with 0x2000 it is refused. In the
    // scratchpad, 0x70003000 + 0x1000 just fits and one byte more does not.
    const Case cases[] = {
        {0, 0, 0, false},                  // address 0 is refused for a parameter record
        {0x100002, 0, 0, false},           // misaligned
        {0x70003FE0, 0, 0, false},         // 36 bytes would pass the scratchpad's end
        {0x70003FDC, 0, 0, true},
        {0x80200000, 0, 0, true},          // kernel segment
        {0x10000000, 0, 0, false},         // I/O registers are no record
        {kRecord, 0x3FFF000, 0x2000, false},
        {kRecord, 0x3FFF000, 0x1000, true},
        {kRecord, 0x70003000, 0x1000, true},
        {kRecord, 0x70003000, 0x1001, false},
        {kRecord, 0x10000000, 0x100, false},
        {kRecord, 0x300000, 0x80000000, false},  // a negative size
    };
    for (const Case& c : cases) {
        // Only records that lie whole in guest memory are written.
        const bool writable = c.record != 0 && c.record % 4 == 0 && c.record != 0x10000000 && c.record != 0x70003FE0;
        if (writable)
            threadParam(c.record, c.stack, c.stackSize);
        const int64_t result = call(CreateThread, {c.record});
        // Id 1 is the main thread, so a created thread gets at least 2.
        if (c.accepted)
            EXPECT_GE(result, 2) << std::hex << c.record << " " << c.stack << " " << c.stackSize;
        else
            EXPECT_EQ(result, -1) << std::hex << c.record << " " << c.stack << " " << c.stackSize;
    }
    // The record address is good, and stack and size 0 passed in the cases above, so the refusal
    // can only be due to priority 0.
    threadParam(kRecord, 0, 0, 0);
    EXPECT_EQ(call(CreateThread, {kRecord}), kErrIllegalPriority);  // after the address checks
}

TEST_F(SyscallHandlers, StartThreadGivesAStacklessThreadAnAllocatedStackThatGoesBackWithIt)
{
    // Stack address 0 with a size of 0x4000 leaves it to StartThread to find the memory.
    threadParam(kRecord, 0, 0x4000);
    const int32_t id = int32_t(call(CreateThread, {kRecord}));
    ASSERT_GE(id, 2);
    EXPECT_EQ(call(StartThread, {uint32_t(id), 0x55}), 0);
    const EeThread& started = thread(id);
    EXPECT_EQ(started.stackOwned, 1);
    EXPECT_NE(started.stack, 0u);
    EXPECT_EQ(started.stack % 16, 0u);
    // The stack grows down, so $sp starts at the upper end of the block.
    EXPECT_EQ(started.context.gpr[guest_reg::sp].u32[0], started.stack + 0x4000);
    // Kept as a value because the thread's own field changes with the restart below, while the
    // first block's address is still needed.
    const uint32_t stack = started.stack;
    EXPECT_EQ(call(StartThread, {uint32_t(id)}), kErrNotDormant);

    // Counts a block as in use only if a region starts at that address and is not free. An address
    // at which no region starts any more therefore also counts as given back.
    auto regionInUse = [&](uint32_t start) {
        bool used = false;
        for (const GuestRegion& region : runtime->regionAllocator.regions())
            used |= region.start == start && !region.free;
        return used;
    };
    // Terminating hands the block back; a restart runs on a block of its own,
    // never on the one given back.
    EXPECT_EQ(call(TerminateThread, {uint32_t(id)}), 0);
    EXPECT_FALSE(regionInUse(stack));
    // Termination leaves the thread dormant rather than deleted, which is why the same id can be
    // started again.
    EXPECT_EQ(call(StartThread, {uint32_t(id), 0x55}), 0);
    EXPECT_EQ(thread(id).stackOwned, 1);
    EXPECT_TRUE(regionInUse(thread(id).stack));
    // Saved before the thread is deleted, since its record cannot be asked afterwards.
    const uint32_t restartedStack = thread(id).stack;
    EXPECT_EQ(call(TerminateThread, {uint32_t(id)}), 0);
    EXPECT_EQ(call(DeleteThread, {uint32_t(id)}), 0);
    EXPECT_FALSE(regionInUse(restartedStack));

    // An entry without code is refused rather than started and ended at once.
    putWords(kRecord, {0, 0x200000, 0, 0, 0, 10, 0, 0, 0});
    const int32_t noCode = int32_t(call(CreateThread, {kRecord}));
    // Creation does not look for code at the entry; the check comes with the start. 0x200000 is a
    // valid address, but no function is registered there.
    EXPECT_EQ(call(StartThread, {uint32_t(noCode)}), -1);
    EXPECT_EQ(call(StartThread, {77}), kErrUnknownThreadId);
}

TEST_F(SyscallHandlers, StatusRecordsDescribeThreadsSemaphoresAndFlags)
{
    // Thread id 0 stands for the calling thread, here the running main thread.
    EXPECT_EQ(call(ReferThreadStatus, {0, kRecord}), 0);
    EXPECT_EQ(word(kRecord + 0x00), 1u);  // running
    // Offsets 0x24 and 0x28 hold the kind of wait and the id of the object waited on. Both are 0
    // for a thread that is not waiting.
    EXPECT_EQ(word(kRecord + 0x24), 0u);
    EXPECT_EQ(word(kRecord + 0x28), 0u);

    const int32_t sema = kernel->createSema(0, 1, 0, 0);
    const int32_t waiter = create(10);
    EeThread& w = thread(waiter);
    w.status = kThreadWaiting;
    w.waitKind = kWaitSemaphore;
    w.waitObject = sema;
    // A wait has two sides, the thread's fields and the object's queue. Setting it up by hand
    // means filling both, and the waiter count read below comes from this side.
    kernel->semaphores.at(sema).waiters.push_back(waiter);
    EXPECT_EQ(call(ReferThreadStatus, {uint32_t(waiter), kRecord}), 0);
    // The status word is 1 for running, 4 for waiting and 16 for dormant. Here the priority
    // follows at 0x14, wait kind 2 (a semaphore) at 0x24 and the semaphore's id at 0x28.
    EXPECT_EQ(word(kRecord + 0x00), 4u);
    EXPECT_EQ(word(kRecord + 0x14), 10u);
    EXPECT_EQ(word(kRecord + 0x24), 2u);
    EXPECT_EQ(word(kRecord + 0x28), uint32_t(sema));
    const int32_t dormant = create(12);
    EXPECT_EQ(call(ReferThreadStatus, {uint32_t(dormant), kRecord}), 0);
    EXPECT_EQ(word(kRecord + 0x00), 16u);
    EXPECT_EQ(call(ReferThreadStatus, {0x99, kRecord}), kErrUnknownThreadId);
    EXPECT_EQ(call(ReferThreadStatus, {0, kRecord + 2}), -1);

    EXPECT_EQ(call(ReferSemaStatus, {0x99, kRecord + 1}), kErrUnknownSemaphoreId);  // the id first
    EXPECT_EQ(call(ReferSemaStatus, {uint32_t(sema), kRecord + 1}), -1);
    EXPECT_EQ(call(ReferSemaStatus, {uint32_t(sema), kRecord}), 0);
    // Offset 4 holds the maximum count and offset 0xC the number of waiters, which is 1 because of
    // the thread queued above.
    EXPECT_EQ(word(kRecord + 0x04), 1u);
    EXPECT_EQ(word(kRecord + 0x0C), 1u);

    const int32_t flag = kernel->createEventFlag(0x30, 0x2, 0x7);
    EXPECT_EQ(call(ReferEventFlagStatus, {uint32_t(flag), kRecord}), 0);
    // The record has another order than the arguments of createEventFlag: the second and third
    // come first, then the initial bits, then the current bits. The last two are equal while
    // nobody has changed the flag.
    EXPECT_EQ(word(kRecord + 0x00), 0x2u);
    EXPECT_EQ(word(kRecord + 0x04), 0x7u);
    EXPECT_EQ(word(kRecord + 0x08), 0x30u);
    EXPECT_EQ(word(kRecord + 0x0C), 0x30u);
    EXPECT_EQ(call(ReferEventFlagStatus, {0x99, kRecord}), kErrUnknownEventFlagId);
}

// The object a thread waits on is named alike by its status record and the
// published snapshot, and releasing the thread takes it out of that object's queue.
TEST_F(SyscallHandlers, TheWaitedSemaphoreOrFlagIsNamedByStatusAndSnapshotAndLeftOnRelease)
{
    const int32_t sema = kernel->createSema(0, 1, 0, 0);
    const int32_t flag = kernel->createEventFlag(0, 0, 0);
    // The queue is a reference into the kernel's own object, so the effect of the release is
    // visible through it. The object field differs by kind, a bare id for a semaphore and a
    // structure for a flag, and the id column says what both must be reported as.
    struct Case {
        uint8_t kind;
        EeWaitObject object;
        int32_t id;
        std::deque<int32_t>& queue;
    } cases[] = {
        {kWaitSemaphore, sema, sema, kernel->semaphores.at(sema).waiters},
        {kWaitEventFlag, EeEventFlagWait{flag, 0x1, 0, 0}, flag, kernel->eventFlags.at(flag).waiters},
    };
    for (const Case& c : cases) {
        const int32_t waiter = create(10);
        EeThread& w = thread(waiter);
        w.status = kThreadWaiting;
        w.waitKind = c.kind;
        w.waitObject = c.object;
        c.queue.push_back(waiter);
        EXPECT_EQ(call(ReferThreadStatus, {uint32_t(waiter), kRecord}), 0);
        EXPECT_EQ(word(kRecord + 0x24), uint32_t(c.kind));
        EXPECT_EQ(word(kRecord + 0x28), uint32_t(c.id));
        kernel->publishSnapshot();
        const EeKernelSnapshot snapshot = kernel->copySnapshot();
        // Looked up by id because the list also holds the main thread and, in the second round,
        // the first waiter.
        const auto named = std::find_if(snapshot.threads.begin(), snapshot.threads.end(),
                                        [&](const EeThreadSnapshot& t) { return t.id == waiter; });
        ASSERT_NE(named, snapshot.threads.end());
        EXPECT_EQ(named->waitId, c.id);
        // The queue must be emptied as well as the thread released: a stale entry would let a
        // later signal pick a thread that no longer waits there.
        EXPECT_EQ(kernel->releaseWait(waiter, false), 0);
        EXPECT_TRUE(c.queue.empty()) << int(c.kind);
    }
}

TEST_F(SyscallHandlers, EventFlagCallsCheckTheirArgumentsInTheConsolesOrder)
{
    const int32_t flag = kernel->createEventFlag(0x1, 0, 0);
    // The arguments are flag id, bits, mode and result address. In this call all four are bad, and
    // the three calls after it put right one at a time: mode, then bits, then id. The error that
    // comes back each time shows which check is next in line, with the address last.
    EXPECT_EQ(call(PollEventFlag, {0x99, 0, 0x02, 1}), -405);
    EXPECT_EQ(call(PollEventFlag, {0x99, 0, 0, 1}), -423);
    EXPECT_EQ(call(PollEventFlag, {0x99, 1, 0, 1}), kErrUnknownEventFlagId);
    EXPECT_EQ(call(PollEventFlag, {uint32_t(flag), 1, 0, kRecord + 2}), -1);
    // The marker shows that a poll whose condition is not met leaves the result word alone: the
    // flag holds 0x1 and the poll asks for 0x2.
    putWords(kRecord, {0xDEAD});
    EXPECT_EQ(call(PollEventFlag, {uint32_t(flag), 0x2, 0, kRecord}), kErrEventFlagCondition);
    EXPECT_EQ(word(kRecord), 0xDEADu);
    EXPECT_EQ(call(PollEventFlag, {uint32_t(flag), 0x1, 0, 0}), 0);  // polled, nothing written
    // Mode 0x10 clears the flag after a successful poll. The result word gets the bits from before
    // the clearing, so it reads 0x1 while the flag itself is then 0.
    EXPECT_EQ(call(PollEventFlag, {uint32_t(flag), 0x1, 0x10, kRecord}), 0);
    EXPECT_EQ(word(kRecord), 0x1u);
    EXPECT_EQ(kernel->findEventFlag(flag)->bits, 0u);

    // The kernel itself meets an AND wait for no bits at once; only the call refuses it.
    uint32_t bits = 0xFFFF;
    // Asking for no bits is met by any flag value, since nothing is missing. The result replaces
    // 0xFFFF with 0 because the poll above cleared the flag. Through the system call the same
    // request gives -423.
    EXPECT_EQ(kernel->pollEventFlag(flag, 0, 0, bits), 0);
    EXPECT_EQ(bits, 0u);
}

TEST_F(SyscallHandlers, VsyncWordsNeedAlignedAddressesAndStartAtZero)
{
    // Filled with ones so that a word left alone can be told from one set to zero.
    putWords(0x300000, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    // 0x300004 is a multiple of 4 but not of 8. The refusal must come before anything is stored:
    // neither the registered address nor the first word may change, although the flag address
    // alone would be acceptable.
    EXPECT_EQ(call(RegisterVsyncFlags, {0x300000, 0x300004}), -1);  // a counter must be 8-aligned
    EXPECT_EQ(kernel->vsyncFlagAddress, 0u);
    EXPECT_EQ(word(0x300000), 0xFFFFFFFFu);
    EXPECT_EQ(call(RegisterVsyncFlags, {0x300000, 0x300008}), 0);
    EXPECT_EQ(word(0x300000), 0u);
    EXPECT_EQ(word(0x300008), 0u);
    // The counter is 8 bytes wide, so its upper word has to be cleared as well.
    EXPECT_EQ(word(0x30000C), 0u);
    EXPECT_EQ(kernel->vsyncCounterAddress, 0x300008u);
}

TEST_F(SyscallHandlers, StartUpQueriesPlaceTheMainStackAndTheHeap)
{
    // A stack address of 0xFFFFFFFF places the stack at the top of the 32 MB: 0x2000000 - 0x10000
    // = 0x1FF0000. The $sp returned lies 0x2A0 bytes below the top.
    EXPECT_EQ(call(PrepareMainThread, {0x12345, 0xFFFFFFFF, 0x10000}), 0x1FFFD60);
    const EeThread& main = *kernel->currentThread();
    EXPECT_EQ(main.stack, 0x1FF0000u);
    EXPECT_EQ(main.stackSize, 0x10000u);
    EXPECT_EQ(main.gp, 0x12345u);
    EXPECT_EQ(ctx->gpr[guest_reg::gp].u64[0], 0x12345u);

    // The start is rounded up to a multiple of 16. With a size of 0 the heap reaches up to the
    // start of the main stack placed above, so the order of the two calls matters.
    EXPECT_EQ(call(PrepareHeap, {0x500001, 0}), 0x500010);
    EXPECT_EQ(runtime->heapEnd, 0x1FF0000u);
    EXPECT_EQ(call(QueryHeapEnd), 0x1FF0000);
    EXPECT_EQ(call(PrepareHeap, {0x500000, 0x1000}), 0x500000);
    EXPECT_EQ(runtime->heapEnd, 0x501000u);
    // 0x1FFFFF0 + 0x100000 would be 0x20FFFF0, past the end of memory, so the heap's end is cut to
    // 0x2000000.
    EXPECT_EQ(call(PrepareHeap, {0x1FFFFF0, 0x100000}), 0x1FFFFF0);
    EXPECT_EQ(runtime->heapEnd, 0x2000000u);
    EXPECT_EQ(call(QueryMemorySize), 0x2000000);

    // Without a stack the main thread keeps the caller's $sp.
    ctx->gpr[guest_reg::sp].u64[0] = 0x1FFFFF0;
    // Stack address 0 is different from 0xFFFFFFFF: no stack is placed, and the call answers with
    // the $sp it was given.
    EXPECT_EQ(call(PrepareMainThread, {0, 0, 0}), 0x1FFFFF0);
    EXPECT_EQ(kernel->currentThread()->stack, 0u);
}

TEST_F(SyscallHandlers, WordSearchAlignsItsRangeAndMatchesKernelSegmentMirrors)
{
    putWords(0x100000, {0x80001000, 0x11, 0x80001000, 0x22});
    // The start is rounded up to 0x100004, past the first match. The value 0xA0001000 finds the
    // stored 0x80001000 because both are kernel-segment mirrors of the same physical address,
    // 0x1000.
    EXPECT_EQ(call(FindWordInRange, {0x100001, 0x100010, 0xA0001000}), 0x100008);  // 0x100000 is skipped
    EXPECT_EQ(call(FindWordInRange, {0x100001, 0x100010, 0x22}), 0x10000C);
    // 0x10000F is rounded down to 0x10000C, and the end is exclusive, so the word holding 0x22 is
    // just outside.
    EXPECT_EQ(call(FindWordInRange, {0x100001, 0x10000F, 0x22}), 0);  // the end is aligned down
    EXPECT_EQ(call(FindWordInRange, {0x100010, 0x100010, 0}), 0);

    // An address outside RAM and the scratchpad reads RAM's first word; the
    // scratchpad windows are searched wherever the range crosses them.
    putWords(0, {0x5A5A5A5A});
    putWords(0x70000010, {0x2468ACE0});
    struct Case {
        uint32_t start, end, value, found;
    };
    // The second and third cases start two words before the end of RAM and of the scratchpad, so
    // the match is the first address beyond. The last two differ in their end: 0xF0000020 includes
    // the second scratchpad window's word at 0xF0000010, whereas an end of exactly 0xF0000010
    // stops before it.
    const Case cases[] = {
        {0x40000000, 0x40000010, 0x5A5A5A5A, 0x40000000},
        {0x3FFFFFF8, 0x40000010, 0x5A5A5A5A, 0x40000000},
        {0x70003FF8, 0x70004010, 0x5A5A5A5A, 0x70004000},
        {0x6FFFFFF0, 0x70000020, 0x2468ACE0, 0x70000010},
        {0x00000000, 0x70000020, 0x2468ACE0, 0x70000010},
        {0x80000000, 0xF0000020, 0x2468ACE0, 0xF0000010},
        {0xC0000000, 0xF0000010, 0x2468ACE0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Results from 0x80000000 up come back sign-extended and negative, so they are cut to 32
        // bits before the comparison.
        EXPECT_EQ(uint32_t(call(FindWordInRange, {c.start, c.end, c.value})), c.found);
    }
    // The whole address space is one pass over RAM (a mirror finds word 0),
    // not a billion compares.
    const auto began = std::chrono::steady_clock::now();
    // The start skips word 0 itself. The first place where it appears again is 0x4000000, the
    // address right after the 64 MB of RAM, whose low 26 bits are 0.
    EXPECT_EQ(call(FindWordInRange, {0x4, 0xFFFFFFFC, 0x5A5A5A5A}), 0x4000000);
    // The costliest search: the value is nowhere, so no early match can end it.
    EXPECT_EQ(call(FindWordInRange, {0x4, 0xFFFFFFFC, 0x13572468}), 0);
    EXPECT_EQ(uint32_t(call(FindWordInRange, {0x4, 0xFFFFFFFC, 0x2468ACE0})), 0x70000010u);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
}

TEST_F(SyscallHandlers, GuestCopiesStayInsideRamAndTheScratchpad)
{
    std::memset(rdram + 0x3FFFFF0, 0xAB, 16);
    std::memset(rdram + 0x100000, 0, 64);
    // The arguments are destination, source and size. The source has 16 bytes left before
    // 0x4000000, so the 64 requested are cut to 16 and the call still answers 0.
    EXPECT_EQ(call(CopyGuestMemory, {0x100000, 0x3FFFFF0, 64}), 0);
    EXPECT_EQ(rdram[0x10000F], 0xAB);
    EXPECT_EQ(rdram[0x100010], 0);  // only the 16 bytes left in RAM were copied

    std::memset(runtime->memory.scratchpad + 0x3FF8, 0xCD, 8);
    // Destination and source both have 8 bytes left in their memory, so 0x1000 is cut to 8 and the
    // last byte of RAM receives the last byte copied.
    EXPECT_EQ(call(CopyGuestMemory, {0x3FFFFF8, 0x70003FF8, 0x1000}), 0);  // both ends bound it
    EXPECT_EQ(rdram[0x3FFFFFF], 0xCD);

    putWords(0x200000, {1, 2, 3, 4});
    // The destination starts one word into the source. A plain forward copy would spread the first
    // word and leave 1 at 0x20000C; the right answer there is 3, the source's original third word.
    EXPECT_EQ(call(CopyGuestMemory, {0x200004, 0x200000, 12}), 0);  // overlapping
    EXPECT_EQ(word(0x20000C), 3u);
    EXPECT_EQ(word(0x200004), 1u);
}

TEST_F(SyscallHandlers, AlarmsTakeTheLowSixteenBitsOfTheirTicks)
{
    // Read before the call, because the alarm's due time is counted from the units executed so
    // far.
    const uint64_t now = kernel->executedUnits;
    const int32_t id = int32_t(call(SetAlarm, {0x12345, kEntry, 0x66}));
    ASSERT_GE(id, 1);
    EXPECT_EQ(kernel->alarms.at(id).ticks, 0x2345u);
    // The list of timed events is read under the kernel's mutex, which stays held until the test
    // ends.
    std::lock_guard lock(kernel->mutex);
    bool scheduled = false;
    for (const EeTimedEvent& event : kernel->timedEvents) {
        // The list may hold other events, so the alarm is picked out by type and by its id in the
        // payload.
        if (event.type == kEventAlarmExpiry && event.payload == uint32_t(id)) {
            // One tick is 18,875 units. 0x12345 is cut to 0x2345, or 9,029 ticks, which puts the
            // event 170,422,375 units ahead.
            EXPECT_EQ(event.dueUnits, now + 0x2345ull * 18875);
            scheduled = true;
        }
    }
    EXPECT_TRUE(scheduled);
}

TEST_F(SyscallHandlers, WakeupCancellationAndItsInterruptForm)
{
    // The two forms treat id 0 differently: the ordinary call takes it as the calling thread, and
    // the interrupt form refuses it.
    EXPECT_EQ(call(iCancelWakeupThread, {0}), kErrIllegalThreadId);
    kernel->currentThread()->wakeupCount = 3;
    // Answers the number of wakeups that were pending and sets the count to 0.
    EXPECT_EQ(call(CancelWakeupThread, {0}), 3);
    EXPECT_EQ(kernel->currentThread()->wakeupCount, 0);
    EXPECT_EQ(call(GetThreadId), kEeMainThreadId);
    EXPECT_EQ(call(noOpSyscall), 0);
}

TEST_F(SyscallHandlers, ResetTlbEntriesClearsEveryEntryAndTheTlbRegisters)
{
    // One valid entry is planted so that the loop below has something to find if the reset misses
    // it.
    runtime->memory.setTlbEntry(5, 0x1234, 0x56, 0, true);
    ctx->index = 7;
    ctx->entryHi = 0x1000;
    ctx->wired = 3;
    EXPECT_EQ(call(ResetTlbEntries), 0);
    for (const TlbEntry& entry : runtime->memory.tlb)
        EXPECT_FALSE(entry.valid);
    EXPECT_EQ(ctx->index, 0u);
    // The random register goes back to the highest entry index and not to 0 like index and
    // entryHi. The wired register is not part of the reset and keeps its 3.
    EXPECT_EQ(ctx->random, kTlbEntryCount - 1);
    EXPECT_EQ(ctx->entryHi, 0u);
    EXPECT_EQ(ctx->wired, 3u);
}

// Three arguments of GsSetCrt, then the register values expected for them. SMODE2 stands before
// SMODE1, and the initialisers below depend on that order.
struct CrtCase {
    uint32_t interlaced, videoMode, frameMode;
    uint64_t smode2, smode1, synch1, synch2, syncv;
};

TEST_F(SyscallHandlers, GsSetCrtWritesTheVideoRegistersOfNtscAndPal)
{
    // SMODE2 takes interlaced as bit 0 and the frame mode as bit 1, so {1, 3, 1} gives 3 and {0,
    // 3, 1} gives 2. Within one video mode the interlaced setting also changes the low bits of
    // SYNCV, while SMODE1, SYNCH1 and SYNCH2 depend on the mode alone.
    const CrtCase cases[] = {
        {1, 2, 0, 1, 0x740824504, 0x7F5B61F06F040, 0x33A4D8, 0xC7800601A01801},
        {0, 2, 1, 2, 0x740824504, 0x7F5B61F06F040, 0x33A4D8, 0xC7800601A01802},
        {1, 3, 1, 3, 0x740826504, 0x7F5C21FC83030, 0x3484BC, 0xA9000502101405},
        {0, 3, 1, 2, 0x740826504, 0x7F5C21FC83030, 0x3484BC, 0xA9000502101404},
    };
    uint64_t* gs = runtime->memory.gsPrivileged;
    testing::internal::CaptureStdout();
    for (const CrtCase& c : cases) {
        // PMODE is cleared in each round so that the 1 found afterwards comes from this call. A
        // circuit that is already on would be kept instead.
        gs[kGsPmode] = 0;
        EXPECT_EQ(call(GsSetCrt, {c.interlaced, c.videoMode, c.frameMode}), 0);
        EXPECT_EQ(gs[kGsSmode2], c.smode2);
        EXPECT_EQ(gs[kGsSmode1], c.smode1);
        EXPECT_EQ(gs[kGsSynch1], c.synch1);
        EXPECT_EQ(gs[kGsSynch2], c.synch2);
        EXPECT_EQ(gs[kGsSyncv], c.syncv);
        EXPECT_EQ(gs[kGsSrfsh], 8u);
        EXPECT_EQ(gs[kGsPmode], 1u);
    }
    // Another mode changes only SMODE2 and PMODE; a circuit already on stays.
    gs[kGsPmode] = 0x2;
    call(GsSetCrt, {1, 5, 0});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gs[kGsSmode2], 1u);
    // Still the value of the last PAL case, which shows that mode 5 left the timing registers
    // alone.
    EXPECT_EQ(gs[kGsSyncv], 0xA9000502101404u);
    EXPECT_EQ(gs[kGsPmode], 0x2u);
    EXPECT_THAT(out, HasSubstr("PS2 GsSetCrt: interlaced=1, videoMode=5, frameMode=0\n"));
}

TEST_F(SyscallHandlers, GsPutImrAnswersThePreviousMaskInBothHalves)
{
    // Wider than 32 bits on purpose: $v0 must return all of it, and $v1 the part above bit 31,
    // which is 0x1234.
    runtime->memory.gsPrivileged[kGsImr] = 0x123456789ABCull;
    testing::internal::CaptureStdout();
    ctx->gpr[guest_reg::a0].u64[0] = 0xFF00;
    GsPutIMR(rdram, ctx, runtime.get());
    EXPECT_EQ(ctx->gpr[guest_reg::v0].u64[0], 0x123456789ABCull);
    EXPECT_EQ(ctx->gpr[guest_reg::v0].u64[1], 0u);
    EXPECT_EQ(ctx->gpr[guest_reg::v1].u64[0], 0x1234u);
    // The second read shows that the new mask was really stored, as GsPutIMR itself answers the
    // old one.
    EXPECT_EQ(call(GsGetIMR), 0xFF00);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("PS2 GsPutIMR:  new=0xff00 a0_64=0xff00 a0_32=0xff00"));
    EXPECT_THAT(out, HasSubstr("PS2 GsGetIMR: Returning IMR=0xff00 pc=0x"));
}

// The configuration words are reached through free functions and outlive a single test's kernel.
// They are reset before and after each test, so that values set in one do not show up in the next.
class OsdConfig : public SyscallHandlers {
protected:
    void SetUp() override
    {
        SyscallHandlers::SetUp();
        resetOsdConfig();
    }
    void TearDown() override { resetOsdConfig(); }
};

TEST_F(OsdConfig, DefaultsCarryTheHostTimeZoneInMinutes)
{
    const char* saved = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string previous = saved ? saved : "";
    setenv("TZ", "UTC-1", 1);  // one hour east of UTC, no daylight saving
    // Makes the C library take up the new TZ; the same is needed after it is put back. The zone
    // must be in place before the first read, since that read fills in the defaults.
    tzset();
    EXPECT_EQ(call(GetOsdConfigParam, {kRecord}), 0);
    if (saved)
        setenv("TZ", previous.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // The top 11 bits hold the time zone in minutes, 60 for one hour east. The low 21 bits hold
    // the other fields.
    EXPECT_EQ(word(kRecord) >> 21, 60u);
    EXPECT_EQ(word(kRecord) & 0x1FFFFF, 0x12011u);
    // The second word repeats two fields of the first, H at bit 16 and L at bit 24. Both are 1
    // here, as they are at bits 13 and 16 of 0x12011.
    EXPECT_EQ(osdConfigWords().word2, 0x1010000u);
}

TEST_F(OsdConfig, SetNeverStoresTheForbiddenFieldValues)
{
    // Bits 1-2 = 3, field H = 5, field L = 0x1F, a time zone of -60 minutes.
    const uint32_t w = 0x6u | (5u << 13) | (0x1Fu << 16) | (uint32_t(-60) << 21) | 0x1;
    putWords(kRecord, {w});
    EXPECT_EQ(call(SetOsdConfigParam, {kRecord}), 0);
    const OsdConfigWords words = osdConfigWords();
    // The forbidden values are replaced, not refused: 3 in bits 1-2 becomes 0 and H 5 becomes 1,
    // while L, the time zone and bit 0 pass through unchanged.
    EXPECT_EQ(words.word & 0x6, 0u);
    EXPECT_EQ((words.word >> 13) & 7, 1u);
    EXPECT_EQ((words.word >> 16) & 0x1F, 0x1Fu);
    // The shift is done on a signed value so that the sign of the 11-bit field is kept and -60
    // comes back.
    EXPECT_EQ(int32_t(words.word) >> 21, -60);
    EXPECT_EQ(words.word & 1, 1u);
    // The set call also rebuilds the second word, using the corrected H of 1 and not the 5 it was
    // given.
    EXPECT_EQ(words.word2, (1u << 16) | (0x1Fu << 24));
    EXPECT_TRUE(words.ready);

    EXPECT_EQ(call(GetOsdConfigParam, {kRecord + 4}), 0);  // no defaults over a set word
    EXPECT_EQ(word(kRecord + 4), words.word);
}

TEST_F(OsdConfig, TheByteFormReadsAndWritesAtMostFourBytes)
{
    putWords(kRecord, {0xEEEEEEEE, 0xEEEEEEEE});
    // The source is word2, 0x01010000 by default. Its two low bytes are 0 and overwrite the low
    // half of the marker; the upper half stays 0xEEEE.
    EXPECT_EQ(call(GetOsdConfigParam2, {kRecord, 2}), 0);
    EXPECT_EQ(word(kRecord), 0xEEEE0000u);  // byte 0 of word2 and the packed pairs
    // A length of 8 is cut to 4, so the next word still holds the marker.
    EXPECT_EQ(call(GetOsdConfigParam2, {kRecord, 8}), 0);
    EXPECT_EQ(word(kRecord), 0x01010000u);  // field H 1, field L 1
    EXPECT_EQ(word(kRecord + 4), 0xEEEEEEEEu);

    EXPECT_EQ(call(GetOsdConfigParam2, {kRecord + 8, 0}), 0);
    putWords(kRecord, {0xC0 << 8 | 0x30 << 8 | 0x5A});
    const uint32_t before = osdConfigWords().word;
    // With a length of 1 just the lowest byte, 0x5A, is taken over. H and L keep their current
    // values, and the first word does not change.
    EXPECT_EQ(call(SetOsdConfigParam2, {kRecord, 1}), 0);
    const OsdConfigWords words = osdConfigWords();
    EXPECT_EQ(words.word2 & 0xFF, 0x5Au);
    EXPECT_EQ(words.word2 & 0xF00, 0u);
    EXPECT_EQ(words.word2 >> 16, 0x0101u);  // rebuilt from the current fields
    EXPECT_EQ(words.word, before);

    // With four bytes, H 2 and the 0x1F of byte 3 also reach the first word, at bits 13 and 16.
    // Byte 1 changes from 0xF0 to 0x30 because its upper pair of bits is cleared.
    putWords(kRecord, {0x1F02F05A});  // pairs 3 and 3, H 2, a full byte 3
    EXPECT_EQ(call(SetOsdConfigParam2, {kRecord, 4}), 0);
    const OsdConfigWords set = osdConfigWords();
    EXPECT_EQ(set.word2, 0x1F02305Au);  // the upper pair's 3 is never stored
    EXPECT_EQ((set.word >> 13) & 7, 2u);
    EXPECT_EQ((set.word >> 16) & 0x1F, 0x1Fu);
}

TEST_F(OsdConfig, UnresolvableAddressesAreReported)
{
    // Without guest RAM no address resolves.
    ctx->gpr[guest_reg::a0].u64[0] = 0x100000;
    // The length for SetOsdConfigParam2, set up ahead of both calls. With a length other than 0
    // the call has to resolve the address.
    ctx->gpr[guest_reg::a1].u64[0] = 2;
    testing::internal::CaptureStderr();
    // Called directly because the call helper would pass the fixture's RAM. The address 0x100000
    // is an ordinary one; what makes it fail is the null RAM pointer.
    GetOsdConfigParam(nullptr, ctx, runtime.get());
    EXPECT_EQ(ctx->gpr[guest_reg::v0].s64[0], -1);
    SetOsdConfigParam2(nullptr, ctx, runtime.get());
    EXPECT_EQ(ctx->gpr[guest_reg::v0].s64[0], -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("PS2 GetOsdConfigParam error: Invalid parameter address: 0x100000\n"));
    EXPECT_THAT(err, HasSubstr("PS2 SetOsdConfigParam2 error: Invalid parameter address: 0x100000\n"));
}

}  // namespace
