// The dense form, the memory paths and the system instructions in generated
// code: a C program against its host build, and instruction sequences against
// the rules that fix their results.
#include "HostReference.h"
#include "RecompiledProgram.h"
#include "kernel/EeKernel.h"
#include "recomp_compute_module_module.h"
#include "recomp_kernels_module_module.h"
#include "recomp_memory_module_module.h"
#include "recomp_system_module_module.h"
#include "SanitizerSkip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using recomp_test::RecompiledProgram;

// The benchmark's kernels give what their host build gives, straight and
// yielding at every chance.
TEST(RecompiledBenchmarkKernels, MatchTheHostBuild)
{
    RecompiledProgram kernels(RECOMP_KERNELS_ELF, guest_module_recomp_kernels_module::moduleDescriptor);
    RecompiledProgram compute(RECOMP_COMPUTE_ELF, guest_module_recomp_compute_module::moduleDescriptor);
    struct Kernel {
        RecompiledProgram& program;
        const char* function;
        uint32_t (*host)(int);
    };
    const Kernel kernelList[] = {
        {kernels, "sort_kernel", [](int s) { return uint32_t(host_kernels::sort_kernel(s)); }},
        {kernels, "branch_kernel", [](int s) { return uint32_t(host_kernels::branch_kernel(s)); }},
        {kernels, "recursion_kernel", [](int s) { return uint32_t(host_kernels::recursion_kernel(s)); }},
        {kernels, "wide_kernel", [](int s) { return uint32_t(host_kernels::wide_kernel(s)); }},
        {kernels, "float_kernel", [](int s) { return uint32_t(host_kernels::float_kernel(s)); }},
        {compute, "compute_all", [](int s) { return uint32_t(host_compute::compute_all(s)); }},
    };
    for (const Kernel& k : kernelList)
        for (const int32_t seed : {0, 5, 15})
            for (const bool yielding : {false, true}) {
                const uint64_t got =
                    yielding ? k.program.callYieldingEverywhere(k.function, {seed}) : k.program.call(k.function, {seed});
                EXPECT_EQ(uint32_t(got), k.host(seed)) << k.function << " " << seed << (yielding ? ", yielding" : "");
            }
}

