// The EFU (its results land in the P instance the pair writes), MFP, WAITP,
// XTOP, XITOP and XGKICK. The EFU computes as the interpreter does: sums in
// its order, polynomials by Horner's rule with its coefficients, 0 for a zero
// divisor and a negative square-root operand passed through.
#include "VuAnalysis.h"
#include "VuBlockEnds.h"
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "Config.h"
#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

#include <algorithm>
#include <bit>

namespace vuJit {

using namespace x86Emitter;

namespace {

using Lanes = ConstantLanes;
constexpr Lanes splat(float value) { return splatBits(std::bit_cast<uint32_t>(value)); }
const Lanes kOne = splat(1.0f);
const Lanes kMaxFloat = splat(3.4028235e38f);
const Lanes kMinFloat = splat(-3.4028235e38f);
const Lanes kQuarterPi = splat(0.78539819f);
const Lanes kAtan[8] = {splat(-0.004054058f), splat(0.021861229f), splat(-0.055909887f), splat(0.09642004f),
                        splat(-0.139085338f), splat(0.19946536f),  splat(-0.33329856f),  splat(0.99999934f)};
const Lanes kSin[5] = {splat(2.601887e-6f), splat(-0.00019807414f), splat(0.0083330255f), splat(-0.16666657f),
                       splat(1.0f)};
const Lanes kExp[7] = {splat(6.906e-7f),     splat(5.4302e-6f),   splat(1.71562e-4f), splat(0.0025913713f),
                       splat(0.031257585f), splat(0.24999869f), splat(1.0f)};

enum Efu { Esadd, Ersadd, Eleng, Erleng, Eatanxy, Eatanxz, Esum, Esqrt, Ersqrt, Ercpr, Esin, Eatan, Eexp };
constexpr uint8_t kLatency[] = {11, 18, 18, 24, 54, 54, 12, 12, 18, 12, 29, 54, 44};
// The fields of fs each vector form computes from (x = 8 ... w = 1); the
// one-field forms read fsf instead.
constexpr uint8_t kVectorReads[] = {0xE, 0xE, 0xE, 0xE, 0xC, 0xA, 0xF};

// The forms that read one field (fsf) rather than the vector.
bool readsOneField(Efu op) { return op == Esqrt || op == Ersqrt || op == Ercpr || op == Esin || op == Eatan || op == Eexp; }

xIndirect scalar(const Lanes& c) { return xPtr32(c.v); }

// Field `index` of the source copy in every lane (lane 0 is what counts).
void lane(const xRegister& to, const xRegister& from, int index)
{
    xEmitSimd(xPSHUFD, to, from, uint8_t(0x55 * index));
}

// to = (mask ? to : 0) with mask = (value != 0), through t.
void zeroWhereZero(const xRegister& to, const xRegister& value, const xRegister& t)
{
    xEmitSimd(xXORPS, t, t);
    xEmitCmpss(t, t, value, xCmpNEQ);
    xEmitSimd(xANDPS, to, t);
}

// 1 / v into r, 0 where v is 0.
void reciprocalOrZero(const xRegister& r, const xRegister& v, const xRegister& t)
{
    xEmitMovssLoad(r, scalar(kOne));
    xEmitSimd(xDIVSS, r, v);
    zeroWhereZero(r, v, t);
}

// x*x + y*y, then + z*z, into f (lane 0) from the source copy s.
void squares(const xRegister& f, const xRegister& s, const xRegister& t)
{
    xEmitMovaps(f, s);
    xEmitSimd(xMULPS, f, f);
    xEmitMovaps(t, f);
    xEmitSimd(xPSHUFD, t, t, 0x55);
    xEmitSimd(xADDSS, f, t);
    lane(t, s, 2);
    xEmitSimd(xMULSS, t, t);
    xEmitSimd(xADDSS, f, t);
}

// poly = c[0]; poly = poly * x + c[k] for the rest.
void horner(const xRegister& poly, const xRegister& x, const Lanes* c, int count)
{
    xEmitMovssLoad(poly, scalar(c[0]));
    for (int k = 1; k < count; ++k) {
        xEmitSimd(xMULSS, poly, x);
        xEmitSimd(xADDSS, poly, scalar(c[k]));
    }
}

// The arctangent series of num / den, 0 when den is 0, into f.
void arctangent(const xRegister& f, const xRegister& num, const xRegister& den, const xRegister& t, const xRegister& u)
{
    xEmitMovaps(t, num);
    xEmitSimd(xDIVSS, t, den);  // t
    xEmitMovaps(u, t);
    xEmitSimd(xMULSS, u, t);  // s = t * t
    horner(f, u, kAtan, 8);
    xEmitSimd(xMULSS, f, t);
    xEmitSimd(xADDSS, f, scalar(kQuarterPi));
    zeroWhereZero(f, den, u);
}

void emitEfu(VuJitState& state, Efu op)
{
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister s =
        alloc.allocVF(vu_fields::fs(state.code), 0, readsOneField(op) ? vu_fields::fsfMask(state.code) : 0xF);
    const xRegister f = alloc.allocTemp();
    const xRegister t = alloc.allocTemp();
    const xRegister u = alloc.allocTemp();
    switch (op) {
    case Esadd: squares(f, s, t); break;
    case Ersadd:
        squares(u, s, t);
        reciprocalOrZero(f, u, t);
        break;
    case Eleng:
        squares(f, s, t);
        xEmitSimd(xSQRTSS, f, f);
        break;
    case Erleng:
        squares(u, s, t);
        xEmitSimd(xSQRTSS, u, u);
        reciprocalOrZero(f, u, t);
        break;
    case Eatanxy:
    case Eatanxz: {
        const xRegister v = alloc.allocTemp();
        lane(v, s, op == Eatanxy ? 1 : 2);  // y or z
        xEmitMovaps(t, v);
        xEmitSimd(xSUBSS, t, s);  // num = v - x
        xEmitSimd(xADDSS, v, s);  // den = v + x
        const xRegister w = alloc.allocTemp();
        xEmitMovaps(w, t);
        arctangent(f, w, v, t, u);
        alloc.clearNeeded(w);
        alloc.clearNeeded(v);
        break;
    }
    case Esum:
        xEmitMovaps(f, s);
        for (int k = 1; k < 4; ++k) {
            lane(t, s, k);
            xEmitSimd(xADDSS, f, t);
        }
        break;
    case Esqrt:
        xEmitSimd(xSQRTSS, f, s);
        break;
    case Ersqrt:
        xEmitSimd(xSQRTSS, u, s);
        reciprocalOrZero(f, u, t);
        break;
    case Ercpr: reciprocalOrZero(f, s, t); break;
    case Esin:
        xEmitMovaps(u, s);
        xEmitSimd(xMULSS, u, s);
        horner(f, u, kSin, 5);
        xEmitSimd(xMULSS, f, s);
        break;
    case Eatan: {
        const xRegister v = alloc.allocTemp();
        const xRegister w = alloc.allocTemp();
        xEmitMovaps(w, s);
        xEmitSimd(xSUBSS, w, scalar(kOne));
        xEmitMovaps(v, s);
        xEmitSimd(xADDSS, v, scalar(kOne));
        arctangent(f, w, v, t, u);
        alloc.clearNeeded(w);
        alloc.clearNeeded(v);
        break;
    }
    case Eexp:
        horner(u, s, kExp, 7);
        xEmitSimd(xMULSS, u, u);
        xEmitSimd(xMULSS, u, u);
        // 1 / p^4, the largest float where p^4 is 0.
        reciprocalOrZero(f, u, t);
        xEmitSimd(xXORPS, t, t);
        xEmitCmpss(t, t, u, xCmpEQ);
        xEmitSimd(xANDPS, t, scalar(kMaxFloat));
        xEmitSimd(xORPS, f, t);
        break;
    }
    if (op == Esqrt || op == Ersqrt) {
        // A negative operand passes through: f = (s < 0) ? s : f.
        xEmitSimd(xXORPS, u, u);
        xEmitMovaps(t, s);
        xEmitCmpss(t, t, u, xCmpLT);
        xEmitMovaps(u, t);
        xEmitSimd(xANDPS, u, s);
        xEmitSimd(xANDNPS, t, f);
        xEmitMovaps(f, t);
        xEmitSimd(xORPS, f, u);
    }
    // The P result is clamped like every VU value.
    xEmitSimd(xMINSS, f, scalar(kMaxFloat));
    xEmitSimd(xMAXSS, f, scalar(kMinFloat));
    const uint8_t swap = pairOf(state).pWriteSlot ? 0x27 : 0xC6;
    xEmitSimd(xPSHUFD, XMM15, XMM15, swap);
    xEmitMovss(XMM15, XMM15, f);
    xEmitSimd(xPSHUFD, XMM15, XMM15, swap);
    for (const xRegister& r : {s, f, t, u})
        alloc.clearNeeded(r);
}

void efu(VuJitState& state, int32_t pass, Efu op)
{
    MicroInstrInfo& pair = pairOf(state);
    if (pass == kPassAnalyse) {
        if (!state.index) {
            pair.lower.isNop = true;
            return;
        }
        // Wait on the fields the operation reads, whatever the dest bits of
        // the word say: a w bit on ESADD is no read of w, and a word without
        // z must still wait for z. EATANxy and EATANxz load all four fields
        // but wait only on their two.
        const int fields = readsOneField(op) ? vu_fields::fsfMask(state.code) : kVectorReads[op];
        analyseVfRead(state, vu_fields::fs(state.code), fields, pair.lower.vfRead[0]);
        state.analysis.pending.pLatency = kLatency[op];
        const uint8_t pDelay = state.analysis.pState().pDelay;
        pair.stallCycles = std::max<uint8_t>(pair.stallCycles, pDelay ? pDelay - 1 : 0);
        return;
    }
    if (pass == kPassEmit)
        emitEfu(state, op);
}

void topRegister(VuJitState& state, int32_t pass, bool itop)
{
    const int it = vu_fields::it(state.code);
    if (pass == kPassAnalyse) {
        if ((!itop && !state.index) || it == 0) {
            pairOf(state).lower.isNop = true;
            return;
        }
        analyseViWrite(state, uint32_t(it), 1);
        // The interpreter's rule: only the integer-pipe writes it marks
        // (IADD..., MTIR, the I/D address steps) hide from a branch.
        pairOf(state).lower.noBranchHazard = true;
        return;
    }
    if (pass != kPassEmit)
        return;
    const VifRegisterBlock& vif = vifRegs[state.index & 1];
    const xRegister r = state.allocator->allocVI(-1, it, keepsViForBranch(state));
    xEmitMovExtend(r, xPtr16(itop ? &vif.itop : &vif.top), false);
    if (itop)
        xEmitAlu(xAND, r, state.index ? 0x3FF : 0xFF);
    state.allocator->clearNeededVI(r);
}

} // namespace

void vuJit_ESADD(VuJitState& s, int32_t p) { efu(s, p, Esadd); }
void vuJit_ERSADD(VuJitState& s, int32_t p) { efu(s, p, Ersadd); }
void vuJit_ELENG(VuJitState& s, int32_t p) { efu(s, p, Eleng); }
void vuJit_ERLENG(VuJitState& s, int32_t p) { efu(s, p, Erleng); }
void vuJit_EATANxy(VuJitState& s, int32_t p) { efu(s, p, Eatanxy); }
void vuJit_EATANxz(VuJitState& s, int32_t p) { efu(s, p, Eatanxz); }
void vuJit_ESUM(VuJitState& s, int32_t p) { efu(s, p, Esum); }
void vuJit_ESQRT(VuJitState& s, int32_t p) { efu(s, p, Esqrt); }
void vuJit_ERSQRT(VuJitState& s, int32_t p) { efu(s, p, Ersqrt); }
void vuJit_ERCPR(VuJitState& s, int32_t p) { efu(s, p, Ercpr); }
void vuJit_ESIN(VuJitState& s, int32_t p) { efu(s, p, Esin); }
void vuJit_EATAN(VuJitState& s, int32_t p) { efu(s, p, Eatan); }
void vuJit_EEXP(VuJitState& s, int32_t p) { efu(s, p, Eexp); }

void vuJit_MFP(VuJitState& state, int32_t pass)
{
    const int ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    if (pass == kPassAnalyse) {
        if (!state.index || ft == 0) {
            pairOf(state).lower.isNop = true;
            return;
        }
        analyseLowerVfWrite(state, ft, dest);
        return;
    }
    if (pass != kPassEmit)
        return;
    const xRegister r = state.allocator->allocVF(-1, ft, dest);
    xEmitSimd(xPSHUFD, r, XMM15, uint8_t((2 + pairOf(state).pReadSlot) * 0x55));
    state.allocator->clearNeeded(r);
}

void vuJit_WAITP(VuJitState& state, int32_t pass)
{
    if (pass != kPassAnalyse || !state.index)
        return;
    // Until the P result has landed, as WAITQ waits for Q (an EFU operation
    // behind another may issue a cycle before that).
    pairOf(state).stallCycles = std::max(pairOf(state).stallCycles, state.analysis.pState().pDelay);
}

void vuJit_XTOP(VuJitState& s, int32_t p) { topRegister(s, p, false); }
void vuJit_XITOP(VuJitState& s, int32_t p) { topRegister(s, p, true); }

void vuJit_XGKICK(VuJitState& state, int32_t pass)
{
    MicroInstrInfo& pair = pairOf(state);
    const int is = vu_fields::is(state.code);
    if (pass == kPassAnalyse) {
        if (!state.index) {
            pair.lower.isNop = true;
            return;
        }
        pair.lower.isKick = true;
        state.analysis.pState().kickCycleCount = 0;
        pair.lower.kickCycles = 0;
        analyseViRead(state, uint32_t(is), 0);
        if (!EmuConfig.xgkickFix()) {
            // The whole packet goes at the next pair.
            pair.stallCycles = std::max(pair.stallCycles, state.analysis.pState().xgkickDelay);
            state.analysis.pending.xgkickLatency = 1;
        }
        return;
    }
    if (pass != kPassEmit)
        return;
    const bool gradual = EmuConfig.xgkickFix();
    if (gradual) {
        // A transfer still under way finishes before the new one starts.
        emitKickSync(state, kKickFlushCycles, true);
    }
    if (pair.kickHere) {
        // An earlier XGKICK's transfer is due now, ahead of this one.
        emitDueKick(state);
        pair.kickHere = false;
    }
    const xRegister r = state.allocator->allocVI(is);
    if (gradual) {
        VuRegisters& regs = registersOf(state);
        xEmitMov(xPtr32(&regs.xgkickActive), 1);
        xEmitMov(xPtr32(&regs.xgkickLastPacket), 0);
        xEmitMov(xPtr32(&regs.xgkickBytesLeft), 0);
        xEmitMov(xPtr32(&regs.xgkickCycles), 0);
        xEmitMov(ECX, xPtr32(&state.cycleBudget));
        xEmitAlu(xSUB, ECX, xPtr32(&state.cyclesLeft));
        xEmitAlu(xADD, RCX, xPtr64(&regs.cycle));
        xEmitMov(xPtr32(&regs.xgkickLastCycle), ECX);
        xEmitMov(EAX, r);
        xEmitAlu(xAND, EAX, 0x3FF);
        xEmitShift(xSHL, EAX, 4);
        xEmitMov(xPtr32(&regs.xgkickAddr), EAX);
    } else {
        xEmitMov(xPtr32(&state.xgkickViBackup), r);
    }
    state.allocator->clearNeededVI(r);
}

} // namespace vuJit
