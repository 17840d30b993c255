// VU0 macro mode: packed binary32 SSE code on the context's VF registers,
// ACC and Q. Lane masks are blends; a result aimed at VF0 goes to vfZeroSink;
// products are rounded before they are added (never fused); no flags.
#include "Translate.h"

namespace recomp {

namespace {

using namespace text;
using O = Opcode;

// Control register numbers as found in the rd field of cfc2 and ctc2. The flag range 16 to 18 is
// inclusive.
constexpr unsigned kQControlRegister = 22;
constexpr unsigned kFirstFlagRegister = 16, kLastFlagRegister = 18;

// Names a whole vector register and makes no exception for VF0, so it suits reads. A write must go
// through vfDest or test for register 0 itself, as qmtc2 does.
HostCode vf(unsigned reg) { return "ctx->vf[" + std::to_string(reg) + "].v"; }
HostCode fs(const Instruction& in) { return vf(in.fs()); }
HostCode broadcast(const HostCode& value, unsigned lane)
{
    // Multiplying 0x55 (binary 01010101) by the lane repeats its 2-bit index in all four selector
    // fields: lane 2 gives 0xAA, which picks z four times. The value text appears twice in the
    // output, so it must be an expression without side effects.
    return "_mm_shuffle_ps(" + value + ", " + value + ", " + std::to_string(0x55 * lane) + ")";
}
HostCode ftBroadcast(const Instruction& in) { return broadcast(vf(in.ft()), in.vuBroadcast()); }
// Text, not a value: Q is read and copied to all four lanes each time the generated statement
// runs.
const HostCode kQ = "_mm_set1_ps(ctx->q)";
const HostCode kAcc = "ctx->acc.v";

// The instruction's x, y, z, w mask as a blend selector (bit n = lane n).
unsigned blendSelector(const Instruction& in)
{
    const unsigned m = in.vuMask();
    // The instruction keeps x in bit 3 and w in bit 0, while _mm_blend_ps wants x in bit 0, so the
    // four bits are reversed. A mask of 1010 (x and z) becomes 0101, which is 5.
    return ((m >> 3) & 1) | (((m >> 2) & 1) << 1) | (((m >> 1) & 1) << 2) | ((m & 1) << 3);
}

// The register and ACC results of the arithmetic, move and conversion instructions all pass
// through here. dest must be an assignable expression that can also be read, because a partial
// mask blends the new lanes into its old value.
void writeMasked(Translation& out, const Instruction& in, const HostCode& dest, const HostCode& value)
{
    const unsigned selector = blendSelector(in);
    // An empty mask selects no lane, so no code is emitted.
    if (selector == 0)
        return;
    // The result is completed in r before dest is assigned, and the braces let the name r be
    // reused by the next instruction.
    out += "{\n    const __m128 r = " + value + ";\n";
    if (selector == 0xF)
        out += "    " + dest + " = r;\n";
    else
        out += "    " + dest + " = _mm_blend_ps(" + dest + ", r, " + std::to_string(selector) + ");\n";
    out += "}\n";
}

// VF0 never changes: its results land in the sink.
HostCode vfDest(unsigned reg) { return reg == 0 ? "ctx->vfZeroSink.v" : vf(reg); }

// The three destinations differ only in the target. ACC has no hardwired counterpart to VF0, so
// toAcc skips vfDest.
void toFd(Translation& out, const Instruction& in, const HostCode& value) { writeMasked(out, in, vfDest(in.fd()), value); }
void toFt(Translation& out, const Instruction& in, const HostCode& value) { writeMasked(out, in, vfDest(in.ft()), value); }
void toAcc(Translation& out, const Instruction& in, const HostCode& value) { writeMasked(out, in, kAcc, value); }

HostCode add(const HostCode& a, const HostCode& b) { return "_mm_add_ps(" + a + ", " + b + ")"; }
HostCode sub(const HostCode& a, const HostCode& b) { return "_mm_sub_ps(" + a + ", " + b + ")"; }
HostCode mul(const HostCode& a, const HostCode& b) { return "_mm_mul_ps(" + a + ", " + b + ")"; }

// The three operand sources: a whole register, a broadcast lane or Q.
enum class Source { Register, Broadcast, Q };

// The broadcast lane comes from the instruction word, so one Broadcast function serves all four
// lanes. For Q the ft field is not read.
HostCode operand(const Instruction& in, Source source)
{
    switch (source) {
    case Source::Register: return vf(in.ft());
    case Source::Broadcast: return ftBroadcast(in);
    default: return kQ;
    }
}

// The source is a template argument, so each instantiation is an ordinary function that the table
// can hold, and the choice is made before any code is emitted.
template <Source S> void vadd(Translation& out, const Instruction& in) { toFd(out, in, add(fs(in), operand(in, S))); }
template <Source S> void vsub(Translation& out, const Instruction& in) { toFd(out, in, sub(fs(in), operand(in, S))); }
template <Source S> void vmul(Translation& out, const Instruction& in)
{
    // VMULq is Q * fs, operands in that order.
    toFd(out, in, S == Source::Q ? mul(kQ, fs(in)) : mul(fs(in), operand(in, S)));
}
template <Source S> void vmadd(Translation& out, const Instruction& in)
{
    // ACC is only read here; the sum goes to fd. With ACC 10, fs 2 and ft 3, a selected lane gets
    // 16.
    toFd(out, in, add(kAcc, mul(fs(in), operand(in, S))));
}
template <Source S> void vmsub(Translation& out, const Instruction& in)
{
    // The product is subtracted from ACC, not the other way round: with ACC 10, fs 2 and ft 3 the
    // lane gets 4.
    toFd(out, in, sub(kAcc, mul(fs(in), operand(in, S))));
}
// fs wins only when it is greater (smaller); a NaN in fs gives the other value.
template <Source S> void vmax(Translation& out, const Instruction& in) { toFd(out, in, "_mm_max_ps(" + fs(in) + ", " + operand(in, S) + ")"); }
// _mm_min_ps returns its second operand when neither is smaller, so swapping the arguments would
// change the results for NaN and for zeros of opposite sign.
template <Source S> void vmini(Translation& out, const Instruction& in) { toFd(out, in, "_mm_min_ps(" + fs(in) + ", " + operand(in, S) + ")"); }
// From here on the forms ending in a write to ACC under the lane mask; fd is not used.
template <Source S> void vadda(Translation& out, const Instruction& in) { toAcc(out, in, add(fs(in), operand(in, S))); }
template <Source S> void vsuba(Translation& out, const Instruction& in) { toAcc(out, in, sub(fs(in), operand(in, S))); }
template <Source S> void vmula(Translation& out, const Instruction& in) { toAcc(out, in, mul(fs(in), operand(in, S))); }
template <Source S> void vmadda(Translation& out, const Instruction& in)
{
    // ACC is both source and destination. Lanes outside the mask keep their old sum, so successive
    // instructions can accumulate different lanes.
    toAcc(out, in, add(kAcc, mul(fs(in), operand(in, S))));
}
template <Source S> void vmsuba(Translation& out, const Instruction& in)
{
    toAcc(out, in, sub(kAcc, mul(fs(in), operand(in, S))));
}

// Cross-product halves: x: fs.y * ft.z, y: fs.z * ft.x, z: fs.x * ft.y.
HostCode outerProduct(const Instruction& in)
{
    const HostCode a = fs(in), b = vf(in.ft());
    // _MM_SHUFFLE lists lanes from w down to x, so the first selector yields fs as y, z, x, w and
    // the second yields ft as z, x, y, w. Lane w holds fs.w * ft.w, which is stored only if the
    // mask includes w.
    return mul("_mm_shuffle_ps(" + a + ", " + a + ", _MM_SHUFFLE(3, 0, 2, 1))",
               "_mm_shuffle_ps(" + b + ", " + b + ", _MM_SHUFFLE(3, 1, 0, 2))");
}
void vopmula(Translation& out, const Instruction& in) { toAcc(out, in, outerProduct(in)); }
// Completes a cross product when it follows vopmula with the operands swapped. For a = (1, 2, 3)
// and b = (4, 5, 6), vopmula of a, b leaves (12, 12, 5) in ACC; vopmsub of b, a subtracts (15, 6,
// 8), giving (-3, 6, -3).
void vopmsub(Translation& out, const Instruction& in) { toFd(out, in, sub(kAcc, outerProduct(in))); }

void vmove(Translation& out, const Instruction& in) { toFt(out, in, fs(in)); }
void vmr32(Translation& out, const Instruction& in)
{
    // Rotates the lanes down by one, with x wrapping round to w: (1, 2, 3, 4) becomes (2, 3, 4,
    // 1). The destination is ft, as for the other one-operand instructions.
    toFt(out, in, "_mm_shuffle_ps(" + fs(in) + ", " + fs(in) + ", _MM_SHUFFLE(0, 3, 2, 1))");
}
void vabs(Translation& out, const Instruction& in)
{
    // Clears only the sign bit of each lane, so -0.0 becomes +0.0 and a NaN stays a NaN.
    toFt(out, in, "_mm_and_ps(" + fs(in) + ", _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)))");
}

template <int Fraction> void vitof(Translation& out, const Instruction& in)
{
    // The lanes hold 32-bit integers in a float register, so the first cast only relabels the bits
    // and _mm_cvtepi32_ps does the conversion. With Fraction 4, the integer 80 becomes 80 * 1/16 =
    // 5.0; with Fraction 0 no multiplication is emitted.
    HostCode value = "_mm_cvtepi32_ps(_mm_castps_si128(" + fs(in) + "))";
    if (Fraction)
        value = mul(value, "_mm_set1_ps(1.0f / " + std::to_string(1 << Fraction) + ".0f)");  // 2^-n exactly
    toFt(out, in, value);
}

template <int Fraction> void vftoi(Translation& out, const Instruction& in)
{
    // The scaling and conversion are left to the runtime helper, which gets the number of fraction
    // bits as a literal. Its result must be a __m128, since writeMasked stores it in one.
    toFt(out, in, "gen::floatToFixed(" + fs(in) + ", " + std::to_string(Fraction) + ")");
}

// Names a single float of a register, for the scalar instructions that write Q. Register 1, lane 2
// gives ctx->vf[1].f[2].
HostCode lane(const HostCode& reg, unsigned index) { return "ctx->vf[" + reg + "].f[" + std::to_string(index) + "]"; }

// Q = sqrt(x) for x > 0, else +0.0 (negatives, zeros and NaN alike).
void vsqrt(Translation& out, const Instruction& in)
{
    out += "{\n    const float x = " + lane(std::to_string(in.ft()), in.vuFtLane()) + ";\n";
    out += "    ctx->q = x > 0.0f ? __builtin_sqrtf(x) : 0.0f;\n}\n";
}

void vrsqrt(Translation& out, const Instruction& in)
{
    out += "{\n    const float x = " + lane(std::to_string(in.ft()), in.vuFtLane()) + ";\n";
    // Divides the chosen fs lane by the root of the chosen ft lane: fs 6 and ft 4 give 3. The test
    // on x also covers NaN, which fails any comparison, so Q becomes 0 for it as for zero and
    // negative values.
    out += "    ctx->q = x > 0.0f ? " + lane(std::to_string(in.fs()), in.vuFsLane()) + " / __builtin_sqrtf(x) : 0.0f;\n}\n";
}

void vdiv(Translation& out, const Instruction& in)
{
    // The dividend is the fs lane and the divisor the ft lane, each with its own lane field. Q is
    // a single scalar, so neither a mask nor a destination register is involved.
    out += "ctx->q = " + lane(std::to_string(in.fs()), in.vuFsLane()) + " / " +
           lane(std::to_string(in.ft()), in.vuFtLane()) + ";\n";
}

void qmfc2(Translation& out, const Instruction& in)
{
    if (in.rt())
        out += out.gpr128(in.rt()) + " = _mm_castps_si128(" + vf(in.rd()) + ");\n";
}

void qmtc2(Translation& out, const Instruction& in)
{
    // A move aimed at VF0 emits nothing, instead of going to the sink as the arithmetic results
    // do.
    if (in.rd())
        out += vf(in.rd()) + " = _mm_castsi128_ps(" + out.gpr128(in.rt()) + ");\n";
}

void cfc2(Translation& out, const Instruction& in)
{
    const unsigned reg = in.rd();
    if (reg == kQControlRegister) {
        // Passes the bit pattern of Q, not its value converted to an integer.
        out += out.setSx32(in.rt(), "gen::bits(ctx->q)");
    } else if (reg >= kFirstFlagRegister && reg <= kLastFlagRegister) {
        // No flag is ever derived: the flag words read as the stored 0.
        out += out.setU64(in.rt(), "uint64_t(ctx->vuFlags)");
    } else {
        // Other control registers stop the translation with the guest address, so they can't
        // silently read as zero.
        throw EmitError(hex(in.address) + ": no translation for cfc2 from VU0 control register " + std::to_string(reg));
    }
}

void ctc2(Translation& out, const Instruction& in)
{
    const unsigned reg = in.rd();
    // The reverse of the Q case in cfc2: the low 32 bits of rt are taken as the bits of a float.
    // For the flag registers the written value is ignored and 0 is stored, which keeps the reads
    // in cfc2 at zero.
    if (reg == kQControlRegister)
        out += "ctx->q = gen::f32(" + out.gprU32(in.rt()) + ");\n";
    else if (reg >= kFirstFlagRegister && reg <= kLastFlagRegister)
        out += "ctx->vuFlags = 0;\n";
    else
        throw EmitError(hex(in.address) + ": no translation for ctc2 to VU0 control register " + std::to_string(reg));
}

}  // namespace

void registerVu0Translators(TranslatorTable& t)
{
    using S = Source;
    // The Source argument must agree with the opcode's suffix: bc for Broadcast, q for Q and none
    // for Register. A mismatch would still compile, because every instantiation has the same
    // signature.
    t[size_t(O::Qmfc2)] = qmfc2;
    t[size_t(O::Qmtc2)] = qmtc2;
    t[size_t(O::Cfc2)] = cfc2;
    t[size_t(O::Ctc2)] = ctc2;
    t[size_t(O::Vadd)] = vadd<S::Register>;
    t[size_t(O::Vaddbc)] = vadd<S::Broadcast>;
    t[size_t(O::Vaddq)] = vadd<S::Q>;
    t[size_t(O::Vsub)] = vsub<S::Register>;
    t[size_t(O::Vsubbc)] = vsub<S::Broadcast>;
    t[size_t(O::Vsubq)] = vsub<S::Q>;
    t[size_t(O::Vmul)] = vmul<S::Register>;
    t[size_t(O::Vmulbc)] = vmul<S::Broadcast>;
    t[size_t(O::Vmulq)] = vmul<S::Q>;
    t[size_t(O::Vmadd)] = vmadd<S::Register>;
    t[size_t(O::Vmaddbc)] = vmadd<S::Broadcast>;
    t[size_t(O::Vmaddq)] = vmadd<S::Q>;
    t[size_t(O::Vmsub)] = vmsub<S::Register>;
    t[size_t(O::Vmsubbc)] = vmsub<S::Broadcast>;
    t[size_t(O::Vmsubq)] = vmsub<S::Q>;
    t[size_t(O::Vmax)] = vmax<S::Register>;
    t[size_t(O::Vmaxbc)] = vmax<S::Broadcast>;
    t[size_t(O::Vmini)] = vmini<S::Register>;
    t[size_t(O::Vminibc)] = vmini<S::Broadcast>;
    t[size_t(O::Vadda)] = vadda<S::Register>;
    t[size_t(O::Vaddabc)] = vadda<S::Broadcast>;
    t[size_t(O::Vaddaq)] = vadda<S::Q>;
    t[size_t(O::Vsuba)] = vsuba<S::Register>;
    t[size_t(O::Vsubabc)] = vsuba<S::Broadcast>;
    t[size_t(O::Vsubaq)] = vsuba<S::Q>;
    t[size_t(O::Vmula)] = vmula<S::Register>;
    t[size_t(O::Vmulabc)] = vmula<S::Broadcast>;
    t[size_t(O::Vmulaq)] = vmula<S::Q>;
    t[size_t(O::Vmadda)] = vmadda<S::Register>;
    t[size_t(O::Vmaddabc)] = vmadda<S::Broadcast>;
    t[size_t(O::Vmaddaq)] = vmadda<S::Q>;
    t[size_t(O::Vmsuba)] = vmsuba<S::Register>;
    t[size_t(O::Vmsubabc)] = vmsuba<S::Broadcast>;
    t[size_t(O::Vmsubaq)] = vmsuba<S::Q>;
    t[size_t(O::Vopmula)] = vopmula;
    t[size_t(O::Vopmsub)] = vopmsub;
    t[size_t(O::Vmove)] = vmove;
    t[size_t(O::Vmr32)] = vmr32;
    t[size_t(O::Vabs)] = vabs;
    t[size_t(O::Vitof0)] = vitof<0>;
    t[size_t(O::Vitof4)] = vitof<4>;
    t[size_t(O::Vitof12)] = vitof<12>;
    t[size_t(O::Vitof15)] = vitof<15>;
    t[size_t(O::Vftoi0)] = vftoi<0>;
    t[size_t(O::Vftoi4)] = vftoi<4>;
    t[size_t(O::Vftoi12)] = vftoi<12>;
    t[size_t(O::Vftoi15)] = vftoi<15>;
    t[size_t(O::Vsqrt)] = vsqrt;
    t[size_t(O::Vrsqrt)] = vrsqrt;
    t[size_t(O::Vdiv)] = vdiv;
    t[size_t(O::Vnop)] = translateNoEffect;
    // Nothing to wait for: vdiv, vsqrt and vrsqrt assign Q in the statement they emit, so it is
    // ready for the next instruction.
    t[size_t(O::Vwaitq)] = translateNoEffect;
}

}  // namespace recomp
