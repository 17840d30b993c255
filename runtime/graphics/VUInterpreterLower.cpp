// The lower executor: loads and stores through the wrapped data memory, the
// 16-bit integer unit, flag reads and writes, branches with their delay slot
// and VI hazard, the division unit, the EFU, the random register and XGKICK.
#include "VUInterpreter.h"

#include "VifRegisters.h"
#include "VuInstructionFields.h"

#include <bit>
#include <cmath>
#include <cstring>

using namespace vu_fields;

namespace {

// Runs one 32-bit lower instruction per call. executeLower switches on the opcode; the kLowerGroup
// opcode leads to a second switch on the function field, whose values from 0x3C up go to
// executeLowerExtended, which in turn hands the EFU codes to executeEfu. VI, VF and R results are
// written at once, while stores, Q, P and explicit flag sets are passed to queue functions.
// Branches just record a target through takeBranch. Memory is reached through dataAt, and an
// access for which it returns null is skipped.
constexpr float kLargestFloat = 3.4028235e38f;
// Passed to queueQ along with the result: invalid for 0/0 and for the root of a negative operand,
// divide by zero for a nonzero numerator over zero.
constexpr uint32_t kQFlagInvalid = 0x10;
constexpr uint32_t kQFlagDivideByZero = 0x20;
// R is held as the bits of a float in [1, 2): the exponent of 1.0 over a 23-bit mantissa. Each
// write to R puts this exponent back.
constexpr uint32_t kROne = 0x3F800000u;
constexpr uint32_t kRMantissa = 0x7FFFFFu;

uint32_t bitsOf(float f) { return std::bit_cast<uint32_t>(f); }
float floatOf(uint32_t b) { return std::bit_cast<float>(b); }
float withSign(float magnitude, bool negative) { return negative ? -magnitude : magnitude; }

// The first component of the mask in x, y, z, w order; w for an empty mask.
uint32_t firstComponent(uint32_t mask)
{
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & componentBit(c))
            return c;
    return 3;
}

// Evaluates an odd polynomial in t by Horner's rule on t * t, then adds pi/4. With t = (r - 1) /
// (r + 1) this approximates atan(r), since atan(r) = pi/4 + atan(t): r = 1 gives t = 0 and the
// result 0.785398.
float arctangentSeries(float t)
{
    const float s = t * t;
    float poly = -0.004054058f;
    poly = poly * s + 0.021861229f;
    poly = poly * s - 0.055909887f;
    poly = poly * s + 0.09642004f;
    poly = poly * s - 0.139085338f;
    poly = poly * s + 0.19946536f;
    poly = poly * s - 0.33329856f;
    poly = poly * s + 0.99999934f;
    return t * poly + 0.78539819f;
}

float arctangentOfRatio(float numerator, float denominator)
{
    // A zero denominator gives plain 0, without the pi/4 term, and keeps infinity and NaN out of
    // the series.
    if (denominator == 0.0f)
        return 0.0f;
    return arctangentSeries(numerator / denominator);
}

}  // namespace

// Callers mask the result to 16 bits: setVi stores signed values, so a register holding 0xFFFF can
// come back sign-extended as 0xFFFFFFFF.
uint32_t VUInterpreter::readViForBranch(uint32_t reg) const
{
    // Tested before the hazard, so VI0 reads as 0 whatever hazardReg_ holds.
    if (reg == 0)
        return 0;
    // A branch right after an integer write to its register sees the old value.
    if (hazardValid_ && hazardReg_ == reg)
        return hazardOldValue_;
    return uint32_t(regs.vi[reg]);
}

// Takes a byte address and wraps it with pcMask. It does not move the pc itself; the jump is left
// pending so that the delay slot can run first.
void VUInterpreter::takeBranch(uint32_t target)
{
    // In the delay slot of a taken branch the first branch still lands: the
    // pair at its target is this branch's delay slot, as the recompiler
    // chains the two.
    if (inTakenBranchSlot()) {
        // Kept apart from regs.branchTarget, so the first branch's target is not overwritten while
        // it is still pending.
        slotBranchPending_ = 1;
        slotBranchTarget_ = target & pcMask();
        return;
    }
    regs.branchPending = 1;
    regs.branchTarget = target & pcMask();
    regs.branchDelayCount = 1;
}