TEST(RecompiledMemoryProgram, MatchesTheHostBuild)
{
    RecompiledProgram program(RECOMP_MEMORY_ELF, guest_module_recomp_memory_module::moduleDescriptor);
    struct Case {
        const char* function;
        int32_t arg;
        std::function<int32_t()> host;
    };
    using namespace host_memory;
    const Case cases[] = {
        {"widths_fold", 3, [] { return widths_fold(3); }},
        {"widths_fold", -77, [] { return widths_fold(-77); }},
        {"quad_work", 5, [] { return quad_work(5); }},
        {"packed_work", 7, [] { return packed_work(7); }},
        {"packed_work", -1234567, [] { return packed_work(-1234567); }},
        {"callbacks", 2, [] { return callbacks(2); }},
        {"callbacks", 3, [] { return callbacks(3); }},
        {"scratchpad_work", 9, [] { return scratchpad_work(9); }},
        {"io_register", 0x12345, [] { return io_register(0x12345); }},
        {"main", 0, [] { return program_main(); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(program.call(c.function, {c.arg})), c.host()) << c.function << "(" << c.arg << ")";
}

TEST(RecompiledMemoryProgram, YieldingAtEveryChanceGivesTheSameGuestState)
{
    RecompiledProgram straight(RECOMP_MEMORY_ELF, guest_module_recomp_memory_module::moduleDescriptor);
    RecompiledProgram yielding(RECOMP_MEMORY_ELF, guest_module_recomp_memory_module::moduleDescriptor);
    EXPECT_EQ(straight.call("main"), yielding.callYieldingEverywhere("main"));
    EXPECT_GT(yielding.reentries, 100u);
    for (int r = 0; r < 32; ++r) {
        if ((recomp_test::kReturnedRegisters >> r) & 1u) {
            EXPECT_EQ(straight.ctx->gpr[r].u64[0], yielding.ctx->gpr[r].u64[0]) << "r" << r;
        }
    }
    EXPECT_EQ(std::memcmp(straight.rdram, yielding.rdram, 0x2000000), 0);
}

// The IOP side behind system call 0x77 (the SIF DMA): it takes every
// transfer and counts the transfers that start; one may ask for a stop.
class SifDmaWatch : public IopSide {
public:
    explicit SifDmaWatch(PS2Runtime& runtime) : runtime_(runtime) {}
    bool isRangeValid(uint32_t, uint32_t) override { return true; }
    bool writeMemory(uint32_t, const void*, uint32_t) override { return true; }
    void notifySifDma(uint8_t*, const SifDmaNotice& notice) override
    {
        if (notice.phase != 0)
            return;
        ++starts;
        pcAtStart = runtime_.context.pc;
        if (stopAtStart)
            runtime_.requestStop();
    }

    int starts = 0;
    uint32_t pcAtStart = 0;
    bool stopAtStart = false;

private:
    PS2Runtime& runtime_;
};

// do_syscall's arguments: one transfer record of 16 bytes at kDmaRecord.
constexpr int32_t kDmaRecord = 0x300000;

class RecompiledSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto side = std::make_unique<SifDmaWatch>(program.runtime());
        iop = side.get();
        program.runtime().setIopSide(std::move(side));
        const uint32_t record[4] = {kDmaRecord + 0x100, 0x1000, 16, 0};
        std::memcpy(program.rdram + kDmaRecord, record, sizeof record);
    }

    // Enters the host function of pc directly, as the scheduler does.
    void enterAt(uint32_t pc)
    {
        ctx.pc = pc;
        program.runtime().lookupFunction(pc)(program.rdram, &ctx, &program.runtime());
    }
    uint64_t reg(int r) const { return ctx.gpr[r].u64[0]; }
    void setReg(int r, uint64_t value) { ctx.gpr[r].u64[0] = value; }

    RecompiledProgram program{RECOMP_SYSTEM_ELF, guest_module_recomp_system_module::moduleDescriptor};
    R5900Context& ctx = *program.ctx;
    SifDmaWatch* iop = nullptr;
};

constexpr uint64_t kReturnAddress = 0x123450;
constexpr uint32_t kGeneralVector = 0x80000080u;

TEST_F(RecompiledSystem, DenseFunctionEnteredAtADelaySlotRunsOnlyTheSlot)
{
    const uint32_t entry = program.symbol("dense_pair");
    setReg(guest_reg::ra, kReturnAddress);
    setReg(4, 0);  // the branch condition holds: entering the slot must still fall through
    setReg(5, 0);
    setReg(2, 0);
    enterAt(entry + 8);
    EXPECT_EQ(reg(2), 1105u);
    EXPECT_EQ(ctx.pc, kReturnAddress);

    // From the entry the branch is taken and skips the +100.
    enterAt(entry);
    EXPECT_EQ(reg(2), 1005u);

    // A word of the function that is no delay slot resumes there.
    setReg(2, 1);
    enterAt(entry + 12);
    EXPECT_EQ(reg(2), 1101u);
}

TEST_F(RecompiledSystem, DenseFunctionEnteredAtAFaultingSlotRecordsTheBranch)
{
    const uint32_t entry = program.symbol("dense_fault_slot");
    ctx.status = 0x10001;
    ctx.cause = 0;
    setReg(8, 0x70000000);
    setReg(guest_reg::ra, kReturnAddress);
    setReg(2, 0x5555);
    enterAt(entry + 8);
    EXPECT_EQ((ctx.cause >> 2) & 0x1F, 4u) << "AdEL";
    EXPECT_NE(ctx.cause & 0x80000000u, 0u) << "BD";
    EXPECT_EQ(ctx.epc, entry + 4);
    EXPECT_EQ(ctx.inDelaySlot, 0);
    EXPECT_EQ(reg(2), 0x5555u) << "a refused read writes no register";
    EXPECT_EQ(ctx.pc, kGeneralVector) << "the fault leaves the function for the exception vector";
}

