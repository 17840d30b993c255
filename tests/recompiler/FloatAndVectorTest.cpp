// FPU, MMI and VU0 macro instructions in generated code: float C code against
// its host build bit for bit, and instruction sequences against tables built
// from the instruction rules.
#include "HostReference.h"
#include "RecompiledProgram.h"
#include "recomp_float_module_module.h"
#include "recomp_vector_module_module.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <functional>
#include <xmmintrin.h>

namespace {

using recomp_test::RecompiledProgram;

// Comparing bits instead of floats tells -0.0 from 0.0 and lets a NaN equal itself.
uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }

constexpr uint32_t kPlusInfinity = 0x7F800000, kMinusInfinity = 0xFF800000;
// Both are bits of fcr31: the result of the last compare, and the sticky flag that a division by
// zero raises.
constexpr uint32_t kCondition = 1u << 23, kDivideByZero = 1u << 20;
// MXCSR without its sticky exception flags: rounding, masks, FTZ and DAZ.
constexpr uint32_t kMxcsrControl = ~0x3Fu;

TEST(RecompiledFloatProgram, MatchesTheHostBuildBitForBit)
{
    RecompiledProgram program(RECOMP_FLOAT_ELF, guest_module_recomp_float_module::moduleDescriptor);
    using namespace host_float;
    struct Case {
        const char* function;
        int32_t arg;
        std::function<uint32_t()> host;
    };
    // Each host lambda repeats its argument as a literal, so the arg column and the lambda have to
    // change together. Float results are compared as the bits the functions return.
    const Case cases[] = {
        {"polynomial", 1234, [] { return polynomial(1234); }},
        {"polynomial", -98765, [] { return polynomial(-98765); }},
        {"dot_products", 5, [] { return dot_products(5); }},
        {"newton_sqrt", 99, [] { return newton_sqrt(99); }},
        {"newton_sqrt", -123456, [] { return newton_sqrt(-123456); }},
        {"conversions", 3, [] { return uint32_t(conversions(3)); }},
        {"compares", 7, [] { return uint32_t(compares(7)); }},
        {"compares", -12, [] { return uint32_t(compares(-12)); }},
        {"sign_ops", -11, [] { return sign_ops(-11); }},
        {"tiny_and_huge", 1, [] { return tiny_and_huge(1); }},
        {"main", 0, [] { return uint32_t(program_main()); }},
    };
    // The control word belongs to the host thread, and generated code that changes rounding or
    // flushing for itself has to put it back. The comparison after the loop masks the low six
    // bits, since ordinary inexact arithmetic sets them.
    const uint32_t mxcsr = _mm_getcsr();
    for (const Case& c : cases)
        EXPECT_EQ(uint32_t(program.call(c.function, {c.arg})), c.host()) << c.function << "(" << c.arg << ")";
    EXPECT_EQ(_mm_getcsr() & kMxcsrControl, mxcsr & kMxcsrControl);
}

TEST(RecompiledFloatProgram, StridedLoopsMatchTheHostBuildStraightAndYielding)
{
    RecompiledProgram program(RECOMP_FLOAT_ELF, guest_module_recomp_float_module::moduleDescriptor);
    // One program serves all the seeds, so each call also runs on the guest memory and registers
    // that the calls before it left behind.
    for (const int32_t seed : {0, 1, 2, 7, 8, 13, 15, -3}) {
        const uint32_t expected = host_float::strided_loops(seed);
        EXPECT_EQ(uint32_t(program.call("strided_loops", {seed})), expected) << seed;
        EXPECT_EQ(uint32_t(program.callYieldingEverywhere("strided_loops", {seed})), expected) << seed;
    }
}

// A float function against its host build, straight and yielding at every
// chance for each seed, and preempted once after every count of units (in
// steps of unitStep) for some.
void expectAsTheHostBuild(const char* function, unsigned (*host)(int), std::initializer_list<int32_t> seeds,
                          std::initializer_list<int32_t> preemptedSeeds, int64_t unitStep)
{
    RecompiledProgram program(RECOMP_FLOAT_ELF, guest_module_recomp_float_module::moduleDescriptor);
    for (const int32_t seed : seeds) {
        const uint32_t expected = host(seed);
        EXPECT_EQ(uint32_t(program.call(function, {seed})), expected) << function << "(" << seed << ")";
        EXPECT_EQ(uint32_t(program.callYieldingEverywhere(function, {seed})), expected) << function << "(" << seed << ")";
    }
    for (const int32_t seed : preemptedSeeds) {
        const uint32_t expected = host(seed);
        // Starts true so that the loop is entered; each call then reports through it whether the
        // preemption took place. Once units exceeds what the function runs, the call finishes
        // without one and the loop ends.
        bool preempted = true;
        int64_t units = 0;
        // The bound stops the search if calls keep being preempted, and the check after the loop
        // reports that. With a step of 29 it allows 13794 calls for a seed.
        for (; preempted && units < 400000; units += unitStep)
            ASSERT_EQ(uint32_t(program.callPreemptedOnce(function, {seed}, units, preempted)), expected)
                << function << "(" << seed << ") preempted after " << units;
        EXPECT_FALSE(preempted) << function << "(" << seed << ")";
    }
}