namespace {

// Drops writes to VI0 and truncates to 16 bits, so callers may pass wider sums: 0x7FFF + 1 is
// stored as -32768, and 0xFFFF + 1 as 0.
void setVi(VuRegisterBlock& regs, uint32_t reg, uint32_t value)
{
    if (reg != 0)
        regs.vi[reg] = int16_t(value & 0xFFFF);
}

// The unsigned 16-bit view, which removes the sign extension before a value is used as an address
// or compared with flag bits.
uint32_t vi16(const VuRegisterBlock& regs, uint32_t reg) { return uint32_t(regs.vi[reg]) & 0xFFFF; }

// The address of LQI/LQD/SQI/SQD: the D forms decrement the base first. VI0
// stays 0, and so does the address it gives.
uint32_t steppedAddress(VuRegisterBlock& regs, uint32_t reg, bool decrementFirst)
{
    uint32_t address = vi16(regs, reg);
    if (decrementFirst) {
        address = reg ? (address - 1) & 0xFFFF : 0;
        setVi(regs, reg, address);
    }
    return address;
}

// Writes the masked components of an already complete value. Callers build that value in a local
// array first, because the source may be the same register.
void setVf(VuRegisterBlock& regs, uint32_t reg, uint32_t mask, const float value[4])
{
    if (reg == 0)
        return;  // VF0 is constant
    for (uint32_t c = 0; c < 4; ++c)
        if (mask & componentBit(c))
            regs.vf[reg][c] = value[c];
}

}  // namespace

void VUInterpreter::loadVi(const char* name, uint32_t quadword, uint32_t itReg, uint32_t mask, uint8_t* data,
                           uint32_t dataSize)
{
    if (const uint8_t* at = dataAt(quadword, data, dataSize)) {
        uint32_t word;
        // Reads the 32-bit word of one component, of which setVi keeps the low half. A mask of y
        // and z picks y, at bytes 4 to 7 of the quadword.
        std::memcpy(&word, at + 4 * firstComponent(mask), 4);
        traceLoad(name, uint32_t(at - data), at);
        setVi(regs, itReg, word);
    }
}

void VUInterpreter::storeVi(uint32_t quadword, uint32_t itReg, uint32_t mask, uint8_t* data, uint32_t dataSize)
{
    if (const uint8_t* at = dataAt(quadword, data, dataSize)) {
        const uint32_t word = vi16(regs, itReg);
        // The zero-extended value is offered to all four components and the mask picks which are
        // stored, so one ISW can fill several. A register holding -1 is stored as 0x0000FFFF.
        const uint32_t words[4] = {word, word, word, word};
        queueStore(uint32_t(at - data), reinterpret_cast<const uint8_t*>(words), mask);
    }
}