TEST_F(RecompiledSystem, DenseFunctionStartsAtItsEntryForAForeignPc)
{
    const uint32_t entry = program.symbol("dense_pair");
    const GuestFunction fn = program.runtime().lookupFunction(entry);
    setReg(guest_reg::ra, kReturnAddress);
    setReg(4, 1);
    setReg(5, 0);
    for (uint32_t pc : {0x100000u, entry + 2, entry + 0x1000}) {
        setReg(2, 77);
        ctx.pc = pc;
        fn(program.rdram, &ctx, &program.runtime());
        EXPECT_EQ(reg(2), 1105u) << std::hex << pc;
        EXPECT_EQ(ctx.pc, kReturnAddress);
    }
}

TEST_F(RecompiledSystem, DenseFunctionEnteredInsideALoopMatchesAStraightRun)
{
    // dense_loop: the loop head at +8 is a label of the sparse form, +12 (in
    // the loop) and +24 (the back-edge's delay slot) are not. Entered there
    // with the context a straight run had there, straight or yielding at every
    // back-edge, it ends as the straight run does. The step at +12 is no
    // 32-bit value, which no run from the entry could give it: the yielding
    // run resumes at the loop head and must keep all 64 bits.
    const uint32_t entry = program.symbol("dense_loop");
    constexpr uint64_t kWideStep = 0x10000000Aull;
    struct Case {
        uint32_t offset;
        uint64_t v0, a0, step, result;
    };
    const Case cases[] = {
        {0, 0, 3, 10, 39},
        {12, 10, 3, 10, 39},                    // first pass
        {24, 38, 0, 10, 39},                    // last pass: the slot, then past the loop
        {24, 5, 2, 10, 6},                      // the back-edge is not taken from its slot
        {12, 10, 3, kWideStep, 19 + 2 * kWideStep},
    };
    for (const Case& c : cases) {
        for (const bool yielding : {false, true}) {
            setReg(2, c.v0);
            setReg(4, c.a0);
            setReg(5, 0);
            setReg(6, c.step);
            ctx.branchPc = 0;
            setReg(guest_reg::ra, yielding ? uint64_t(int64_t(int32_t(kGuestCallSentinel))) : kReturnAddress);
            if (yielding)
                program.runYieldingEverywhere(entry + c.offset);
            else
                enterAt(entry + c.offset);
            EXPECT_EQ(reg(2), c.result) << "+" << c.offset << (yielding ? " yielding" : "");
            if (yielding && c.offset == 12) {
                EXPECT_GT(program.reentries, 2u) << "+" << c.offset;
            }
            if (c.offset == 24) {
                EXPECT_EQ(ctx.branchPc, entry + 20) << "the slot ran as the BGTZ's";
            }
        }
    }
}

TEST_F(RecompiledSystem, StoreFaultInADelaySlotRecordsTheBranch)
{
    // The faulting store leaves the function: nothing after it runs.
    ctx.status = 0x10001;
    setReg(guest_reg::ra, kReturnAddress);
    enterAt(program.symbol("fault_in_slot"));
    EXPECT_EQ((ctx.cause >> 2) & 0x1F, 5u);
    EXPECT_NE(ctx.cause & 0x80000000u, 0u);
    EXPECT_EQ(ctx.epc, program.symbol("fault_in_slot") + 4);
    EXPECT_EQ(ctx.inDelaySlot, 0);
    EXPECT_EQ(ctx.pc, kGeneralVector);

    ctx.status = 0x10001;
    ctx.cause = 0;
    enterAt(program.symbol("fault_plain"));
    EXPECT_EQ((ctx.cause >> 2) & 0x1F, 5u);
    EXPECT_EQ(ctx.cause & 0x80000000u, 0u);
    EXPECT_EQ(ctx.epc, program.symbol("fault_plain") + 4);
    EXPECT_EQ(ctx.pc, kGeneralVector);
}

TEST_F(RecompiledSystem, EretReturnsThroughErrorEpcOrEpc)
{
    struct Case {
        uint32_t status, pc, statusAfter;
    };
    for (const Case& c : {Case{0x10006, 0x200200, 0x10002}, Case{0x10013, 0x200100, 0x10011}}) {
        setReg(4, c.status);
        setReg(5, 0x200100);
        setReg(6, 0x200200);
        ctx.linkState[0] = ctx.linkState[1] = 9;
        enterAt(program.symbol("do_eret"));
        EXPECT_EQ(ctx.pc, c.pc);
        EXPECT_EQ(ctx.status, c.statusAfter);
        EXPECT_EQ(ctx.linkState[0] | ctx.linkState[1], 0u);
    }
}

