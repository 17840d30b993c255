/*
 * Follows a guest branch through PS2Runtime: the target PC is looked up in the module's function
 * table, the callee runs, and the PC it leaves behind decides whether the caller may carry on.
 * Small host functions stand in for guest code and differ in what they do to ctx->pc, while a
 * shared counter shows whether one ran. Transfers are charged to the kernel's clock, and a pending
 * yield request can end one before or after the callee. Failed lookups lead to a diagnostic report
 * that a runtime prints only once.
 */
#include "kernel/EeKernel.h"
#include "RuntimeFixture.h"
#include "RuntimeHotPaths.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace lyr_test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr uint32_t kCallee = kModuleBase + 0x40;
constexpr uint32_t kCallSite = kModuleBase + 0x10;
// A MIPS call returns past its delay slot, so the return address is the call site plus 8: 0x100010
// gives 0x100018.
constexpr uint32_t kReturnAddress = kCallSite + 8;
constexpr int32_t kJal = int32_t(GuestBranchKind::DirectCall);
constexpr int32_t kJr = int32_t(GuestBranchKind::IndirectJump);
constexpr int32_t kJalr = int32_t(GuestBranchKind::IndirectCall);

// A GuestFunction is a plain function pointer and cannot carry state of its own, so the count is
// global and has to be reset before it is checked.
int calls = 0;

// Acts like a guest function that ends in "jr ra".
void returnThroughRa(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++calls;
    ctx->pc = ctx->gpr[guest_reg::ra].u32[0];
}

// Acts like a host replacement that knows nothing of guest PCs; the dispatcher has to finish the
// return for it.
void leavePcAlone(uint8_t*, R5900Context*, PS2Runtime*)
{
    ++calls;
}

// A PC of 0 means that the thread is over, and the dispatcher has to pass it on unchanged.
void endThread(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++calls;
    ctx->pc = 0;
}

// Leaves for an address that is neither the callee's entry nor the caller's return address.
void jumpElsewhere(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    ++calls;
    ctx->pc = kModuleBase + 0x80;
}

// Returns correctly as well as asking for the yield, so a false result can only come from the
// request.
void askForYield(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    ++calls;
    runtime->eeKernel().yieldRequested = 1;
    ctx->pc = ctx->gpr[guest_reg::ra].u32[0];
}

// The PC trace is kept per thread, so a new thread begins with an empty one. The join comes before
// result is read, which also keeps the captured references valid.
template <typename F>
std::string onFreshThread(F body)
{
    std::string result;
    std::thread([&] { result = body(); }).join();
    return result;
}

class DispatcherTest : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        calls = 0;
        // Must equal the return address that dispatch() passes by default, or returnThroughRa
        // would look like a callee that went elsewhere.
        ctx->gpr[guest_reg::ra].u64[0] = kReturnAddress;
    }

    // True means the caller may continue at its return address; false means it has to go back to
    // the scheduler, with ctx->pc saying where to resume. The "JAL" text is the same for all kinds
    // and serves only as the operation name in reports.
    bool dispatch(uint32_t target, int32_t kind, uint32_t returnAddress = kReturnAddress)
    {
        return runtime->dispatchGuestBranch(rdram, ctx, target, kCallSite, returnAddress, kind, "JAL");
    }
};

}  // namespace

TEST(FunctionTable, SlotsFollowTheModuleBounds)
{
    // The game's own table shape: the bounds are the module's, not ours.
    std::vector<GuestFunction> table(kGuestFunctionTableEntryCount, nullptr);
    table.front() = leavePcAlone;
    // A slot covers four bytes, so the last one belongs to the end address minus 4, 0x3D900C.
    table.back() = leavePcAlone;
    PS2Runtime runtime({table.data(), kGuestFunctionTableBasePc, kGuestFunctionTableEndPc,
                        kGuestFunctionTableEntryCount, "game"});
    struct Case {
        uint32_t pc;
        bool present;
    };
    // Beyond the two filled slots, the cases cover the exclusive end, the byte before the base, a
    // misaligned PC, an empty slot and an address far above the table.
    for (const Case c : {Case{0x100000, true}, Case{0x3D900C, true}, Case{0x3D9010, false}, Case{0xFFFFF, false},
                         Case{0x100002, false}, Case{0x100004, false}, Case{0xFFFFFFFC, false}})
        EXPECT_EQ(runtime.hasFunction(c.pc), c.present) << std::hex << c.pc;

    testing::internal::CaptureStderr();
    EXPECT_FALSE(runtime.replaceFunction(0x3D9010, leavePcAlone));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[function-table] cannot replace guest PC 0x3d9010: outside generated dense table [0x100000, 0x3d9010)\n");
    // A null replacement is accepted within the bounds and leaves the slot empty, as the next
    // check shows.
    EXPECT_TRUE(runtime.replaceFunction(0x3D900C, nullptr));
    EXPECT_FALSE(runtime.hasFunction(0x3D900C));
}