// Several columns of a loop side by side: column counts below, at and past
// whole groups, and a product whose stores meet its later columns' loads.
// One preemption after each count of units lands before, inside and after
// every group of columns.
TEST(RecompiledFloatProgram, ColumnLoopsMatchTheHostBuildStraightYieldingAndPreempted)
{
    // Seeds 5 and 9 are the ones run again for every preemption point. A smaller step tries more
    // points but costs a full call for each, which is why the step differs between these tests.
    expectAsTheHostBuild("column_loops", host_float::column_loops, {0, 1, 3, 4, 5, 8, 9, 12, 15}, {5, 9}, 29);
}

// Whole groups of columns side by side in vector words, over subnormal
// products, infinities that meet as a NaN, a quiet NaN and signed zeros.
TEST(RecompiledFloatProgram, ColumnGroupsMatchTheHostBuildAtTheEdgesOfBinary32)
{
    expectAsTheHostBuild("column_edges", host_float::column_edges, {0, 1, 2, 3, 4, 5, 6, 7}, {3, 7}, 7);
}

// Set-up loops of divisions by constants and conversions run at once, over
// lengths from none to past a refill, and preempted anywhere.
TEST(RecompiledFloatProgram, FilledTablesMatchTheHostBuildStraightYieldingAndPreempted)
{
    expectAsTheHostBuild("filled_tables", host_float::filled_tables, {0, 1, 2, -3, 21, 31, 63, -64}, {21, 63}, 5);
}

// Guest time as the runtime counts it: what it charged and what the
// countdown has used of its budget since.
uint64_t unitsRun(RecompiledProgram& program)
{
    const EeKernel& kernel = *program.runtime().kernel;
    // The kernel's total lags behind by the part of the current budget already used. With 1000
    // units armed and 400 remaining, 600 are added to executedUnits.
    return kernel.executedUnits + uint64_t(kernel.budgetArmed - kernel.budgetRemaining);
}