TEST_F(RecompiledSystem, Cop0MovesApplyTheirMasks)
{
    setReg(4, ~0ull);
    program.call("status_roundtrip");
    EXPECT_EQ(ctx.status, 0xFF57FFFFu);
    EXPECT_EQ(reg(2), 0xFFFFFFFFFF57FFFFull);
    ctx.gpr[2].u64[1] = 0x55;
    program.call("status_roundtrip", {0x10001});
    EXPECT_EQ(ctx.gpr[2].u64[1], 0x55u) << "the upper half stays";

    program.call("set_wired", {0x47});
    EXPECT_EQ(ctx.wired, 7u);
    EXPECT_EQ(ctx.random, 47u);

    ctx.status = 0x3;
    program.call("enable_interrupts");
    EXPECT_EQ(ctx.status, 0x10003u);
    program.call("disable_interrupts");
    EXPECT_EQ(ctx.status, 0x3u);
    program.call("disable_interrupts");
    EXPECT_EQ(ctx.status, 0x3u);
}

// The number comes from $v1 and the code after the SYSCALL runs once on the
// return. A handler the game installed for the number takes the call instead:
// the kernel stacks it on the thread, which leaves its generated code and
// later resumes at the SYSCALL + 4.
TEST_F(RecompiledSystem, SyscallContinuesAfterItselfAndResumesThereAfterATransfer)
{
    const uint32_t entry = program.symbol("do_syscall");
    EXPECT_EQ(program.call("do_syscall", {kDmaRecord, 0}), 10u) << "no records: the transfer answers 0";
    EXPECT_EQ(iop->starts, 0);
    const uint64_t first = program.call("do_syscall", {kDmaRecord, 1});
    EXPECT_EQ(iop->starts, 1);
    EXPECT_EQ(iop->pcAtStart, entry + 12);
    EXPECT_EQ(program.call("do_syscall", {kDmaRecord, 1}), first + 1) << "the next transfer id";

    const uint32_t handler = program.symbol("main");
    program.runtime().setSyscallOverride(program.rdram, 0x77, handler);
    setReg(guest_reg::a0, kDmaRecord);
    setReg(guest_reg::a1, 1);
    setReg(guest_reg::ra, kReturnAddress);
    iop->starts = 0;
    EXPECT_THROW(enterAt(entry), EeDispatcherTransfer);
    EXPECT_EQ(iop->starts, 0) << "the installed handler takes the call, not the table's SIF DMA";
    EXPECT_EQ(ctx.pc, entry + 12);
    EXPECT_TRUE(program.runtime().hasFunction(ctx.pc));
    const EeThread* thread = program.runtime().eeKernel().currentThread();
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->callFrames.size(), 1u);
    EXPECT_EQ(thread->callFrames.back().context.pc, handler);
    enterAt(ctx.pc);
    EXPECT_EQ(reg(2), 11u);
    EXPECT_EQ(ctx.pc, kReturnAddress);
    EXPECT_EQ(iop->starts, 0) << "the resume runs no transfer either";
}

// Two calls of syscall_caller, each calling do_syscall: a yield inside the
// inner call unwinds both callers and resumes them; between that and the stop,
// whatever the test checks; a stop asked for in the system call ends the
// callee and both callers at once. Transfer ids go up by one, so a run's last
// one, in $v0 less 10, says how many transfers ran.
void expectNestedCallsResumeAndStop(RecompiledProgram& program, SifDmaWatch& iop, const char* name,
                                    const std::function<void()>& between)
{
    auto reg = [&](int r) { return program.ctx->gpr[r].u64[0]; };
    auto lastId = [&] { return program.call("do_syscall", {kDmaRecord, 1}) - 10; };
    uint64_t id = lastId();
    iop.starts = 0;
    EXPECT_EQ(program.callYieldingEverywhere(name, {kDmaRecord, 1}), id + 2 + 10);
    EXPECT_GT(program.reentries, 4u);
    EXPECT_EQ(iop.starts, 2);
    EXPECT_EQ(reg(16), 2u);
    EXPECT_EQ(reg(17), 2u);
    between();

    id = lastId();
    iop.starts = 0;
    iop.stopAtStart = true;
    EXPECT_EQ(program.call(name, {kDmaRecord, 1}), id + 1) << "the callee went on after the stop";
    EXPECT_EQ(iop.starts, 1);
    EXPECT_EQ(reg(16), 0u) << "the outer caller went on after the stop";
    EXPECT_EQ(reg(17), 0u) << "the inner caller went on after the stop";
}