void VUInterpreter::executeLower(uint32_t lower, uint8_t* data, uint32_t dataSize)
{
    if (lower == 0 || lower == kLowerNop)
        return;
    // Words above the highest lower encoding are reported before any field is decoded.
    if (lower > kLowerHighest) {
        reportFault(Slot::Lower, lower);
        return;
    }
    const uint32_t mask = dest(lower);
    const uint32_t ftReg = ft(lower);
    const uint32_t fsReg = fs(lower);
    const uint32_t itReg = it(lower);
    const uint32_t isReg = is(lower);
    const uint32_t pc = regs.pc;

    switch (lowerOpcode(lower)) {
    case kLq:
        // The base is signed and the sum may be negative; the cast turns it into a large quadword
        // index, which dataAt maps into the data memory.
        if (const uint8_t* at = dataAt(uint32_t(regs.vi[isReg] + imm11(lower)), data, dataSize)) {
            float value[4];
            std::memcpy(value, at, 16);
            traceLoad("LQ", uint32_t(at - data), at);
            setVf(regs, ftReg, mask, value);
        }
        return;
    case kSq:
        // SQ takes its base from the it register, where LQ takes it from is. The whole register is
        // offered and the mask limits what is stored.
        if (const uint8_t* at = dataAt(uint32_t(regs.vi[itReg] + imm11(lower)), data, dataSize))
            queueStore(uint32_t(at - data), reinterpret_cast<const uint8_t*>(regs.vf[fsReg]), mask);
        return;
    case kIlw: loadVi("ILW", uint32_t(regs.vi[isReg] + imm11(lower)), itReg, mask, data, dataSize); return;
    case kIsw: storeVi(uint32_t(regs.vi[isReg] + imm11(lower)), itReg, mask, data, dataSize); return;
    case kIaddiu: setVi(regs, itReg, uint32_t(regs.vi[isReg]) + imm15(lower)); return;
    case kIsubiu: setVi(regs, itReg, uint32_t(regs.vi[isReg]) - imm15(lower)); return;
    // The three clip tests write 0 or 1 to VI1, not to an encoded register. Here the XOR leaves
    // the low 24 bits clear when flag and immediate match.
    case kFceq: setVi(regs, 1, ((regs.clipFlag ^ imm24(lower)) & 0xFFFFFF) == 0); return;
    case kFcset: queueClipSet(imm24(lower)); return;
    case kFcand: setVi(regs, 1, (regs.clipFlag & imm24(lower)) != 0); return;
    // Gives 1 when each of the 24 bits is set in the clip flag, in the immediate or in both.
    case kFcor: setVi(regs, 1, ((regs.clipFlag | imm24(lower)) & 0xFFFFFF) == 0xFFFFFF); return;
    // FSEQ yields 0 or 1, whereas FSAND and FSOR below yield the combined bits themselves.
    case kFseq: setVi(regs, itReg, (regs.statusFlag & 0xFFF) == imm12(lower)); return;
    case kFsset: queueStatusSet(imm12(lower)); return;
    case kFsand: setVi(regs, itReg, regs.statusFlag & imm12(lower)); return;
    case kFsor: setVi(regs, itReg, (regs.statusFlag & 0xFFF) | imm12(lower)); return;
    // The register must be read through vi16: a sign-extended 0x8000 would be 0xFFFF8000 and could
    // not equal the masked MAC flag.
    case kFmeq: setVi(regs, itReg, (regs.macFlag & 0xFFFF) == vi16(regs, isReg)); return;
    case kFmand: setVi(regs, itReg, regs.macFlag & vi16(regs, isReg)); return;
    case kFmor: setVi(regs, itReg, (regs.macFlag | vi16(regs, isReg)) & 0xFFFF); return;
    case kFcget: setVi(regs, itReg, regs.clipFlag & 0xFFF); return;
    // The offset counts 8-byte pairs from the delay slot. At pc 0x40 an offset of 3 gives 0x40 + 8
    // + 24 = 0x60, and an offset of -1 gives the branch itself.
    case kB: takeBranch(uint32_t(int64_t(pc) + 8 + int64_t(imm11(lower)) * 8)); return;
    case kBal:
        setVi(regs, itReg, branchLink(pc));
        takeBranch(uint32_t(int64_t(pc) + 8 + int64_t(imm11(lower)) * 8));
        return;
    // The register holds a pair index, so 0x10 jumps to byte address 0x80.
    case kJr: takeBranch((readViForBranch(isReg) & 0xFFFF) * 8); return;
    case kJalr: {
        // The target is read before the link is written, because both may name the same register
        // and the jump would then go to the link address.
        const uint32_t target = (readViForBranch(isReg) & 0xFFFF) * 8;
        setVi(regs, itReg, branchLink(pc));
        takeBranch(target);
        return;
    }
    case kIbeq:
    case kIbne: {
        const bool equal = (readViForBranch(isReg) & 0xFFFF) == (readViForBranch(itReg) & 0xFFFF);
        // One test serves both opcodes: IBEQ is taken when equal is true, IBNE when it is false.
        if (equal == (lowerOpcode(lower) == kIbeq))
            takeBranch(uint32_t(int64_t(pc) + 8 + int64_t(imm11(lower)) * 8));
        return;
    }
    case kIbltz:
    case kIbgtz:
    case kIblez:
    case kIbgez: {
        // Restores the sign after the mask, so 0xFFFF compares as -1 and IBLTZ is taken.
        const int16_t v = int16_t(readViForBranch(isReg) & 0xFFFF);
        const uint32_t op = lowerOpcode(lower);
        const bool taken = op == kIbltz ? v < 0 : op == kIbgtz ? v > 0 : op == kIblez ? v <= 0 : v >= 0;
        if (taken)
            takeBranch(uint32_t(int64_t(pc) + 8 + int64_t(imm11(lower)) * 8));
        return;
    }
    case kLowerGroup: break;
    default: reportFault(Slot::Lower, lower); return;
    }

    // These may be sign-extended to 32 bits; that does no harm, since setVi keeps just the low 16
    // bits of each result.
    const uint32_t a = uint32_t(regs.vi[isReg]);
    const uint32_t b = uint32_t(regs.vi[itReg]);
    switch (lowerFunction(lower)) {
    case kIadd: setVi(regs, id(lower), a + b); return;
    case kIsub: setVi(regs, id(lower), a - b); return;
    case kIaddi: setVi(regs, itReg, a + uint32_t(imm5(lower))); return;
    case kIand: setVi(regs, id(lower), a & b); return;
    case kIor: setVi(regs, id(lower), a | b); return;
    default:
        if (lowerFunction(lower) >= 0x3C) {
            executeLowerExtended(lower, data, dataSize);
            return;
        }
        reportFault(Slot::Lower, lower);
        return;
    }
}