// The loops that run passes at once charge what their back-edges would: a
// straight call takes the guest time of one that yields at every chance,
// where every back-edge is charged on its own.
TEST(RecompiledFloatProgram, LoopsRunAtOnceChargeTheirBackEdges)
{
    RecompiledProgram program(RECOMP_FLOAT_ELF, guest_module_recomp_float_module::moduleDescriptor);
    for (const char* function : {"column_edges", "column_loops", "strided_loops", "filled_tables"})
        for (const int32_t seed : {1, 4, 7, 9, 15}) {
            // The counter runs on over the life of the program, so each call is measured as a
            // difference, and the start is read again before the second call.
            uint64_t before = unitsRun(program);
            const uint64_t straight = program.call(function, {seed});
            const uint64_t straightUnits = unitsRun(program) - before;
            before = unitsRun(program);
            EXPECT_EQ(program.callYieldingEverywhere(function, {seed}), straight) << function << "(" << seed << ")";
            EXPECT_EQ(unitsRun(program) - before, straightUnits) << function << "(" << seed << ")";
        }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own program. Within
// a test, registers, flags and memory carry over from call to call, and a case that depends on one
// has to set it first.
class RecompiledVector : public ::testing::Test {
protected:
    RecompiledProgram program{RECOMP_VECTOR_ELF, guest_module_recomp_vector_module::moduleDescriptor};
    // Bound to the context inside program, so program has to be declared, and therefore
    // constructed, before it.
    R5900Context& ctx = *program.ctx;

    // Passes the operands as raw bits in f12 and f13 and returns the raw bits of f0, so NaN
    // payloads and integer words arrive unchanged. Both argument registers are written each time;
    // f13 gets zero when b is left out.
    uint32_t fpu(const char* fn, uint32_t a, uint32_t b = 0)
    {
        ctx.fpr[12] = a;
        ctx.fpr[13] = b;
        program.call(fn);
        return ctx.fpr[0];
    }
    // The argument's type picks the overload: 16777217u travels as an integer word, 5.0f as the
    // bits of a float. A plain int or double literal would be ambiguous between the two.
    uint32_t fpu(const char* fn, float a, float b = 0.0f) { return fpu(fn, bitsOf(a), bitsOf(b)); }

    // Puts the full 128-bit operands straight into registers 5 and 6 and hands a0 to the call as
    // an integer argument, for the functions that take a shift amount or an address. The result is
    // all 128 bits of register 2.
    GuestRegister128 mmi(const char* fn, GuestRegister128 rs, GuestRegister128 rt, int32_t a0 = 0)
    {
        ctx.gpr[5] = rs;
        ctx.gpr[6] = rt;
        program.call(fn, {a0});
        return ctx.gpr[2];
    }
    void setVf(int r, float x, float y, float z, float w)
    {
        ctx.vf[r].f[0] = x;
        ctx.vf[r].f[1] = y;
        ctx.vf[r].f[2] = z;
        ctx.vf[r].f[3] = w;
    }
    // Lanes are compared by their bits, so a zero of the wrong sign fails. Each message names the
    // lane.
    void expectVf(const GuestVector4f& v, float x, float y, float z, float w, const char* what)
    {
        EXPECT_EQ(bitsOf(v.f[0]), bitsOf(x)) << what << ".x";
        EXPECT_EQ(bitsOf(v.f[1]), bitsOf(y)) << what << ".y";
        EXPECT_EQ(bitsOf(v.f[2]), bitsOf(z)) << what << ".z";
        EXPECT_EQ(bitsOf(v.f[3]), bitsOf(w)) << what << ".w";
    }
};

TEST_F(RecompiledVector, DivisionByZeroGivesASignedInfinityAndTheStickyFlag)
{
    struct Case {
        float dividend, divisor;
        uint32_t result;
    };
    // The sign follows the dividend times +0.0, not the divisor: 1.0 / -0.0 gives plus infinity,
    // where IEEE division would give minus. 0.0 / 0.0 gives an infinity too and not a NaN.
    const Case cases[] = {
        {3.0f, 0.0f, kPlusInfinity}, {-2.0f, 0.0f, kMinusInfinity}, {0.0f, 0.0f, kPlusInfinity},
        {-0.0f, 0.0f, kMinusInfinity}, {1.0f, -0.0f, kPlusInfinity},
        // inf * +0.0 is the host's default NaN, whose sign bit is set on x86-64.
        {std::numeric_limits<float>::infinity(), 0.0f, kMinusInfinity},
    };
    for (const Case& c : cases) {
        // Reset for each case, because the flag is sticky and one left from the case before would
        // hide a division that failed to raise it.
        ctx.fcr31 = kCondition;
        EXPECT_EQ(fpu("fpu_div", c.dividend, c.divisor), c.result) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(ctx.fcr31, kCondition | kDivideByZero) << "the flag is set and C kept";
    }
    ctx.fcr31 = 0;
    // Bit pattern 1 is 2^-149, so the true quotient 2^149 overflows to infinity. The result is the
    // same as for a zero divisor; the clear flag is what shows that a real division was done.
    EXPECT_EQ(fpu("fpu_div", 1.0f, std::bit_cast<float>(1u)), kPlusInfinity) << "a subnormal divisor divides";
    EXPECT_EQ(ctx.fcr31, 0u);
    ctx.fcr31 = kDivideByZero;
    fpu("fpu_lt", 1.0f, 2.0f);
    fpu("fpu_to_int", 5.0f);
    EXPECT_NE(ctx.fcr31 & kDivideByZero, 0u) << "sticky";
}

TEST_F(RecompiledVector, ConversionToIntegerTruncatesAndSaturates)
{
    struct Case {
        uint32_t input, result;
    };
    // 2147483520 is the largest float below 2^31 and converts exactly; 2^31 is the first to
    // saturate, while -2^31 still fits. A NaN saturates by its sign bit.
    const Case cases[] = {
        {bitsOf(3.9f), 3},
        {bitsOf(-3.9f), uint32_t(-3)},
        {bitsOf(2147483520.0f), 2147483520u},
        {bitsOf(2147483648.0f), 0x7FFFFFFF},
        {bitsOf(-2147483648.0f), 0x80000000},
        {kPlusInfinity, 0x7FFFFFFF},
        {kMinusInfinity, 0x80000000},
        {0x7FC00000, 0x7FFFFFFF},
        {0xFFC00000, 0x80000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fpu("fpu_to_int", c.input), c.result) << std::hex << c.input;
    // 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216.
    EXPECT_EQ(fpu("fpu_to_float", 16777217u), bitsOf(16777216.0f));
    EXPECT_EQ(fpu("fpu_to_float", 0x80000000u), bitsOf(-2147483648.0f));
}

TEST_F(RecompiledVector, ComparesAreOrderedAndTouchOnlyTheCondition)
{
    const float nan = std::bit_cast<float>(0x7FC00000u);
    struct Case {
        const char* fn;
        float a, b;
        bool condition;
    };
    const Case cases[] = {
        {"fpu_lt", 1.0f, 2.0f, true}, {"fpu_lt", 2.0f, 2.0f, false}, {"fpu_le", 2.0f, 2.0f, true},
        {"fpu_eq", 0.0f, -0.0f, true}, {"fpu_lt", nan, 1.0f, false}, {"fpu_le", 1.0f, nan, false},
        {"fpu_eq", nan, nan, false},
    };
    for (const Case& c : cases) {
        // C starts as the opposite of the expected result, so a compare that leaves it unwritten
        // fails. The divide flag is set beforehand to show that a compare keeps it.
        ctx.fcr31 = kDivideByZero | (c.condition ? 0 : kCondition);
        fpu(c.fn, c.a, c.b);
        EXPECT_EQ(ctx.fcr31, kDivideByZero | (c.condition ? kCondition : 0)) << c.fn << " " << c.a << " " << c.b;
    }
}

TEST_F(RecompiledVector, ArithmeticKeepsSubnormalsAndInfinities)
{
    // The product is about 1e-40, below the smallest normal float; it would be zero if subnormals
    // were flushed. 0x116C2 is 71362 steps of 2^-149.
    EXPECT_EQ(fpu("fpu_mul", 1e-20f, 1e-20f), 0x000116C2u);
    EXPECT_EQ(fpu("fpu_add", 0x7F7FFFFFu, 0x7F7FFFFFu), kPlusInfinity);
    EXPECT_EQ(fpu("fpu_neg", 0.0f), 0x80000000u);
    // Negation and absolute value change the sign bit alone, so the payload of a NaN survives.
    // Arithmetic on the NaN could alter it.
    EXPECT_EQ(fpu("fpu_neg", 0x7FC00001u), 0xFFC00001u);
    EXPECT_EQ(fpu("fpu_abs", 0xFFC00001u), 0x7FC00001u);
    EXPECT_EQ(fpu("fpu_sqrt", -0.0f), 0x80000000u);
    EXPECT_EQ(fpu("fpu_sqrt", std::numeric_limits<float>::infinity()), kPlusInfinity);
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(fpu("fpu_sqrt", -4.0f))));
}