// Calls between generated functions are direct host calls.
TEST_F(RecompiledSystem, NestedCallsResumeAfterYieldsAndEndAtAStop)
{
    expectNestedCallsResumeAndStop(program, *iop, "nested_calls", [] {});
}

// The same through a register: the callee's direct entry, and the function
// table once a hook has replaced the callee.
TEST_F(RecompiledSystem, CallsThroughARegisterResumeAfterYieldsReachAHookAndEndAtAStop)
{
    expectNestedCallsResumeAndStop(program, *iop, "pointer_calls", [&] {
        const uint32_t callee = program.symbol("syscall_caller");
        const GuestFunction original = program.runtime().lookupFunction(callee);
        GuestFunction hook = [](uint8_t*, R5900Context* ctx, PS2Runtime*) {
            ctx->gpr[17].u64[0] += 10;
            ctx->pc = ctx->gpr[31].u32[0];
        };
        ASSERT_TRUE(program.runtime().replaceFunction(callee, hook));
        iop->starts = 0;
        program.call("pointer_calls", {kDmaRecord, 1});
        EXPECT_EQ(iop->starts, 0);
        EXPECT_EQ(reg(16), 2u);
        EXPECT_EQ(reg(17), 20u) << "the calls did not reach the hook";
        ASSERT_TRUE(program.runtime().replaceFunction(callee, original));
        program.call("pointer_calls", {kDmaRecord, 1});
        EXPECT_EQ(iop->starts, 2);
        EXPECT_EQ(reg(17), 2u);
    });
}

TEST_F(RecompiledSystem, QuadwordsMoveTheAlignedQuadword)
{
    for (int i = 0; i < 16; ++i)
        program.rdram[0x200000 + i] = uint8_t(0xA0 + i);
    program.call("quad_copy", {0x20000C, 0x20010F});
    EXPECT_EQ(reg(2), 0xA7A6A5A4A3A2A1A0ull);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0xAFAEADACABAAA9A8ull);
    EXPECT_EQ(std::memcmp(program.rdram + 0x200100, program.rdram + 0x200000, 16), 0);

    // To the scratchpad: the slow path with the aligned address.
    program.call("quad_copy", {0x200000, 0x7000000F});
    EXPECT_EQ(program.runtime().memory.read32(0x70000000), 0xA3A2A1A0u);
    EXPECT_EQ(program.runtime().memory.read32(0x7000000C), 0xAFAEADACu);
}

TEST_F(RecompiledSystem, WideAccessesWrapAtTheEndOfTheRamWindow)
{
    uint8_t* ram = program.rdram;
    program.call("store_double", {int32_t(0x83FFFFFA), 0});
    setReg(5, 0x0807060504030201ull);
    program.call("store_double", {int32_t(0x83FFFFFA)});
    EXPECT_EQ(ram[0x3FFFFFA], 1);
    EXPECT_EQ(ram[0x3FFFFFF], 6);
    EXPECT_EQ(ram[0], 7);
    EXPECT_EQ(ram[1], 8);

    ram[0x3FFFFFE] = 0x11;
    ram[0x3FFFFFF] = 0x22;
    ram[0] = 0x33;
    ram[1] = 0x84;
    EXPECT_EQ(program.call("load_word", {int32_t(0x83FFFFFE)}), 0xFFFFFFFF84332211ull);
    EXPECT_EQ(program.call("load_word_unsigned", {int32_t(0x83FFFFFE)}), 0x84332211ull);
    EXPECT_EQ(program.call("load_half", {int32_t(0xA3FFFFFF)}), 0x3322u);
}