void VUInterpreter::executeLowerExtended(uint32_t lower, uint8_t* data, uint32_t dataSize)
{
    const uint32_t code = extendedCode(lower);
    const uint32_t mask = dest(lower);
    const uint32_t ftReg = ft(lower);
    const uint32_t fsReg = fs(lower);
    const uint32_t itReg = it(lower);
    const uint32_t isReg = is(lower);
    const float fsValue = regs.vf[fsReg][fsf(lower)];
    const float ftValue = regs.vf[ftReg][ftf(lower)];

    // MFP, XGKICK and the EFU codes exist on unit 1 only; on another unit they are reported and
    // change nothing.
    const bool vu1Only = code == kMfp || code == kXgkick || (code >= kEsadd && code <= kEexp);
    if (vu1Only && unitNumber != 1) {
        reportFault(Slot::Lower, lower);
        return;
    }

    switch (code) {
    case kMove: {
        float value[4];
        std::memcpy(value, regs.vf[fsReg], sizeof(value));
        setVf(regs, ftReg, mask, value);
        return;
    }
    case kMr32: {
        const float* s = regs.vf[fsReg];
        // The rotated copy is complete before setVf writes, so ft may equal fs: x, y, z, w receive
        // the old y, z, w, x.
        const float value[4] = {s[1], s[2], s[3], s[0]};
        setVf(regs, ftReg, mask, value);
        return;
    }
    case kLqi:
    case kLqd: {
        const uint32_t address = steppedAddress(regs, isReg, code == kLqd);
        if (const uint8_t* at = dataAt(address, data, dataSize)) {
            float value[4];
            std::memcpy(value, at, 16);
            traceLoad(code == kLqi ? "LQI" : "LQD", uint32_t(at - data), at);
            setVf(regs, ftReg, mask, value);
        }
        // The base advances even when dataAt gave no address. It wraps from 0xFFFF to 0, and VI0
        // stays 0.
        if (code == kLqi)
            setVi(regs, isReg, address + 1);
        return;
    }
    case kSqi:
    case kSqd: {
        const uint32_t address = steppedAddress(regs, itReg, code == kSqd);
        if (const uint8_t* at = dataAt(address, data, dataSize))
            queueStore(uint32_t(at - data), reinterpret_cast<const uint8_t*>(regs.vf[fsReg]), mask);
        if (code == kSqi)
            setVi(regs, itReg, address + 1);
        return;
    }
    // Operands are clamped first, so a denormal divisor counts as zero and takes the second
    // branch.
    case kDiv: {
        const float n = clampVuFloat(fsValue);
        const float d = clampVuFloat(ftValue);
        if (d != 0.0f) {
            queueQ(n / d, kDivLatency, 0);
        } else {
            // Uses the sign bits because a zero still carries one: 1 / -0 queues the negative
            // largest float with the divide-by-zero flag.
            const bool negative = std::signbit(n) != std::signbit(d);
            queueQ(withSign(kLargestFloat, negative), kDivLatency, n == 0.0f ? kQFlagInvalid : kQFlagDivideByZero);
        }
        return;
    }
    case kSqrt: {
        const float v = clampVuFloat(ftValue);
        // Takes the root of the magnitude and reports a negative operand by flag alone: -4 queues
        // 2 with the invalid flag. Negative zero raises no flag.
        queueQ(std::sqrt(std::fabs(v)), kSqrtLatency, v < 0.0f ? kQFlagInvalid : 0);
        return;
    }
    case kRsqrt: {
        const float n = clampVuFloat(fsValue);
        const float d = clampVuFloat(ftValue);
        // As in SQRT, a negative divisor uses its magnitude and sets the invalid flag: 6 over the
        // root of -4 queues 3. For a zero divisor the sign comes from the numerator alone.
        if (d != 0.0f)
            queueQ(n / std::sqrt(std::fabs(d)), kRsqrtLatency, d < 0.0f ? kQFlagInvalid : 0);
        else
            queueQ(withSign(kLargestFloat, std::signbit(n)), kRsqrtLatency,
                   n == 0.0f ? kQFlagInvalid : kQFlagDivideByZero);
        return;
    }
    case kWaitq: return;
    // Moves raw bits without conversion, and setVi keeps the low 16: 1.0, which is 0x3F800000,
    // gives 0.
    case kMtir: setVi(regs, itReg, bitsOf(fsValue)); return;
    case kMfir: {
        // Sign-extends the integer to 32 bits and stores those bits unconverted; a later ITOF can
        // turn them into a float.
        const float v = floatOf(uint32_t(int32_t(int16_t(vi16(regs, isReg)))));
        const float value[4] = {v, v, v, v};
        setVf(regs, ftReg, mask, value);
        return;
    }
    case kIlwr: loadVi("ILWR", vi16(regs, isReg), itReg, mask, data, dataSize); return;
    case kIswr: storeVi(vi16(regs, isReg), itReg, mask, data, dataSize); return;
    case kRnext: {
        const uint32_t r = regs.r;
        // Shifts the 23-bit mantissa left by one, feeding bit 4 XOR bit 22 into bit 0. A mantissa
        // of 0x10 becomes 0x21, while a mantissa of 0 stays 0.
        regs.r = kROne | ((((r & 0x3FFFFF) << 1) | ((r >> 4) & 1)) ^ ((r >> 22) & 1));
        const float v = floatOf(regs.r);
        const float value[4] = {v, v, v, v};
        setVf(regs, ftReg, mask, value);
        return;
    }
    case kRget: {
        const float v = floatOf(regs.r);
        const float value[4] = {v, v, v, v};
        setVf(regs, ftReg, mask, value);
        return;
    }
    case kRinit: regs.r = kROne | (bitsOf(fsValue) & kRMantissa); return;
    case kRxor: regs.r = kROne | ((regs.r ^ bitsOf(fsValue)) & kRMantissa); return;
    case kMfp: {
        const float value[4] = {regs.p, regs.p, regs.p, regs.p};
        setVf(regs, ftReg, mask, value);
        return;
    }
    case kXtop: setVi(regs, itReg, regs.top & kVifAddressMask); return;
    case kXitop: setVi(regs, itReg, regs.itop & kVifAddressMask); return;
    case kXgkick: startXgkick(vi16(regs, isReg)); return;
    case kWaitp: return;
    default:
        // 0x77 lies inside the EFU range but names no operation, so it is reported as a fault.
        if (code >= kEsadd && code <= kEexp && code != 0x77) {
            executeEfu(code, lower);
            return;
        }
        reportFault(Slot::Lower, lower);
        return;
    }
}