// SQRT.S takes its operand from ft whatever fs holds: the assembler's form,
// with the register in fs and ft zero, takes the root of f0.
TEST_F(RecompiledVector, SquareRootReadsItsOperandFromFt)
{
    struct Case {
        const char* fn;
        float f0, f12, f13, root;
    };
    // The three registers hold different squares, so the root tells which one was read: 3 means
    // f0, 4 means f12 and 5 would mean f13.
    const Case cases[] = {
        {"fpu_sqrt", 9.0f, 16.0f, 25.0f, 4.0f},
        {"fpu_sqrt_assembler_form", 9.0f, 16.0f, 25.0f, 3.0f},
        {"fpu_sqrt_assembler_form", -0.0f, 16.0f, 25.0f, -0.0f},
        {"fpu_sqrt_both_fields", 9.0f, 16.0f, 25.0f, 4.0f},
    };
    for (const Case& c : cases) {
        // Set for each case because the helper does not write f0 and the call before left its
        // result there.
        ctx.fpr[0] = bitsOf(c.f0);
        EXPECT_EQ(fpu(c.fn, c.f12, c.f13), bitsOf(c.root)) << c.fn << " f0 " << c.f0;
    }
}

TEST_F(RecompiledVector, RegisterMovesAndTheControlWord)
{
    // The upper half is marked first to show that MFC1 leaves it alone. The low half receives the
    // word sign-extended to 64 bits, as the two values with bit 31 set and clear show.
    ctx.gpr[2].u64[1] = 0x77;
    fpu("fpu_mfc1", 0x80000000u);
    EXPECT_EQ(ctx.gpr[2].u64[0], 0xFFFFFFFF80000000ull);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0x77u);
    fpu("fpu_mfc1", 0x3F800000u);
    EXPECT_EQ(ctx.gpr[2].u64[0], 0x3F800000u);
    ctx.fcr31 = kCondition | kDivideByZero;
    program.call("fpu_clear_control");
    EXPECT_EQ(ctx.fcr31, 0u);
}

TEST_F(RecompiledVector, BranchLikelyOnTheCondition)
{
    // The two calls after this share the condition, so the same value of C is seen by the branch
    // on true and the branch on false.
    ctx.fcr31 = 0;
    EXPECT_EQ(program.call("fpu_bc1tl"), 10u) << "not taken: the slot is skipped";
    EXPECT_EQ(program.call("fpu_bc1fl"), 1u) << "taken: the slot runs";
    ctx.fcr31 = kCondition;
    EXPECT_EQ(program.call("fpu_bc1tl"), 1u);
    EXPECT_EQ(program.call("fpu_bc1fl"), 10u);
    // The slot sets C; the branch had already read it clear.
    ctx.fcr31 = 0;
    ctx.fpr[12] = bitsOf(1.0f);
    EXPECT_EQ(program.call("fpu_bc1t_old_condition"), 10u);
    EXPECT_NE(ctx.fcr31 & kCondition, 0u);
}