TEST_F(RecompiledSystem, LoadsExtendAndKeepTheUpperHalf)
{
    program.rdram[0x200000] = 0x80;
    ctx.gpr[2].u64[1] = 0xABCD;
    EXPECT_EQ(program.call("load_byte", {0x200000}), 0xFFFFFFFFFFFFFF80ull);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0xABCDu);
    EXPECT_EQ(program.call("load_byte_unsigned", {0x200000}), 0x80u);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0xABCDu);
}

TEST_F(RecompiledSystem, LeftAndRightFormsMergeWithTheRegister)
{
    const uint8_t word[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(program.rdram + 0x200000, word, 4);
    const int32_t old = int32_t(0xAABBCCDDu);
    setReg(5, 0xAABBCCDD);  // high word zero
    EXPECT_EQ(program.call("load_left", {0x200001}), 0x2211CCDDull);
    setReg(5, 0xAABBCCDD);
    EXPECT_EQ(program.call("load_right", {0x200001}), 0xAA443322ull) << "no sign extension for k != 0";
    EXPECT_EQ(program.call("load_left", {0x200003, old}), 0x44332211ull);
    program.call("store_left", {0x200000, old});
    EXPECT_EQ(program.runtime().memory.read32(0x200000), 0x443322AAu);
    std::memcpy(program.rdram + 0x200000, word, 4);
    program.call("store_right", {0x200003, old});
    EXPECT_EQ(program.runtime().memory.read32(0x200000), 0xDD332211u);

    // On the slow path the unit is read and written back at its aligned address.
    program.runtime().memory.write32(0x70000010, 0x11223344);
    ctx.status = 0x10001;
    ctx.cause = 0;
    program.call("store_left", {0x70000011, old});
    EXPECT_EQ(program.runtime().memory.read32(0x70000010), 0x1122AABBu);
    EXPECT_EQ(ctx.cause, 0u) << "no address error";
}

}  // namespace

namespace {

TEST_F(RecompiledSystem, ConstantAddressesReachTheSamePlaces)
{
    program.runtime().memory.write32(0x200010, 0xCAFEF00D);
    EXPECT_EQ(program.call("known_address_load"), 0xFFFFFFFFCAFEF00Dull);
    program.call("known_scratchpad_store", {0, 0x1234567});
    EXPECT_EQ(program.runtime().memory.read32(0x70000008), 0x1234567u);
    program.rdram[0x3FFFFFE] = 0x11;
    program.rdram[0x3FFFFFF] = 0x22;
    program.rdram[0] = 0x33;
    program.rdram[1] = 0x44;
    EXPECT_EQ(program.call("known_wrapping_load"), 0x44332211u);

    program.runtime().memory.write32(0x200014, 0x100);
    EXPECT_EQ(program.call("known_address_run"), 0xFFFFFFFFCAFEF10Dull);
    EXPECT_EQ(program.runtime().memory.read32(0x200020), 0xCAFEF00Du);
}

// The start-up code ends the program with system call 4, the thread's exit
// with main's result in $a0; the scheduler then has nothing left to run.
TEST(RecompiledWholeProgram, RunsFromItsEntryToExitWithTheHostResult)
{
    RecompiledProgram program(RECOMP_MEMORY_ELF, guest_module_recomp_memory_module::moduleDescriptor);
    PS2Runtime& runtime = program.runtime();
    program.ctx->pc = 0x100000;  // the ELF entry: the start-up code
    EeKernel& kernel = runtime.eeKernel();
    kernel.reset(program.rdram, *program.ctx);
    kernel.runScheduler();
    EXPECT_TRUE(kernel.stopRequested.load());
    const EeThread* main = kernel.findThread(kEeMainThreadId);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->status, kThreadDormant);
    EXPECT_EQ(main->context.gpr[guest_reg::v1].u32[0], 4u);
    EXPECT_EQ(main->context.gpr[guest_reg::a0].s32[0], host_memory::program_main());
}

}  // namespace
