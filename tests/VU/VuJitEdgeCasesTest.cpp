// The instruction edge cases of the handlers as small VU1 programs, on
// both back ends: each case's one instruction on preset VF1/VF2, then the FDIV
// and EFU waits, and the status and MAC flags read into VI14 and VI13; the
// value the case names must be the expected one on the recompiler and on the
// interpreter alike.
#include "VuBackEnds.h"

#include "Config.h"

#include <bit>

namespace {

using namespace vu_test;
namespace vu = lyr::test::vu;

// Cases compare raw bit patterns rather than floats, so -0 and 0 count as different and a result
// off by one bit fails.
constexpr uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
// The largest finite magnitudes stand where IEEE division would give an infinity: the VU has none,
// so dividing by zero leaves one of these in Q.
constexpr uint32_t kNegZero = 0x80000000, kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF;

enum class Seen { Vf3, Vf4, Q, P, R, Clip, Status, Mac };

// Filled by position, so the order of the fields matters to every row of kCases. Operand words a
// row leaves out are zero: {kNegZero} is -0 in x and 0 in y, z and w.
struct Case {
    const char* what;
    uint32_t upper;  // with VF3 as the register it writes
    uint32_t lower;  // with VF4 as Ft where it writes
    uint32_t vf1[4];
    uint32_t vf2[4];
    Seen seen;
    // Index 0 to 3 for x to w; seenValue ignores it for the other kinds.
    int field;  // of VF3 / VF4
    uint32_t expected;
};

// The conversions and ABS write Ft, not Fd, so their rows pass 0 as fd and 3 as ft to land in VF3
// like the rest.
uint32_t up(const char* name, uint32_t dest, uint32_t fd, uint32_t fs, uint32_t ft)
{
    vu::Op op;
    op.dest = dest;
    op.fd = fd;
    op.fs = fs;
    op.ft = ft;
    return vu::upper(name, op);
}

// fsf and ftf pick the one field a scalar instruction reads, 0 to 3 for x to w: the SQRT rows pass
// ftf 1 and so take the -4 from VF2.y.
uint32_t low(const char* name, uint32_t dest, uint32_t fs, uint32_t fsf, uint32_t ft, uint32_t ftf, int32_t imm = 0)
{
    vu::Op op;
    op.dest = dest;
    op.fs = fs;
    op.fsf = fsf;
    op.ft = ft;
    op.ftf = ftf;
    op.imm = imm;
    return vu::lower(name, op);
}

// A macro because it must expand to a braced list that initialises an array member; a function
// cannot return an array. Integer arguments become floats first, so F4(1, 0, 0, 0) holds
// 0x3F800000 in x.
#define F4(a, b, c, d) {bitsOf(a), bitsOf(b), bitsOf(c), bitsOf(d)}
const uint32_t kNop = vu::kUpperNop, kLNop = vu::kLowerNop;
// What VF3 and VF4 hold before: a write that does not happen shows.
const uint32_t kSentinel[4] = {0x12345678, 0x12345678, 0x12345678, 0x12345678};

// MAC holds the zero bits in 0 to 3 and the sign bits in 4 to 7, with w lowest and x highest in
// each group. In the first row x is -0 (0x88), y is 2 (nothing), z is 0 (0x02) and w is -3 (0x10),
// together 0x9A.
const Case kCases[] = {
    // MAC and status of the FMAC family.
    {"(-0, 2, 0, -3): MAC 0x9A", up("ADD", vu::XYZW, 3, 1, 2), kLNop, {kNegZero, bitsOf(1), 0, bitsOf(-1)},
     {kNegZero, bitsOf(1), 0, bitsOf(-2)}, Seen::Mac, 0, 0x9A},
    {"(-0, 2, 0, -3): Z S ZS SS", up("ADD", vu::XYZW, 3, 1, 2), kLNop, {kNegZero, bitsOf(1), 0, bitsOf(-1)},
     {kNegZero, bitsOf(1), 0, bitsOf(-2)}, Seen::Status, 0, 0xC3},
    {"single field y negative: MAC 0x40", up("SUB", vu::Y, 3, 1, 2), kLNop, F4(1, 1, 1, 1), F4(2, 2, 2, 2), Seen::Mac,
     0, 0x40},
    {"MAX leaves the flags", up("MAX", vu::XYZW, 3, 1, 2), kLNop, F4(-1, -1, -1, -1), F4(-2, -2, -2, -2),
     Seen::Mac, 0, 0},
    // Conversions, ABS, CLIP.
    {"FTOI0 3e9", up("FTOI0", vu::X, 0, 1, 3), kLNop, F4(3e9f, 0, 0, 0), {}, Seen::Vf3, 0, 0x7FFFFFFF},
    {"FTOI0 -3e9", up("FTOI0", vu::X, 0, 1, 3), kLNop, F4(-3e9f, 0, 0, 0), {}, Seen::Vf3, 0, 0x80000000},
    {"FTOI0 -1.5", up("FTOI0", vu::X, 0, 1, 3), kLNop, F4(-1.5f, 0, 0, 0), {}, Seen::Vf3, 0, 0xFFFFFFFF},
    {"FTOI4 1.0", up("FTOI4", vu::X, 0, 1, 3), kLNop, F4(1, 0, 0, 0), {}, Seen::Vf3, 0, 16},
    {"ITOF4 24", up("ITOF4", vu::X, 0, 1, 3), kLNop, {24, 0, 0, 0}, {}, Seen::Vf3, 0, bitsOf(1.5f)},
    {"ITOF0 -1", up("ITOF0", vu::X, 0, 1, 3), kLNop, {0xFFFFFFFF, 0, 0, 0}, {}, Seen::Vf3, 0, bitsOf(-1)},
    {"ABS -0", up("ABS", vu::XYZW, 0, 1, 3), kLNop, {kNegZero, 0, 0, 0}, {}, Seen::Vf3, 0, 0},
    {"CLIP x above, y below", up("CLIP", vu::XYZ, 0, 1, 2), kLNop, F4(2, -2, 0.5f, 7), F4(0, 0, 0, -1), Seen::Clip,
     0, 0x09},
    {"CLIP of a denormal against w 0", up("CLIP", vu::XYZ, 0, 1, 2), kLNop, {1, 0x80000001, 0, 0}, {}, Seen::Clip,
     0, 0},
    // FDIV: values and I/D flags.
    {"DIV 1/-0: Q", kNop, low("DIV", 0, 1, 0, 2, 0), F4(1, 0, 0, 0), {kNegZero}, Seen::Q, 0, kNegMax},
    {"DIV 1/-0: D DS", kNop, low("DIV", 0, 1, 0, 2, 0), F4(1, 0, 0, 0), {kNegZero}, Seen::Status, 0, 0x820},
    {"DIV 0/0: Q", kNop, low("DIV", 0, 1, 0, 2, 0), {}, {}, Seen::Q, 0, kMax},
    {"DIV 0/0: I IS", kNop, low("DIV", 0, 1, 0, 2, 0), {}, {}, Seen::Status, 0, 0x410},
    {"DIV -0/-0: Q", kNop, low("DIV", 0, 1, 0, 2, 0), {kNegZero}, {kNegZero}, Seen::Q, 0, kMax},
    {"SQRT -4: Q", kNop, low("SQRT", 0, 0, 0, 2, 1), {}, F4(0, -4, 0, 0), Seen::Q, 0, bitsOf(2)},
    {"SQRT -4: I IS", kNop, low("SQRT", 0, 0, 0, 2, 1), {}, F4(0, -4, 0, 0), Seen::Status, 0, 0x410},
    {"RSQRT 1/sqrt(-0): D DS", kNop, low("RSQRT", 0, 1, 0, 2, 0), F4(1, 0, 0, 0), {kNegZero}, Seen::Status, 0,
     0x820},
    {"RSQRT 1/sqrt(-0): Q", kNop, low("RSQRT", 0, 1, 0, 2, 0), F4(1, 0, 0, 0), {kNegZero}, Seen::Q, 0, kMax},
    {"RSQRT 2/sqrt(-4): Q", kNop, low("RSQRT", 0, 1, 0, 2, 0), F4(2, 0, 0, 0), F4(-4, 0, 0, 0), Seen::Q, 0,
     bitsOf(1)},
    {"RSQRT 2/sqrt(-4): I IS", kNop, low("RSQRT", 0, 1, 0, 2, 0), F4(2, 0, 0, 0), F4(-4, 0, 0, 0), Seen::Status, 0,
     0x410},
    // Moves and the random register.
    {"RINIT -2.5", kNop, low("RINIT", 0, 1, 0, 0, 0), F4(-2.5f, 0, 0, 0), {}, Seen::R, 0, bitsOf(1.25f)},
    {"MR32.x", kNop, low("MR32", vu::X, 1, 0, 4, 0), F4(1, 2, 3, 4), {}, Seen::Vf4, 0, bitsOf(2)},
    {"MR32.w", kNop, low("MR32", vu::W, 1, 0, 4, 0), F4(1, 2, 3, 4), {}, Seen::Vf4, 3, bitsOf(1)},
    // Flags.
    {"FSSET 0x0C0", kNop, low("FSSET", 0, 0, 0, 0, 0, 0x0C0), {}, {}, Seen::Status, 0, 0x0C0},
    // The EFU, as the interpreter computes it.
    {"ESQRT -4 passes through", kNop, low("ESQRT", 0, 1, 0, 0, 0), F4(-4, 0, 0, 0), {}, Seen::P, 0, bitsOf(-4)},
    {"ERCPR 0", kNop, low("ERCPR", 0, 1, 0, 0, 0), {}, {}, Seen::P, 0, 0},
    {"ERSQRT 0", kNop, low("ERSQRT", 0, 1, 0, 0, 0), {}, {}, Seen::P, 0, 0},
    {"ESADD (1, 2, 3)", kNop, low("ESADD", vu::XYZ, 1, 0, 0, 0), F4(1, 2, 3, 9), {}, Seen::P, 0, bitsOf(14)},
    {"ELENG (3, 4, 0)", kNop, low("ELENG", vu::XYZ, 1, 0, 0, 0), F4(3, 4, 0, 9), {}, Seen::P, 0, bitsOf(5)},
    {"ESUM (1, 2, 3, 4)", kNop, low("ESUM", vu::XYZW, 1, 0, 0, 0), F4(1, 2, 3, 4), {}, Seen::P, 0, bitsOf(10)},
    {"ESUM of VF0", kNop, low("ESUM", vu::XYZW, 0, 0, 0, 0), {}, {}, Seen::P, 0, bitsOf(1)},
    {"EATAN 1: pi/4", kNop, low("EATAN", 0, 1, 0, 0, 0), F4(1, 0, 0, 0), {}, Seen::P, 0, bitsOf(0.78539819f)},
    {"EATANxy, zero divisor", kNop, low("EATANxy", vu::XYZW, 1, 0, 0, 0), F4(1, -1, 0, 0), {}, Seen::P, 0, 0},
    {"ESIN 0", kNop, low("ESIN", 0, 1, 0, 0, 0), {}, {}, Seen::P, 0, 0},
};

class VuJitEdgeCases : public VuJitTest {
protected:
    void SetUp() override
    {
        VuJitTest::SetUp();
        // EmuConfig is shared by the whole test process, so the old value is kept before the bit
        // is cleared.
        savedSpeedHacks = EmuConfig.SpeedHacks;
        EmuConfig.SpeedHacks &= ~(1u << 3);  // exact status flags
    }
    void TearDown() override { EmuConfig.SpeedHacks = savedSpeedHacks; }