GuestRegister128 zero() { return GuestRegister128{_mm_setzero_si128()}; }

// The first value goes to lane 0, the lowest halfword, and lanes without a value stay zero. Takes
// at most eight values.
GuestRegister128 halves(std::initializer_list<uint16_t> values)
{
    GuestRegister128 r = zero();
    int i = 0;
    for (uint16_t v : values)
        r.u16[i++] = v;
    return r;
}

// w0 is the lowest word, so the arguments read in the reverse of a 128-bit hexadecimal number.
GuestRegister128 words(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    GuestRegister128 r = zero();
    r.u32[0] = w0;
    r.u32[1] = w1;
    r.u32[2] = w2;
    r.u32[3] = w3;
    return r;
}

// Gives each byte a distinct value, so a result shows where its bytes came from: 0x10 yields 0x10
// in byte 0 up to 0x1F in byte 15.
GuestRegister128 bytesFrom(uint8_t first)
{
    GuestRegister128 r = zero();
    for (int i = 0; i < 16; ++i)
        r.u8[i] = uint8_t(first + i);
    return r;
}

void expectWords(const GuestRegister128& r, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3, const char* what)
{
    EXPECT_EQ(r.u32[0], w0) << what;
    EXPECT_EQ(r.u32[1], w1) << what;
    EXPECT_EQ(r.u32[2], w2) << what;
    EXPECT_EQ(r.u32[3], w3) << what;
}