TEST(FunctionTable, SeveralModulesLiveSideBySide)
{
    TestModule first;
    TestModule second;
    first.table[0] = leavePcAlone;
    PS2Runtime a(first.descriptor());
    PS2Runtime b(second.descriptor());
    EXPECT_TRUE(a.hasFunction(kModuleBase));
    EXPECT_FALSE(b.hasFunction(kModuleBase));
    EXPECT_TRUE(b.replaceFunction(kModuleBase + 4, endThread));
    EXPECT_FALSE(a.hasFunction(kModuleBase + 4));

    // A runtime built without a module has no functions, and asking it for one is still allowed.
    PS2Runtime unbound;
    EXPECT_FALSE(unbound.hasFunction(kModuleBase));
}

TEST(RecentGuestPcs, KeepsTheLast64LookupsOldestFirst)
{
    EXPECT_EQ(onFreshThread([] { return formatRecentGuestPcs(); }), "(empty)");

    TestModule module;
    // With a function in each slot no lookup fails, so no error text is produced.
    module.table.fill(leavePcAlone);
    PS2Runtime runtime(module.descriptor());
    const std::string trace = onFreshThread([&] {
        // Seventy lookups overflow a history of 64, so the first six are dropped and the expected
        // text starts at i = 6, which is 0x100018. Lookups 64 to 69 return to the first slots and
        // are recorded again, so repeats are not merged.
        for (uint32_t i = 0; i < 70; ++i)
            runtime.lookupFunction(kModuleBase + 4 * (i % kModuleEntries));
        return formatRecentGuestPcs();
    });
    std::string expected;
    for (uint32_t i = 6; i < 70; ++i) {
        char item[16];
        std::snprintf(item, sizeof(item), "0x%x", kModuleBase + 4 * (i % kModuleEntries));
        expected += (i == 6 ? "" : " -> ") + std::string(item);
    }
    EXPECT_EQ(trace, expected);

    const std::string three = onFreshThread([&] {
        runtime.lookupFunction(0x100000);
        runtime.lookupFunction(0x100004);
        runtime.lookupFunction(0x100008);
        return formatRecentGuestPcs();
    });
    EXPECT_EQ(three, "0x100000 -> 0x100004 -> 0x100008");
}

TEST_F(DispatcherTest, FailedLookupLogsAndHandsOutTheQuietStub)
{
    testing::internal::CaptureStderr();
    // A failed lookup returns a callable stub and not null, so a caller may invoke the result
    // unchecked. The trace in the message already holds this PC, so it is recorded before the text
    // is built.
    const GuestFunction fn = runtime->lookupFunction(kModuleBase + 8);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fn, &missingFunctionStub);
    EXPECT_THAT(message, HasSubstr("Error: No exact recompiled function for guest PC 0x100008 tableBase=0x100000 "
                                   "tableEnd=0x100100 codeRegion=no trace="));
    EXPECT_THAT(message, HasSubstr("trace=0x100008\n"));

    // The stub takes the missing address from ctx->pc, which the lookup alone does not set.
    ctx->pc = kModuleBase + 8;
    testing::internal::CaptureStderr();
    fn(rdram, ctx, runtime.get());
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("[guest-branch:missing-target] kind=IndirectJump op=dispatch"));
    EXPECT_EQ(ctx->pc, kModuleBase + 8);

    testing::internal::CaptureStderr();
    fn(rdram, ctx, runtime.get());
    // The report has been used up by the first call; the second still leaves the PC at the missing
    // target.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ctx->pc, kModuleBase + 8);
}