    decltype(EmuConfig.SpeedHacks) savedSpeedHacks{};
};

uint32_t seenValue(const VuOutcome& o, const Case& c)
{
    switch (c.seen) {
    case Seen::Vf3: return o.vf[3][c.field];
    case Seen::Vf4: return o.vf[4][c.field];
    // The signs of both operands decide Q on a zero divisor: 1/-0 gives kNegMax, while in -0/-0
    // they cancel to kMax.
    case Seen::Q: return o.q;
    case Seen::P: return o.p;
    // RINIT keeps only the 23 mantissa bits, under the exponent of 1.0: -2.5 is 0xC0200000, which
    // becomes 0x3FA00000, or 1.25.
    case Seen::R: return o.r;
    // CLIP shifts in six bits per judgement, and 24 bits hold four. With |w| = 1, x = 2 sets bit 0
    // and y = -2 sets bit 3: 0x09.
    case Seen::Clip: return o.clip & 0xFFFFFF;
    case Seen::Status: return o.vi[14];
    case Seen::Mac: return o.vi[13];
    }
    return 0;
}

TEST_F(VuJitEdgeCases, EachCaseOnBothBackEnds)
{
    for (const Case& c : kCases) {
        // New for each case, so registers and flags of one row cannot reach the next.
        VuBackEnds both;
        both.presetVf(1, c.vf1);
        both.presetVf(2, c.vf2);
        both.presetVf(3, kSentinel);
        both.presetVf(4, kSentinel);
        // The mask for the FMAND below: all ones, so VI13 receives the whole MAC value.
        both.presetVi(12, 0xFFFF);
        // Several EFU rows expect 0; a nonzero P beforehand shows that the instruction really
        // wrote it.
        both.presetP(bitsOf(7));
        vu::Program& p = both.program();
        p.pair(c.upper, c.lower);
        p.pair(kNop, low("WAITQ", 0, 0, 0, 0, 0));
        p.pair(kNop, low("WAITP", 0, 0, 0, 0, 0));
        // Flags leave the FMAC pipeline some cycles after their instruction; without these empty
        // pairs the reads below could see the older ones.
        for (int k = 0; k < 5; ++k)
            p.pair(kNop, kLNop);
        p.pair(kNop, low("FSAND", 0, 0, 0, 14, 0, 0xFFF));
        p.pair(kNop, low("FMAND", 0, 12, 0, 13, 0));
        // The E bit lets one more pair run before the program stops, which is why an empty pair
        // follows.
        p.pair(kNop, kLNop, vu::kE);
        p.pair(kNop, kLNop);
        VuOutcome jit = both.runJit(0, false);
        VuOutcome oracle = both.runInterpreter(0, kVu1SliceCycles, false);
        EXPECT_EQ(seenValue(jit, c), c.expected) << c.what << " (recompiler)";
        EXPECT_EQ(seenValue(oracle, c), c.expected) << c.what << " (interpreter)";
        // Cycle counts are left out of the comparison; the remaining state must match, which also
        // catches a side effect outside the value the case names.
        jit.cycles = oracle.cycles = 0;
        EXPECT_TRUE(jit == oracle) << c.what << differences(jit, oracle);
    }
}

} // namespace