TEST_F(RecompiledVector, MmiHalfwordLanes)
{
    // The lanes hold, as signed numbers, 32767, -1, 1, -32768, -16, 256, 384 and 0. Later steps
    // use these for wrapping, sign, clamping and packing.
    const GuestRegister128 a = halves({0x7FFF, 0xFFFF, 0x0001, 0x8000, 0xFFF0, 0x0100, 0x0180, 0x0000});
    const GuestRegister128 one = halves({1, 1, 1, 1, 1, 1, 1, 1});
    // Lane 0 wraps to 0x8000 without saturating. Lane 1 wraps from 0xFFFF to 0, and lane 2 would
    // be 3 and not 2 if its carry leaked.
    const GuestRegister128 sum = mmi("mmi_paddh", a, one);
    EXPECT_EQ(sum.u16[0], 0x8000);
    EXPECT_EQ(sum.u16[1], 0x0000);
    EXPECT_EQ(sum.u16[2], 0x0002) << "no carry between lanes";

    const GuestRegister128 positive = mmi("mmi_pcgth_zero", a, zero());
    const uint16_t expectPositive[8] = {0xFFFF, 0, 0xFFFF, 0, 0, 0xFFFF, 0xFFFF, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(positive.u16[i], expectPositive[i]) << i;
    // The shifts take their operand from rt, so rs is passed as zero. The logical shift turns a
    // mask of 0xFFFF into 1, and the arithmetic one spreads the sign of 0x8000 over the whole
    // lane.
    const GuestRegister128 ones = mmi("mmi_psrlh15", zero(), positive);
    EXPECT_EQ(ones.u16[0], 1);
    EXPECT_EQ(ones.u16[1], 0);
    EXPECT_EQ(mmi("mmi_psrah15", zero(), a).u16[3], 0xFFFF);
    EXPECT_EQ(mmi("mmi_psrlh17", zero(), a).u16[0], 0x3FFF) << "a count of 17 shifts halfwords by 1";

    // Maximum with 0 and then minimum with 255 clamps signed halfwords to a byte: -16 becomes 0
    // and 256 becomes 255. The pack needs this done first, as it keeps low bytes and does not
    // saturate.
    const GuestRegister128 clampedLow = mmi("mmi_pmaxh_zero", a, zero());
    EXPECT_EQ(clampedLow.u16[4], 0) << "-16 clamps to 0";
    const GuestRegister128 clamped = mmi("mmi_pminh", clampedLow, halves({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(clamped.u16[5], 0x00FF);
    const GuestRegister128 packed = mmi("mmi_ppacb", clamped, a);
    EXPECT_EQ(packed.u8[6], 0x80) << "rt's low bytes first: 0x0180 packs to 0x80";
    EXPECT_EQ(packed.u8[8 + 5], 0xFF) << "rs's low bytes in the upper half";
}

TEST_F(RecompiledVector, MmiInterleavesAndCopies)
{
    // One marked byte in each half tells the two instructions apart: the lower one widens byte 0,
    // the upper one byte 8, and the zero in rs fills the high byte of the halfword.
    GuestRegister128 b = zero();
    b.u8[0] = 0xFF;
    b.u8[8] = 0x12;
    EXPECT_EQ(mmi("mmi_pextlb_zero", zero(), b).u16[0], 0x00FF);
    EXPECT_EQ(mmi("mmi_pextub_zero", zero(), b).u16[0], 0x0012);

    const GuestRegister128 low = words(1, 2, 3, 4), high = words(5, 6, 7, 8);
    // rt supplies the even words of an interleave and rs the odd ones, so passing high as rs gives
    // 1, 5, 2, 6.
    expectWords(mmi("mmi_pextlw", high, low), 1, 5, 2, 6, "pextlw");
    expectWords(mmi("mmi_pextuw", high, low), 3, 7, 4, 8, "pextuw");
    expectWords(mmi("mmi_pcpyld", high, low), 1, 2, 5, 6, "pcpyld");
    // The operands are swapped here because this copy puts the upper half of rs in the low half of
    // the result, while the one above puts rt there.
    expectWords(mmi("mmi_pcpyud", low, high), 3, 4, 7, 8, "pcpyud");
    expectWords(mmi("mmi_pnor", words(0xF0F0F0F0, 0, 0, 0), words(0x0F0F0000, 0, 0, 1)), 0x0000F0F, ~0u, ~0u, ~1u,
                "pnor");
}

TEST_F(RecompiledVector, QfsrvFunnelShifts)
{
    // The shift works on 32 bytes with rs above rt and keeps the lowest 16. With these operands
    // they count from 0x00 to 0x1F, so for whole-byte shifts byte i of the result is i plus the
    // number of bytes shifted.
    const GuestRegister128 rt = bytesFrom(0x00), rs = bytesFrom(0x10);
    const GuestRegister128 same = mmi("mmi_qfsrv", rs, rt, 0);
    EXPECT_EQ(same.u64[0], rt.u64[0]);
    EXPECT_EQ(same.u64[1], rt.u64[1]);

    const GuestRegister128 eight = mmi("mmi_qfsrv", rs, rt, 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(eight.u8[i], i + 1) << "sa 8, byte " << i;
    // 120 bits are 15 bytes, which leaves the last byte of rt followed by the first 15 of rs.
    const GuestRegister128 last = mmi("mmi_qfsrv", rs, rt, 120);
    EXPECT_EQ(last.u8[0], 0x0F);
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(last.u8[i], 0x10 + i - 1) << "sa 120, byte " << i;

    // Four bits: the low nibble of rs.b0 moves into the top of the result.
    const GuestRegister128 nibble = mmi("mmi_qfsrv", bytesFrom(0xA5), bytesFrom(0x00), 4 | 0x80);
    EXPECT_EQ(ctx.sa, 4u);
    EXPECT_EQ(nibble.u8[0], 0x10);
    EXPECT_EQ(nibble.u8[15], 0x50);

    // MTSAB turns a byte address into SA: the 16 bytes that start there.
    const GuestRegister128 fromAddress = mmi("mmi_qfsrv_bytes", rs, rt, 0x200003);
    EXPECT_EQ(ctx.sa, 24u);
    EXPECT_EQ(fromAddress.u8[0], 3);
    EXPECT_EQ(fromAddress.u8[15], 0x12);
}

TEST_F(RecompiledVector, Vu0ResultsAimedAtVf0GoToTheSink)
{
    setVf(1, 1.0f, 2.0f, 3.0f, 4.0f);
    setVf(2, 10.0f, 20.0f, 30.0f, 40.0f);
    // Cleared first so that the zeros expected in y, z and w show the instruction's mask at work.
    // VF0 itself has to keep its constant 0, 0, 0, 1, since other instructions read it.
    ctx.vfZeroSink.v = _mm_setzero_ps();
    program.call("vu_add_into_vf0");
    expectVf(ctx.vf[0], 0.0f, 0.0f, 0.0f, 1.0f, "VF0");
    expectVf(ctx.vfZeroSink, 11.0f, 0.0f, 0.0f, 0.0f, "sink");
}

TEST_F(RecompiledVector, Vu0MatrixTimesVectorKeepsTheUnmaskedLanes)
{
    setVf(4, 1.0f, 2.0f, 3.0f, 100.0f);
    setVf(5, 4.0f, 5.0f, 6.0f, 200.0f);
    setVf(6, 7.0f, 8.0f, 9.0f, 300.0f);
    // VF8 is both the vector and the destination. The large w values in the columns and the 99 in
    // the accumulator would show up in the result if a step wrote the w lane.
    setVf(8, 0.5f, -1.0f, 2.0f, 42.0f);
    ctx.acc.f[3] = 99.0f;
    program.call("vu_matrix_vector");
    // The sums are grouped in the order the instructions accumulate them. By hand x is 0.5 - 4 +
    // 14 = 10.5, and y and z come to 12 and 13.5.
    const float x = (1.0f * 0.5f + 4.0f * -1.0f) + 7.0f * 2.0f;
    const float y = (2.0f * 0.5f + 5.0f * -1.0f) + 8.0f * 2.0f;
    const float z = (3.0f * 0.5f + 6.0f * -1.0f) + 9.0f * 2.0f;
    expectVf(ctx.vf[8], x, y, z, 42.0f, "VF8");
    EXPECT_EQ(ctx.acc.f[3], 99.0f);
}

TEST_F(RecompiledVector, Vu0Vf0wIsOneAndProductsRoundBeforeSums)
{
    setVf(1, 1.5f, -2.0f, 0.25f, 8.0f);
    ctx.acc.v = _mm_setzero_ps();
    setVf(4, 0, 0, 0, 0);
    // Ten in x alone separates the accumulator from the product: x becomes 10 + 1.5 and the other
    // lanes come out as fs times one.
    ctx.acc.f[0] = 10.0f;
    program.call("vu_madd_vf0w");
    expectVf(ctx.vf[3], 11.5f, -2.0f, 0.25f, 8.0f, "ACC + fs * 1.0");

    setVf(1, 1.1f, 2.3f, 3.7f, 9.0f);
    program.call("vu_dot");
    // These values are inexact, so the last bit depends on rounding each product and then each sum
    // in this order. A fused multiply-add, in the generated code or in this expression, could give
    // other bits.
    const float expected = (1.1f * 1.1f + 2.3f * 2.3f) + 3.7f * 3.7f;
    EXPECT_EQ(bitsOf(ctx.vf[3].f[0]), bitsOf(expected));
}

TEST_F(RecompiledVector, Vu0SquareRootsIntoQ)
{
    struct Case {
        float x, root;
    };
    const float nan = std::bit_cast<float>(0x7FC00000u), inf = std::numeric_limits<float>::infinity();
    // Negative inputs, NaN and both zeros all give +0.0, and the comparison by bits would catch a
    // -0.0.
    for (const Case& c : {Case{-4.0f, 0.0f}, Case{-0.0f, 0.0f}, Case{0.0f, 0.0f}, Case{nan, 0.0f}, Case{4.0f, 2.0f},
                          Case{inf, inf}}) {
        setVf(1, c.x, 0, 0, 0);
        const uint64_t v0 = program.call("vu_sqrt");
        EXPECT_EQ(bitsOf(ctx.q), bitsOf(c.root)) << c.x;
        EXPECT_EQ(v0, uint64_t(int64_t(int32_t(bitsOf(c.root))))) << "CFC2 of Q, sign-extended";
    }
    setVf(2, 2.0f, 4.0f, -6.0f, 8.0f);
    // A zero input gives 0 and not infinity, the same as an infinite input does.
    for (const Case& c : {Case{4.0f, 0.5f}, Case{0.0f, 0.0f}, Case{-1.0f, 0.0f}, Case{nan, 0.0f}, Case{inf, 0.0f}}) {
        setVf(1, c.x, 0, 0, 0);
        program.call("vu_rsqrt_scale");
        EXPECT_EQ(bitsOf(ctx.q), bitsOf(c.root)) << c.x;
        // The y lane of VF2 is 4, so a root of 0.5 gives 2. A stale Q would show in the next case,
        // which expects 0.
        EXPECT_EQ(ctx.vf[3].f[1], 4.0f * c.root) << "VMULq sees the new Q at once";
    }
    // The roots above are never negative, so their sign extension only adds zeros. -1.0 has bit 31
    // set and shows the upper bits filled with ones.
    ctx.q = -1.0f;
    ctx.gpr[2].u64[1] = 0x66;
    EXPECT_EQ(program.call("vu_read_q"), 0xFFFFFFFFBF800000ull);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0x66u);
}

TEST_F(RecompiledVector, Vu0CrossProductPair)
{
    setVf(1, 1.0f, 2.0f, 3.0f, 0.0f);
    setVf(2, 4.0f, 5.0f, 6.0f, 0.0f);
    // The 7 in w lies outside the product and has to survive it. The other lanes come to -3, 6 and
    // -3.
    setVf(3, 0, 0, 0, 7.0f);
    program.call("vu_cross");
    expectVf(ctx.vf[3], 2.0f * 6.0f - 3.0f * 5.0f, 3.0f * 4.0f - 1.0f * 6.0f, 1.0f * 5.0f - 2.0f * 4.0f, 7.0f,
             "a x b");
}

TEST_F(RecompiledVector, Vu0MaxMinAndMasks)
{
    const float nan = std::bit_cast<float>(0x7FC00000u);
    // When either operand is a NaN the second one is the result, as with the host's MAXPS and
    // MINPS. So max of NaN and 2 is 2, while a NaN as the broadcast operand below fills every
    // lane; swapping the operands would change both.
    setVf(1, nan, 1.0f, 5.0f, -3.0f);
    setVf(2, 2.0f, 0, 0, 0);
    program.call("vu_max_x");
    expectVf(ctx.vf[3], 2.0f, 2.0f, 5.0f, 2.0f, "max");
    setVf(1, 1.0f, 2.0f, 3.0f, 4.0f);
    setVf(2, nan, 0, 0, 0);
    program.call("vu_mini_x");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isnan(ctx.vf[3].f[i])) << i;

    setVf(1, 1.0f, 2.0f, 3.0f, 4.0f);
    setVf(2, 10.0f, 20.0f, 30.0f, 40.0f);
    setVf(3, -1.0f, -2.0f, -3.0f, -4.0f);
    program.call("vu_add_masked");
    expectVf(ctx.vf[3], 11.0f, -2.0f, 33.0f, -4.0f, "xz only");
}

TEST_F(RecompiledVector, Vu0MovesAndMemory)
{
    ctx.gpr[5].u64[0] = 0x1111111122222222ull;
    ctx.gpr[5].u64[1] = 0x3333333344444444ull;
    // Cleared so that both halves checked below must have come back through the vector register.
    ctx.gpr[2] = zero();
    program.call("vu_gpr_roundtrip");
    EXPECT_EQ(ctx.vf[1].u32[3], 0x33333333u);
    EXPECT_EQ(ctx.gpr[2].u64[1], 0x3333333344444444ull);
    EXPECT_EQ(ctx.gpr[2].u64[0], 0x1111111122222222ull);

    for (int i = 0; i < 16; ++i)
        program.rdram[0x200000 + i] = uint8_t(i);
    // Neither address is a multiple of 16. The quadword accesses drop the low four bits, so the
    // load starts at 0x200000 and the store at 0x70000000, which puts the last word at 0x7000000C.
    program.call("vu_memory", {0x200008, 0x70000004});
    EXPECT_EQ(ctx.vf[1].u32[0], 0x03020100u);
    EXPECT_EQ(program.runtime().memory.read32(0x7000000C), 0x0F0E0D0Cu);
}

TEST_F(RecompiledVector, Vu0FixedPointConversionsScaleExactly)
{
    // The conversion divides by 2^12, so 4096 becomes 1 and -12288 becomes -3. Dividing the same
    // inputs by 2^15 gives 2^-3 and -0.375.
    ctx.vf[1].u32[0] = 1;
    ctx.vf[1].u32[1] = 4096;
    ctx.vf[1].u32[2] = uint32_t(-3 * 4096);
    ctx.vf[1].u32[3] = 0x7FFFFFFF;
    // 0x7FFFFFFF has no float of its own: it converts to 2^31, then scales.
    program.call("vu_itof12");
    expectVf(ctx.vf[3], 0x1p-12f, 1.0f, -3.0f, 0x1p19f, "itof12");
    program.call("vu_itof15");
    expectVf(ctx.vf[3], 0x1p-15f, 0x1p-3f, -0.375f, 0x1p16f, "itof15");

    // Scaled by 16 before truncation: 1.5 gives 24, 0.03125 gives 0.5 and so 0, and 1e10
    // saturates.
    setVf(1, 1.5f, -2.0f, 0.03125f, 1e10f);
    program.call("vu_ftoi4");
    // The register holds integers after the conversion, so its bits are reinterpreted and not
    // converted again.
    expectWords(GuestRegister128{_mm_castps_si128(ctx.vf[3].v)}, 24, uint32_t(-32), 0, 0x7FFFFFFF, "ftoi4");
}

TEST_F(RecompiledVector, MxcsrIsUnchangedAfterARun)
{
    const uint32_t mxcsr = _mm_getcsr();
    // The inputs are picked to leave the ordinary path: a zero divisor and a value too large for
    // an integer. Exception flags may differ afterwards, so the check covers the control bits
    // alone.
    fpu("fpu_div", 1.0f, 0.0f);
    fpu("fpu_to_int", 1e30f);
    setVf(1, 4.0f, 0, 0, 0);
    program.call("vu_sqrt");
    program.call("vu_rsqrt_scale");
    EXPECT_EQ(_mm_getcsr() & kMxcsrControl, mxcsr & kMxcsrControl);
}

}  // namespace