// Computes one scalar from the clamped fs register and queues it for P with the latency of its
// code. MFP reads P from regs.p.
void VUInterpreter::executeEfu(uint32_t code, uint32_t lower)
{
    const float* v = regs.vf[fs(lower)];
    const float x = clampVuFloat(v[0]);
    const float y = clampVuFloat(v[1]);
    const float z = clampVuFloat(v[2]);
    const float w = clampVuFloat(v[3]);
    const float a = clampVuFloat(v[fsf(lower)]);
    // The w component is left out. The grouping fixes the order of the rounded sums, so changing
    // it can alter the last bits.
    const float squares = (x * x + y * y) + z * z;

    float p = 0.0f;
    switch (code) {
    case kEsadd: p = squares; break;
    // Reciprocals of zero give 0 in the EFU, unlike DIV, which gives the largest float.
    case kErsadd: p = squares == 0.0f ? 0.0f : 1.0f / squares; break;
    case kEleng: p = std::sqrt(squares); break;
    case kErleng: p = squares == 0.0f ? 0.0f : 1.0f / std::sqrt(squares); break;
    // Passing y - x over y + x makes the series return atan(y / x) without dividing by x: x = y =
    // 1 gives 0 / 2 and so pi/4.
    case kEatanxy: p = arctangentOfRatio(y - x, y + x); break;
    case kEatanxz: p = arctangentOfRatio(z - x, z + x); break;
    case kEsum: p = ((x + y) + z) + w; break;
    // A negative operand is passed through unchanged: -4 gives -4, not a root of its magnitude.
    case kEsqrt: p = a < 0.0f ? a : std::sqrt(a); break;
    case kErsqrt: p = a < 0.0f ? a : a == 0.0f ? 0.0f : 1.0f / std::sqrt(a); break;
    case kErcpr: p = a == 0.0f ? 0.0f : 1.0f / a; break;
    // Approximates sin(a) as a times a polynomial in a * a, with coefficients close to 1, -1/6,
    // 1/120 and so on.
    case kEsin: {
        const float s = a * a;
        float poly = 2.601887e-6f;
        poly = poly * s - 0.00019807414f;
        poly = poly * s + 0.0083330255f;
        poly = poly * s - 0.16666657f;
        poly = poly * s + 1.0f;
        p = a * poly;
        break;
    }
    case kEatan: p = arctangentOfRatio(a - 1.0f, a + 1.0f); break;
    // The polynomial approximates e^(a/4). Squaring it twice gives e^a and the reciprocal gives
    // e^-a, so a = 0 yields 1.
    case kEexp: {
        float poly = 6.906e-7f;
        poly = poly * a + 5.4302e-6f;
        poly = poly * a + 1.71562e-4f;
        poly = poly * a + 0.0025913713f;
        poly = poly * a + 0.031257585f;
        poly = poly * a + 0.24999869f;
        poly = poly * a + 1.0f;
        const float square = poly * poly;
        const float fourth = square * square;
        p = fourth == 0.0f ? kLargestFloat : 1.0f / fourth;
        break;
    }
    // Returns before queueP, so an unknown code queues nothing for P.
    default: reportFault(Slot::Lower, lower); return;
    }
    queueP(p, efuLatency(code));
}
