// Guest programs recompiled at build time and run through the runtime: C code
// against its host build, and instruction sequences against the rules that
// fix their results.
#include "Analysis.h"
#include "HostReference.h"
#include "kernel/EeKernel.h"
#include "RecompiledProgram.h"
#include "TestStubs.h"
#include "recomp_edges_module_module.h"
#include "recomp_integer_module_module.h"
#include "SanitizerSkip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using recomp_test::RecompiledProgram;

struct IntegerCase {
    const char* function;
    std::vector<int32_t> args;
    std::function<int32_t()> host;
};

std::vector<IntegerCase> integerCases()
{
    using namespace host_integer;
    return {
        {"fib", {20}, [] { return fib(20); }},
        {"sum_loop", {1000}, [] { return sum_loop(1000); }},
        {"dispatch_switch", {0, 77}, [] { return dispatch_switch(0, 77); }},
        {"dispatch_switch", {3, -12345}, [] { return dispatch_switch(3, -12345); }},
        {"dispatch_switch", {5, 991}, [] { return dispatch_switch(5, 991); }},
        {"dispatch_switch", {7, 41}, [] { return dispatch_switch(7, 41); }},
        {"dispatch_switch", {8, 41}, [] { return dispatch_switch(8, 41); }},
        {"dispatch_switch", {-3, 41}, [] { return dispatch_switch(-3, 41); }},
        {"dispatch_offset", {10, 9}, [] { return dispatch_offset(10, 9); }},
        {"dispatch_offset", {14, -77}, [] { return dispatch_offset(14, -77); }},
        {"dispatch_offset", {16, 5}, [] { return dispatch_offset(16, 5); }},
        {"dispatch_offset", {9, 5}, [] { return dispatch_offset(9, 5); }},
        {"mix64_fold", {123456789, -987}, [] { return mix64_fold(123456789, -987); }},
        {"div_mix", {-1000000, 7}, [] { return div_mix(-1000000, 7); }},
        {"div_mix", {INT32_MIN + 1, -3}, [] { return div_mix(INT32_MIN + 1, -3); }},
        {"udiv_mix", {-5, 12345}, [] { return int32_t(udiv_mix(uint32_t(-5), 12345u)); }},
        {"div64_fold", {99999, -17}, [] { return div64_fold(99999, -17); }},
        {"div64_fold", {-2147483647, 1000}, [] { return div64_fold(-2147483647, 1000); }},
        {"collatz_steps", {97}, [] { return collatz_steps(97u); }},
        {"call_many", {11}, [] { return call_many(11); }},
        {"bits64", {-5, 77}, [] { return bits64(-5, 77); }},
        {"bits64", {0x7FFFFFFF, -1}, [] { return bits64(0x7FFFFFFF, -1); }},
        {"array_work", {3}, [] { return array_work(3); }},
        {"early_way_out_calls", {5}, [] { return early_way_out_calls(5); }},
        {"early_way_out_calls", {-1234}, [] { return early_way_out_calls(-1234); }},
        {"stair_mix", {18, 5}, [] { return stair_mix(18, 5); }},
        {"stair_mix", {2, -9}, [] { return stair_mix(2, -9); }},
        {"strided_stores", {0}, [] { return strided_stores(0); }},
        {"strided_stores", {57}, [] { return strided_stores(57); }},
        {"strided_stores", {100}, [] { return strided_stores(100); }},
        {"strided_stores", {255}, [] { return strided_stores(255); }},
        {"integer_straight_loops", {0}, [] { return integer_straight_loops(0); }},
        {"integer_straight_loops", {1}, [] { return integer_straight_loops(1); }},
        {"integer_straight_loops", {6}, [] { return integer_straight_loops(6); }},
        {"integer_straight_loops", {13}, [] { return integer_straight_loops(13); }},
        {"integer_straight_loops", {15}, [] { return integer_straight_loops(15); }},
        {"integer_column_loops", {0}, [] { return integer_column_loops(0); }},
        {"integer_column_loops", {1}, [] { return integer_column_loops(1); }},
        {"integer_column_loops", {3}, [] { return integer_column_loops(3); }},
        {"integer_column_loops", {4}, [] { return integer_column_loops(4); }},
        {"integer_column_loops", {5}, [] { return integer_column_loops(5); }},
        {"integer_column_loops", {8}, [] { return integer_column_loops(8); }},
        {"integer_column_loops", {9}, [] { return integer_column_loops(9); }},
        {"integer_column_loops", {12}, [] { return integer_column_loops(12); }},
        {"integer_column_loops", {15}, [] { return integer_column_loops(15); }},
        {"bounded_walks", {0}, [] { return bounded_walks(0); }},
        {"bounded_walks", {5}, [] { return bounded_walks(5); }},
        {"bounded_walks", {-77}, [] { return bounded_walks(-77); }},
        {"main", {}, [] { return program_main(); }},
    };
}