TEST_F(DispatcherTest, CallResults)
{
    struct Case {
        const char* name;
        GuestFunction callee;
        int32_t kind;
        bool result;
        uint32_t pc;
    };
    // A call gives true when the callee comes back to the return address, or leaves the PC at its
    // own entry, which is then advanced to the return address. The last row ends at the right PC
    // and still gives false, because a pending yield outranks a normal return.
    const Case cases[] = {
        {"JAL returning to its return address", returnThroughRa, kJal, true, kReturnAddress},
        {"JALR returning to its return address", returnThroughRa, kJalr, true, kReturnAddress},
        {"host function leaving pc alone", leavePcAlone, kJal, true, kReturnAddress},
        {"callee ending its thread", endThread, kJal, false, 0},
        {"callee leaving elsewhere", jumpElsewhere, kJalr, false, kModuleBase + 0x80},
        {"callee asking for a yield", askForYield, kJal, false, kReturnAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setFunction(kCallee, c.callee);
        calls = 0;
        // Starts each row without a pending request, so one callee cannot decide the result of
        // another.
        runtime->eeKernel().yieldRequested = 0;
        EXPECT_EQ(dispatch(kCallee, c.kind), c.result);
        EXPECT_EQ(ctx->pc, c.pc);
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(DispatcherTest, JumpsAreLeftToTheScheduler)
{
    setFunction(kCallee, returnThroughRa);
    const std::string trace = onFreshThread([&] {
        // An indirect jump only stores its target in the PC. The empty trace shows that not even a
        // lookup is made.
        EXPECT_FALSE(dispatch(kCallee, kJr, 0));
        return formatRecentGuestPcs();
    });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ctx->pc, kCallee);
    EXPECT_EQ(trace, "(empty)");
}

TEST_F(DispatcherTest, EveryTransferCostsEightUnits)
{
    setFunction(kCallee, returnThroughRa);
    EeKernel& kernel = runtime->eeKernel();
    const uint64_t before = kernel.executedUnits;
    dispatch(kCallee, kJal);
    dispatch(kCallee, kJr, 0);
    // Two transfers at 8 units each; the jump pays although no function runs.
    EXPECT_EQ(kernel.executedUnits - before, 16u);
    // The guest-visible cycle counter is the low 32 bits of the kernel's clock.
    EXPECT_EQ(runtime->readCycleCount(), uint32_t(kernel.executedUnits));
}

TEST_F(DispatcherTest, RequestedYieldReturnsBeforeTheCallee)
{
    setFunction(kCallee, returnThroughRa);
    runtime->eeKernel().rescheduleRequested = 1;
    testing::internal::CaptureStderr();
    // The request is tested before the lookup, but the PC has already moved to the target, so the
    // thread can resume there. It is still pending for the second call.
    EXPECT_FALSE(dispatch(kCallee, kJal));
    EXPECT_FALSE(dispatch(kModuleBase + 0xC0, kJal));  // missing, but not reached
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(ctx->pc, kModuleBase + 0xC0);
}

TEST_F(DispatcherTest, MissingTargetIsReportedOncePerRuntime)
{
    using namespace guest_reg;
    // The report follows pointers from these registers: a0 leads to 0x200, whose first word 0x400
    // is taken as the vtable address; s0 + 4 is 0x304, whose word 0x500 is taken as the record.
    ctx->gpr[a0].u64[0] = 0x200;
    ctx->gpr[s0].u64[0] = 0x300;
    std::memcpy(rdram + 0x200, "\x00\x04\x00\x00", 4);  // a0[0] = 0x400: the "vtable"
    const uint32_t record = 0x500;
    std::memcpy(rdram + 0x304, &record, 4);
    const uint32_t word = 0xCAFEF00D;
    std::memcpy(rdram + 0x500, &word, 4);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(runtime->dispatchGuestBranch(rdram, ctx, kModuleBase + 0xF0, kCallSite, kReturnAddress, kJalr, "JALR"));
    EXPECT_FALSE(dispatch(kModuleBase + 0xF4, kJal));
    EXPECT_FALSE(dispatch(kModuleBase + 0xF8, kJr, 0));
    const std::string out = testing::internal::GetCapturedStderr();

    // Three different targets and kinds share a single report, while the PC still moves to each
    // target in turn.
    EXPECT_EQ(occurrences(out, "[guest-branch:missing-target]"), 1u);
    EXPECT_THAT(out, HasSubstr("[guest-branch:missing-target] kind=IndirectCall op=JALR source=0x100010 "
                               "target=0x1000f0 pc=0x1000f0 ra=0x100018 sp=0x0 gp=0x0 a0=0x200 a1=0x0"));
    EXPECT_THAT(out, HasSubstr(" a0Readable=yes a0[0]=0x400 a0[4]=0x0"));
    EXPECT_THAT(out, HasSubstr(" recordReadable=yes record[0]=0xcafef00d record[4]=0x0"));
    EXPECT_THAT(out, HasSubstr(" vtableReadable=yes vtbl[0]=0x0"));
    EXPECT_THAT(out, HasSubstr(" codeRegion=no policy=1 trace="));
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(ctx->pc, kModuleBase + 0xF8);
}

TEST_F(DispatcherTest, ReportPeeksNeverLeaveRam)
{
    // Twelve bytes below 0x4000000, so three words fit and the fourth does not. The report calls
    // the block unreadable but still prints the words that fit, and shows 0 for a0[c].
    ctx->gpr[guest_reg::a0].u64[0] = 0x3FFFFF4;
    const uint32_t words[3] = {0x11, 0x22, 0x33};
    std::memcpy(rdram + 0x3FFFFF4, words, sizeof(words));
    testing::internal::CaptureStderr();
    dispatch(kModuleBase + 0xF0, kJal);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr(" a0Readable=no a0[0]=0x11 a0[4]=0x22 a0[8]=0x33 a0[c]=0x0 "));
    EXPECT_THAT(out, HasSubstr(" vtableReadable=no vtbl[0]=0x0"));

    PS2Runtime noMemory(module.descriptor());
    R5900Context other{};
    testing::internal::CaptureStderr();
    // Null memory, a null operation name and an unknown kind all have to be printable, and the PC
    // is still set to the target.
    noMemory.reportMissingBranchTarget(nullptr, &other, 0x1234, 0, 99, nullptr);
    const std::string bare = testing::internal::GetCapturedStderr();
    EXPECT_THAT(bare, HasSubstr("kind=Unknown op=<unknown>"));
    EXPECT_THAT(bare, HasSubstr("a0Readable=no"));
    EXPECT_THAT(bare, Not(HasSubstr("Readable=yes")));
    EXPECT_EQ(other.pc, 0x1234u);
}

TEST_F(DispatcherTest, PreemptionChecksChargeTheKernelClock)
{
    EeKernel& kernel = runtime->eeKernel();
    EeTimer& timer = runtime->memory.timers[0];
    timer.mode = timer_mode::cue;  // bus clock: one tick per two units

    // Units reach the timers in batches of at least 1,024.
    for (int i = 0; i < 31; ++i)
        EXPECT_FALSE(runtime->checkPreemption(32));
    // 31 * 32 = 992 units are already on the kernel's clock, but the batch is too small for the
    // timers to have seen them.
    EXPECT_EQ(kernel.executedUnits, 992u);
    EXPECT_EQ(timer.count, 0u);
    EXPECT_FALSE(runtime->checkPreemption(48));
    // 992 + 48 = 1,040 units pass the threshold and are delivered together, not just 1,024 of
    // them; at two units per tick that is 520.
    EXPECT_EQ(timer.count, 520u);
    EXPECT_FALSE(runtime->checkPreemption(0));  // counts as one unit
    EXPECT_EQ(kernel.executedUnits, 1041u);

    // A raised NoYieldScope holds every yield back, a stop included.
    runtime->requestStop();
    {
        NoYieldScope scope(&kernel);
        EXPECT_FALSE(runtime->checkPreemption(32));
    }
    // The stop request outlives the scope, so the first check after it turns the request into a
    // yield.
    EXPECT_TRUE(runtime->checkPreemption(32));
    EXPECT_TRUE(kernel.yieldRequested);
}