uint64_t callWith(RecompiledProgram& program, const IntegerCase& c, bool yielding)
{
    const auto& a = c.args;
    auto get = [&](size_t i) { return i < a.size() ? a[i] : 0; };
    // Unused argument registers get zeros either way.
    return yielding ? program.callYieldingEverywhere(c.function, {get(0), get(1)})
                    : program.call(c.function, {get(0), get(1)});
}

TEST(RecompiledIntegerProgram, MatchesTheHostBuild)
{
    RecompiledProgram program(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
    for (const IntegerCase& c : integerCases()) {
        const uint64_t v0 = callWith(program, c, false);
        EXPECT_EQ(int32_t(v0), c.host()) << c.function << "(" << (c.args.empty() ? 0 : c.args[0]) << ")";
        // A 32-bit result is sign-extended into the 64-bit register.
        EXPECT_EQ(v0, uint64_t(int64_t(int32_t(v0)))) << c.function;
    }
}

TEST(RecompiledIntegerProgram, YieldingAtEveryChanceGivesTheSameGuestState)
{
    for (const IntegerCase& c : integerCases()) {
        RecompiledProgram straight(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
        RecompiledProgram yielding(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
        callWith(straight, c, false);
        callWith(yielding, c, true);
        if (std::string(c.function) == "main" || std::string(c.function) == "fib" ||
            (std::string(c.function) == "stair_mix" && c.args[0] > 10)) {
            EXPECT_GT(yielding.reentries, 100u) << c.function;
        }
        EXPECT_EQ(yielding.stateDifference(straight), "") << c.function;
    }
}

// Yielding at every chance yields at each call's charge, before its callee;
// one preemption after each count of units also lands after calls that ran
// straight through their early ways out and leaf paths. The functions touch
// no globals, so each run leaves the state a straight run does.
TEST(RecompiledIntegerProgram, OnePreemptionAnywhereGivesTheSameGuestState)
{
    struct Case {
        const char* function;
        int32_t arg;
        int32_t expected;
        bool loopsOnly = false;  // calls nothing: charged as a straight run, preempted anywhere
    };
    const Case cases[] = {
        {"early_way_out_calls", 5, host_integer::early_way_out_calls(5)},
        {"fib", 9, host_integer::fib(9)},
        {"stair_mix", 13, host_integer::stair_mix(13, 0)},
        {"strided_stores", 100, host_integer::strided_stores(100), true},
        {"integer_straight_loops", 13, host_integer::integer_straight_loops(13), true},
        {"integer_column_loops", 5, host_integer::integer_column_loops(5), true},
        {"integer_column_loops", 9, host_integer::integer_column_loops(9), true},
        {"bounded_walks", 5, host_integer::bounded_walks(5), true},
    };
    for (const Case& c : cases) {
        RecompiledProgram program(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
        RecompiledProgram straight(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
        bool preempted = true;
        const int64_t straightFrom = straight.unitsCharged();
        straight.callPreemptedOnce(c.function, {c.arg, 0}, int64_t(1) << 40, preempted);
        const int64_t straightUnits = straight.unitsCharged() - straightFrom;
        preempted = true;
        int64_t units = 0;
        for (; preempted && units < 200000; units += 8) {
            const int64_t from = program.unitsCharged();
            ASSERT_EQ(int32_t(program.callPreemptedOnce(c.function, {c.arg, 0}, units, preempted)), c.expected)
                << c.function << " preempted after " << units;
            ASSERT_EQ(program.stateDifference(straight), "") << c.function << " preempted after " << units;
            // Where the countdown ran out: no charge is larger than a back-edge's.
            if (preempted && c.loopsOnly) {
                ASSERT_GT(program.unitsBeforeYield, units) << c.function;
                ASSERT_LE(program.unitsBeforeYield, units + 32) << c.function << " preempted after " << units;
            }
            if (c.loopsOnly) {
                ASSERT_EQ(program.unitsCharged() - from, straightUnits) << c.function << " preempted after " << units;
            }
        }
        EXPECT_GT(units, 800) << c.function;
        EXPECT_FALSE(preempted) << c.function;
    }
}

// A loop copied without its countdown (where the countdown covers every
// pass) charges what its checked passes would: a run with a budget past the
// end takes the copies, one that yields at every chance never does.
TEST(RecompiledIntegerProgram, LoopsRunWithoutTheCountdownChargeWhatTheCheckedLoopsWould)
{
    for (const IntegerCase& c : integerCases()) {
        RecompiledProgram straight(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
        RecompiledProgram yielding(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
        auto get = [&](size_t i) { return i < c.args.size() ? c.args[i] : 0; };
        bool preempted = true;
        const int64_t before = straight.unitsCharged();
        EXPECT_EQ(int32_t(straight.callPreemptedOnce(c.function, {get(0), get(1)}, int64_t(1) << 40, preempted)),
                  c.host()) << c.function;
        EXPECT_FALSE(preempted) << c.function;
        const int64_t yieldingBefore = yielding.unitsCharged();
        yielding.callYieldingEverywhere(c.function, {get(0), get(1)});
        EXPECT_EQ(straight.unitsCharged() - before, yielding.unitsCharged() - yieldingBefore) << c.function;
        EXPECT_EQ(yielding.stateDifference(straight), "") << c.function;
    }
}

class RecompiledEdges : public ::testing::Test {
protected:
    RecompiledProgram program{RECOMP_EDGES_ELF, guest_module_recomp_edges_module::moduleDescriptor};
    R5900Context& ctx = *program.ctx;
    uint64_t reg(int r) const { return ctx.gpr[r].u64[0]; }
};

TEST_F(RecompiledEdges, DelaySlotsReadTheOldRegister)
{
    // a0 = 6: taken while a0 (before the slot) >= 0, i.e. for 6..0: seven back-edges.
    EXPECT_EQ(program.call("delay_reads_old", {6}), 8u);
    EXPECT_EQ(program.call("jr_reads_old"), 11u);
}

TEST_F(RecompiledEdges, BranchLikelyRunsItsSlotOnlyWhenTaken)
{
    EXPECT_EQ(program.call("likely_slot", {3, 3}), 111u);
    EXPECT_EQ(program.call("likely_slot", {3, 4}), 101u);
}

TEST_F(RecompiledEdges, BranchTestsUseTheirOperandWidths)
{
    // The sign of the whole register decides: a sign-extended negative word is
    // taken, a low word with bit 31 set under a zero high word is not.
    EXPECT_EQ(program.call("bltz_test", {-5}), 1u);
    ctx.gpr[4].u64[0] = 0x80000000u;
    EXPECT_EQ(program.call("bltz_test"), 2u);
    EXPECT_EQ(program.call("bne_high_bits"), 1u);   // registers differ only in bit 32
}

TEST_F(RecompiledEdges, OneRegisterBranchesTestTheWholeRegisterSigned)
{
    // Bits of sign_branches' result, in its order: BLTZ, BGEZ, BLEZ, BGTZ,
    // their likely forms, then BLTZAL, BGEZAL, BLTZALL, BGEZALL. The 64-bit
    // helpers of the C library (__divdi3's sign tests) rely on the high word.
    constexpr uint64_t negative = 0x555, zero = 0xA66, positive = 0xAAA;
    const struct {
        uint64_t value;
        uint64_t taken;
    } cases[] = {
        {0xFFFFFFFFFFFFFFFBull, negative}, {0xFFFFFFFF00000001ull, negative}, {0x800000007FFFFFFFull, negative},
        {0x8000000000000000ull, negative}, {0x0000000000000000ull, zero},     {0x0000000080000000ull, positive},
        {0x0000000100000000ull, positive}, {0x7FFFFFFFFFFFFFFFull, positive}, {0x0000000000000007ull, positive},
    };
    for (const auto& c : cases) {
        ctx.gpr[4].u64[0] = c.value;
        ctx.gpr[4].u64[1] = ~c.value;
        EXPECT_EQ(program.call("sign_branches"), c.taken) << std::hex << c.value;
    }
}

TEST_F(RecompiledEdges, AddiOverflowTrapsAndKeepsTheDestination)
{
    ctx.status = 0x10001;
    ctx.gpr[3].u64[0] = 0;
    EXPECT_EQ(program.call("addi_overflow", {0x7FFFFFFF}), 77u);
    EXPECT_EQ((ctx.cause >> 2) & 0x1F, 12u);
    EXPECT_EQ(ctx.epc, program.symbol("addi_overflow") + 4);
    EXPECT_EQ(ctx.status, 0x10003u);
    EXPECT_EQ(reg(3), 5u) << "the instruction after the trap still runs";

    ctx.status = 0x10001;
    ctx.cause = 0;
    EXPECT_EQ(program.call("addi_overflow", {0x7FFFFFFE}), 0x7FFFFFFFu);
    EXPECT_EQ(ctx.cause, 0u);
    EXPECT_EQ(program.call("addiu_wrap", {0x7FFFFFFF}), 0xFFFFFFFF80000000ull);
}

TEST_F(RecompiledEdges, DivideSpecialCases)
{
    struct Case {
        const char* fn;
        int32_t n, d;
        uint64_t lo, hi;
    };
    const Case cases[] = {
        {"do_div", 5, 0, ~0ull, 5},
        {"do_div", 0, 0, ~0ull, 0},
        {"do_div", -5, 0, 1, uint64_t(-5ll)},
        {"do_div", INT32_MIN, -1, 0xFFFFFFFF80000000ull, 0},
        {"do_div", -7, 2, uint64_t(-3ll), uint64_t(-1ll)},
        {"do_divu", INT32_MIN, 0, ~0ull, 0xFFFFFFFF80000000ull},
        {"do_divu", -1, 2, 0x7FFFFFFF, 1},
        {"do_divu", -2, -1, 0, 0xFFFFFFFFFFFFFFFEull},
        // By the zero register itself.
        {"do_div_zero", 5, 0, ~0ull, 5},
        {"do_div_zero", 0, 0, ~0ull, 0},
        {"do_div_zero", -5, 0, 1, uint64_t(-5ll)},
        {"do_divu_zero", INT32_MIN, 0, ~0ull, 0xFFFFFFFF80000000ull},
        {"do_div1_zero", -5, 0, 1, uint64_t(-5ll)},
    };
    for (const Case& c : cases) {
        program.call(c.fn, {c.n, c.d});
        EXPECT_EQ(reg(2), c.lo) << c.fn << " " << c.n << "/" << c.d;
        EXPECT_EQ(reg(3), c.hi) << c.fn << " " << c.n << "/" << c.d;
    }
    // Only the low word of the divisor counts for the divide.
    ctx.gpr[5].u64[0] = 0x100000000ull;
    ctx.gpr[4].u64[0] = 9;
    program.call("do_div");
    EXPECT_EQ(reg(2), ~0ull);
}

TEST_F(RecompiledEdges, ConditionalMovesCopyAll128Bits)
{
    ctx.gpr[5].u64[0] = 0x1111;
    ctx.gpr[5].u64[1] = 0x2222;
    ctx.gpr[2].u64[1] = 0x9999;
    ctx.gpr[6].u64[0] = 1;
    program.call("do_movn");
    EXPECT_EQ(reg(2), 0x1111u);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0x2222u);

    ctx.gpr[2].u64[0] = 7;
    ctx.gpr[2].u64[1] = 8;
    ctx.gpr[6].u64[0] = 0x100000000ull;  // low word zero: MOVZ still does not move
    program.call("do_movz");
    EXPECT_EQ(reg(2), 7u);
    EXPECT_EQ(ctx.gpr[2].u64[1], 8u);
}

TEST_F(RecompiledEdges, StubBoundAtTwoEntriesReturnsToEachCaller)
{
    recomp_test_stubs::addArgumentsCalls = 0;
    const uint64_t v0 = program.call("call_stub_twice");
    EXPECT_EQ(recomp_test_stubs::addArgumentsCalls, 2);
    EXPECT_EQ(uint32_t(v0), 1003u);
    EXPECT_EQ(uint32_t(v0 >> 32), 1070u);
}

TEST_F(RecompiledEdges, BreakInALikelySlotRecordsTheBranch)
{
    ctx.status = 0x10001;
    EXPECT_EQ(program.call("break_in_slot", {1, 0}), 1u);
    EXPECT_EQ((ctx.cause >> 2) & 0x1F, 9u);
    EXPECT_NE(ctx.cause & 0x80000000u, 0u);
    EXPECT_EQ(ctx.epc, program.symbol("break_in_slot") + 4);
    EXPECT_EQ(ctx.inDelaySlot, 0);
    ctx.cause = 0;
    EXPECT_EQ(program.call("break_in_slot", {1, 3}), 1u);
    EXPECT_EQ(ctx.cause, 0u);
}

TEST_F(RecompiledEdges, ABackEdgeIntoADelaySlotRunsTheSlotAlone)
{
    EXPECT_EQ(program.call("slot_loop", {1}), 1u);
    EXPECT_EQ(program.call("slot_loop", {3}), 203u);
    // Yielding on the way back re-enters at the loop head, past the slot.
    EXPECT_EQ(program.callYieldingEverywhere("slot_loop", {3}), 203u);
    EXPECT_EQ(program.reentries, 3u);
}

TEST_F(RecompiledEdges, ALoopWhoseWayBackIsALikelyBranchNotTakenResumesAtItsHead)
{
    auto steps = [](uint32_t x, uint32_t limit) {
        uint32_t n = 0;
        while (x != 1 && n != limit) {
            x = (x & 1) ? 3 * x + 1 : x >> 1;
            ++n;
        }
        return n;
    };
    const std::pair<int32_t, int32_t> cases[] = {{1, 5}, {6, 100}, {6, 3}, {7, 1}, {27, 1000}};
    for (const auto& [x, limit] : cases) {
        EXPECT_EQ(program.call("likely_loop", {x, limit}), steps(x, limit)) << x << " " << limit;
        EXPECT_EQ(program.callYieldingEverywhere("likely_loop", {x, limit}), steps(x, limit)) << x << " " << limit;
    }
    // The first run, then one per way back to the head: every pass but the last.
    EXPECT_EQ(program.reentries, steps(27, 1000));
}

// A caller keeps the registers its callee leaves alone in its locals across
// the call; a callee that changes one of them for its caller, as hand-written
// code may, hands it back the value it left, called directly or through a
// register (it has no direct entry: a call through a register keeps the
// callee-saved registers only there).
TEST_F(RecompiledEdges, ACalleeThatChangesACalleeSavedRegisterHandsItBack)
{
    for (const int32_t s0 : {0, 7, -3}) {
        EXPECT_EQ(program.call("callee_saved_calls", {s0}), uint64_t(int64_t(s0 + 10))) << s0;
        EXPECT_EQ(program.callYieldingEverywhere("callee_saved_calls", {s0}), uint64_t(int64_t(s0 + 10))) << s0;
        // ... as a 64-bit value too, where the caller held it in 32 bits
        // (with no yield latched, the table's call comes back into the caller).
        program.runtime().eeKernel().yieldRequested = 0;
        EXPECT_EQ(program.call("widened_s0", {s0}), uint64_t(int64_t(s0 + 1)) << 32) << s0;
        EXPECT_EQ(program.callYieldingEverywhere("widened_s0", {s0}), uint64_t(int64_t(s0 + 1)) << 32) << s0;
    }
}

// A fill loop stores at once as much as the countdown covers: the same
// bytes as its passes, in RAM and through kseg0 (where it runs pass by
// pass), straight and yielding at every chance, over several countdowns.
TEST_F(RecompiledEdges, FillLoopsStoreWhatTheirPassesWould)
{
    constexpr uint32_t kArea = 0x200000;
    constexpr int32_t kValue = int32_t(0x9ABCDEF1);
    const uint64_t value = uint64_t(int64_t(kValue));
    const std::pair<const char*, uint32_t> fills[] = {
        {"fill_bytes", 1}, {"fill_halves", 2}, {"fill_words", 4}, {"fill_doubles", 8}};
    for (const auto& [name, bytes] : fills)
        for (const uint32_t count : {1u, 3u, 5000u})
            for (const uint32_t segment : {0u, 0x80000000u})
                for (const bool yielding : {false, true}) {
                    const uint32_t start = kArea + 8, end = start + count * bytes;
                    std::memset(program.rdram + kArea, 0xA5, count * bytes + 24);
                    const std::initializer_list<int32_t> args = {int32_t(segment | start), int32_t(segment | end), kValue};
                    const uint64_t ended = yielding ? program.callYieldingEverywhere(name, args) : program.call(name, args);
                    const std::string where = std::string(name) + " " + std::to_string(count) + " at " +
                                              std::to_string(segment) + (yielding ? ", yielding" : "");
                    EXPECT_EQ(ended, uint64_t(int64_t(int32_t(segment | end)))) << where;
                    bool same = true;
                    for (uint32_t i = 0; i < count * bytes; ++i)
                        same = same && program.rdram[start + i] == uint8_t(value >> (8 * (i % bytes)));
                    EXPECT_TRUE(same) << where;
                    EXPECT_EQ(program.rdram[start - 1], 0xA5) << where << ": the byte before";
                    EXPECT_EQ(program.rdram[end], 0xA5) << where << ": the byte after";
                }
}

// A call through a register runs a leaf with its arguments in host
// registers where the leaf's loads find plain RAM, and the usual way where
// one does not: the same sums, and the caller's registers kept, either way.
TEST_F(RecompiledEdges, LeavesCalledThroughARegisterGiveTheSameResults)
{
    for (const uint32_t at : {0x180000u, 0x70000000u})
        for (const int32_t count : {0, 1, 40})
            for (const bool yielding : {false, true}) {
                const std::initializer_list<int32_t> args = {int32_t(at), count};
                const uint64_t sum = yielding ? program.callYieldingEverywhere("leaf_calls", args)
                                              : program.call("leaf_calls", args);
                EXPECT_EQ(sum, uint64_t(count) * 1000 + uint64_t(count) * (count + 1) / 2)
                    << std::hex << at << std::dec << " " << count << (yielding ? ", yielding" : "");
            }
    // A leaf that multiplies keeps HI/LO to itself.
    for (const int32_t factor : {0x40000000, -0x7fffffff, 12345})
        for (const bool yielding : {false, true}) {
            const std::initializer_list<int32_t> args = {factor, 40};
            int32_t expected = 0;
            for (int64_t k = 40; k > 0; --k)
                expected += int32_t((int64_t(factor) * k) >> 32);
            const uint64_t sum = yielding ? program.callYieldingEverywhere("high_calls", args)
                                          : program.call("high_calls", args);
            EXPECT_EQ(sum, uint64_t(int64_t(expected))) << factor << (yielding ? ", yielding" : "");
        }
    // A hook that replaces the leaf is what the calls reach (the replaced
    // function loses its faster entries for good: last in the test).
    const uint32_t leaf = program.symbol("add_loaded");
    GuestFunction hook = [](uint8_t*, R5900Context* ctx, PS2Runtime*) {
        ctx->gpr[2].u64[0] = ctx->gpr[5].u64[0];
        ctx->pc = ctx->gpr[31].u32[0];
    };
    const GuestFunction original = program.runtime().lookupFunction(leaf);
    ASSERT_TRUE(program.runtime().replaceFunction(leaf, hook));
    EXPECT_EQ(program.call("leaf_calls", {0x180000, 40}), 40u * 41 / 2) << "the calls did not reach the hook";
    ASSERT_TRUE(program.runtime().replaceFunction(leaf, original));
    EXPECT_EQ(program.call("leaf_calls", {0x180000, 40}), 40u * 1000 + 40u * 41 / 2);
}

// A leaf that direct calls run inline hands back the registers it returns
// in, 64-bit values too, straight and yielding at every chance (where the
// call goes the usual way).
TEST_F(RecompiledEdges, InlineLeavesHandBackWhatTheyReturn)
{
    for (const int32_t seed : {0, 3, -7, 0x7fffffff})
        for (const int32_t count : {0, 1, 30})
            for (const bool yielding : {false, true}) {
                uint64_t expected = 0;
                for (int64_t k = count; k > 0; --k) {
                    const uint64_t v1 = (uint64_t(int64_t(seed)) << 32) + uint64_t(k);
                    expected = (expected ^ (v1 + uint64_t(int64_t(seed)))) + v1;
                }
                const std::initializer_list<int32_t> args = {seed, count};
                const uint64_t got = yielding ? program.callYieldingEverywhere("inline_calls", args)
                                              : program.call("inline_calls", args);
                EXPECT_EQ(got, expected) << seed << " " << count << (yielding ? ", yielding" : "");
            }
}

// Early ways out that direct calls run inline, on the taken side and on the
// way on, recursive, straight and yielding at every chance.
TEST_F(RecompiledEdges, EarlyWaysOutGiveWhatTheirFunctionsWould)
{
    const auto early = [](int32_t x) {
        int32_t v = x < 2 ? x : 0;
        for (int32_t y = x; y >= 2; --y)
            v += 3;
        return x < 2 ? x : v + 1;
    };
    for (const int32_t n : {0, 1, 2, 3, 12})
        for (const bool yielding : {false, true}) {
            uint32_t expected = 0;
            for (int32_t k = n; k > 0; --k)
                expected += uint32_t(early(k - 3)) + (k - 2 != 0 ? uint32_t(k - 2 + 7) : 99u);
            const uint64_t got = yielding ? program.callYieldingEverywhere("early_calls", {n})
                                          : program.call("early_calls", {n});
            EXPECT_EQ(got, uint64_t(int64_t(int32_t(expected)))) << n << (yielding ? ", yielding" : "");
        }
}

// A call that takes its fast way (an early way out, an argument leaf) leaves
// the caller's $t0 as it was; a later write-back must not take the
// context's old $t0 for it. Straight, yielding at every chance and
// preempted once after each count of units.
TEST_F(RecompiledEdges, AFastWayLeavesTheCallersOtherRegistersInTheContext)
{
    for (const char* function : {"t0_past_early_way", "t0_past_leaf"}) {
        ctx.gpr[8].u64[0] = 1000;
        EXPECT_EQ(program.call(function, {2}), 42u) << function;
        ctx.gpr[8].u64[0] = 1000;
        EXPECT_EQ(program.callYieldingEverywhere(function, {2}), 42u) << function << ", yielding";
        bool preempted = true;
        for (int64_t units = 0; preempted && units < 400; units += 8) {
            ctx.gpr[8].u64[0] = 1000;
            EXPECT_EQ(program.callPreemptedOnce(function, {2}, units, preempted), 42u)
                << function << " preempted after " << units;
        }
        EXPECT_FALSE(preempted) << function;
    }
}

// Each pair is one access where all of it lies in plain RAM, and its two
// halves on their own elsewhere (a kseg0 address): the same bytes either way.
TEST_F(RecompiledEdges, UnalignedPairsMoveTheBytesTheyName)
{
    constexpr uint32_t kArea = 0x180000;
    for (const uint32_t segment : {0u, 0x80000000u})
        for (uint32_t misalign = 0; misalign < 8; ++misalign) {
            for (uint32_t i = 0; i < 32; ++i)
                program.rdram[kArea + i] = uint8_t(0x81 + 7 * i);
            const uint32_t at = kArea + misalign;
            uint32_t word;
            uint64_t doubleword;
            std::memcpy(&word, program.rdram + at, 4);
            std::memcpy(&doubleword, program.rdram + at, 8);
            program.call("unaligned_pairs", {int32_t(segment | at), int32_t(0x55667788), int32_t(0xDDEEFF00)});
            const std::string where = std::to_string(segment) + " + " + std::to_string(misalign);
            EXPECT_EQ(reg(2), uint64_t(int64_t(int32_t(word)))) << where;
            EXPECT_EQ(reg(3), doubleword) << where;
            uint32_t stored;
            uint64_t storedWide;
            std::memcpy(&stored, program.rdram + at + 8, 4);
            std::memcpy(&storedWide, program.rdram + at + 16, 8);
            EXPECT_EQ(stored, 0x55667788u) << where;
            EXPECT_EQ(storedWide, uint64_t(int64_t(int32_t(0xDDEEFF00)))) << where;
            EXPECT_EQ(program.rdram[at + 24], uint8_t(0x81 + 7 * (misalign + 24))) << where << ": a byte past the store";
        }
}

// Each step of a chain is the multiple it computes, also where the chain's
// start changes, across a label, and for a value that goes back whole.
TEST_F(RecompiledEdges, MultiplyChainsGiveTheValuesOfTheirSteps)
{
    for (const int32_t a : {0, 1, -1, 0x7fffffff, int32_t(0x80000000), 0x12345678}) {
        const uint64_t x = uint64_t(int64_t(a));
        const uint64_t nine = 9 * x, t1 = (nine << 36) - nine;
        program.call("multiply_chains", {a});
        EXPECT_EQ(reg(2), 14 * x) << a;
        EXPECT_EQ(reg(3), 144 * x) << a;
        EXPECT_EQ(reg(16), 0 - t1) << a;
        EXPECT_EQ(reg(17), 15 * x) << a;
        EXPECT_EQ(reg(18), 0u) << a;
        EXPECT_EQ(reg(19), t1 + 144 * x) << a;
    }
}

TEST_F(RecompiledEdges, ATableSwitchMayBeFollowedByCodeNoCaseReaches)
{
    const std::pair<int32_t, uint64_t> cases[] = {{0, 10}, {1, 20}, {2, 30}, {3, 7}, {-1, 7}};
    for (const auto& [index, result] : cases)
        EXPECT_EQ(program.call("table_switch", {index}), result) << index;
}

// returns_in_t0 hands its result back in $t0. Without its keepregisters row
// its return would leave $t0 in the host local, and reads_t0 would read the
// 1000 the context held before the call.
TEST_F(RecompiledEdges, AHandWrittenFunctionKeepsTheRegisterItReturnsIn)
{
    ctx.gpr[8].u64[0] = 1000;
    EXPECT_EQ(program.call("reads_t0", {4}), 18u);
    ctx.gpr[8].u64[0] = 1000;
    EXPECT_EQ(program.callYieldingEverywhere("reads_t0", {4}), 18u);
}

// The loop's body takes its carried-in values for 32-bit ones; a value that
// is not one, even one only handed back, runs the function's 64-bit copy,
// also when a yield sends the loop back in through the 32-bit body.
TEST_F(RecompiledEdges, ValuesCarriedIntoALoopKeepTheirUpperBits)
{
    constexpr uint64_t kWide = 0x100000005ull;
    struct Case {
        uint64_t v1, a0, a1, v1After;
    };
    const Case cases[] = {
        {kWide, 0, 100, kWide},                // no pass
        {uint64_t(-7), 0, 100, uint64_t(-7)},
        {kWide, 3, 0, kWide},                  // passes that all leave it, yielding at each
        {kWide, 3, 100, 11},                   // the low word summed
        {5, 3, 100, 11},
        {5, 3, 2, 8},
        {0xFFFFFFFFull, 2, 100, 2},            // -1 in the low word, 64-bit
        {0, 0x100000002ull, 100, 1},           // a 64-bit count: the first pass compares all of it
    };
    for (const Case& c : cases)
        for (const bool yielding : {false, true}) {
            ctx.gpr[3].u64[0] = c.v1;
            ctx.gpr[4].u64[0] = c.a0;
            ctx.gpr[5].u64[0] = c.a1;
            if (yielding)
                program.callYieldingEverywhere("carried_in");
            else
                program.call("carried_in");
            EXPECT_EQ(ctx.gpr[3].u64[0], c.v1After)
                << std::hex << c.v1 << " " << c.a0 << " " << c.a1 << (yielding ? " yielding" : "");
        }
}

TEST_F(RecompiledEdges, TailJumpsDoNotGrowTheHostStack)
{
    LYR_SKIP_UNDER_SANITIZER("instrumented code keeps no host tail calls, so a million guest tail jumps overflow the host stack");
    EXPECT_EQ(program.call("tail_chain", {1000000}), 3000001u);
}

}  // namespace

namespace {

// The module's table: the entry and the resume labels of a sparse function,
// every word of a dense one, nothing else.
TEST(RecompiledModuleTable, HoldsExactlyTheEntriesAndLabels)
{
    const recomp::ElfImage elf = recomp::loadElfFile(RECOMP_INTEGER_ELF);
    const recomp::ProgramAnalysis program = recomp::analyzeProgram(elf, {}, {});
    const GuestModuleDescriptor& module = guest_module_recomp_integer_module::moduleDescriptor;
    EXPECT_EQ(module.basePc, 0x100000u);
    EXPECT_EQ(module.endPc, 0x3D9010u);
    EXPECT_EQ(module.entryCount, 746500u);
    size_t checked = 0;
    for (const recomp::FunctionInfo& function : program.functions) {
        const GuestFunction entry = module.table[(function.start - module.basePc) / 4];
        ASSERT_NE(entry, nullptr) << std::hex << function.start;
        for (uint32_t pc = function.start + 4; pc < function.end; pc += 4) {
            const GuestFunction slot = module.table[(pc - module.basePc) / 4];
            const bool label = function.dense || function.resumeLabels.count(pc);
            EXPECT_EQ(slot, label ? entry : nullptr) << std::hex << pc << " in " << function.name;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);
    EXPECT_EQ(module.table[(0x3D900C - module.basePc) / 4], nullptr);
}

TEST(RecompiledSparseFunction, APcThatIsNoLabelRunsFromTheEntry)
{
    RecompiledProgram program(RECOMP_INTEGER_ELF, guest_module_recomp_integer_module::moduleDescriptor);
    const uint32_t fib = program.symbol("fib");
    const GuestFunction fn = program.runtime().lookupFunction(fib);
    const uint64_t expected = uint64_t(host_integer::fib(12));
    for (uint32_t pc : {fib, fib + 2, fib + 4, 0x100000u}) {
        program.ctx->gpr[guest_reg::a0].u64[0] = 12;
        program.ctx->gpr[guest_reg::ra].u64[0] = uint64_t(int64_t(int32_t(kGuestCallSentinel)));
        program.ctx->pc = pc;
        fn(program.rdram, program.ctx, &program.runtime());
        EXPECT_EQ(program.ctx->pc, kGuestCallSentinel) << std::hex << pc;
        EXPECT_EQ(program.ctx->gpr[guest_reg::v0].u64[0], expected) << std::hex << pc;
    }
}

}  // namespace

namespace {

TEST_F(RecompiledEdges, IdenticalFunctionsShareOneHostFunction)
{
    PS2Runtime& runtime = program.runtime();
    EXPECT_EQ(runtime.lookupFunction(program.symbol("twin_a")), runtime.lookupFunction(program.symbol("twin_b")));
    EXPECT_EQ(program.call("twin_a", {5}), 12u);
    EXPECT_EQ(program.call("twin_b", {-9}), uint64_t(-2ll));
}

}  // namespace
