// The FDIV unit: DIV, SQRT and RSQRT write the next Q instance at once with
// their I/D outcome in fdivStatus; the cycle model decides when Q lands.
// WAITQ is only the analysis pass's stall.
#include "VuAnalysis.h"
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

#include <algorithm>

namespace vuJit {

using namespace x86Emitter;

namespace {

const ConstantLanes kSignMask = splatBits(0x80000000);
const ConstantLanes kMaxVals = splatBits(0x7F7FFFFF);
const ConstantLanes kAbsMask = splatBits(0x7FFFFFFF);

constexpr int32_t kFdivInvalid = 0x1040000;
constexpr int32_t kFdivDivide = 0x2080000;

void analyseFdiv(VuJitState& state, bool readsFs, bool readsFt, uint8_t latency)
{
    MicroInstrInfo& pair = state.analysis.current();
    if (readsFs)
        analyseVfRead(state, vu_fields::fs(state.code), vu_fields::fsfMask(state.code), pair.lower.vfRead[0]);
    if (readsFt)
        analyseVfRead(state, vu_fields::ft(state.code), vu_fields::ftfMask(state.code), pair.lower.vfRead[1]);
    state.analysis.pending.qLatency = latency;
    pair.stallCycles = std::max(pair.stallCycles, state.analysis.pState().qDelay);
}

// The analysis pass analyses an FDIV instruction; only the emission pass emits.
bool fdivEmitPass(VuJitState& state, int32_t pass, bool readsFs, bool readsFt, uint8_t latency)
{
    if (pass == kPassAnalyse)
        analyseFdiv(state, readsFs, readsFt, latency);
    return pass == kPassEmit;
}

xRegister fieldOperand(VuJitState& state, int reg, int field)
{
    return state.allocator->allocVF(reg, 0, vu_fields::componentBit(field));
}

// JZ after it is taken when lane 0 of v is not zero (-0.0 counts as zero).
xForwardJumpRecord jumpIfNotZero(const xRegister& v, const xRegister& t)
{
    xEmitSimd(xXORPS, t, t);
    xEmitCmpss(t, t, v, xCmpEQ);
    xEmitSimd(xPTEST, t, t);
    return xEmitForwardJump(1, xE);
}

// The jump is taken unless lane 0 of v is below zero: -0.0 is not negative,
// as the interpreter has it (a test of the sign bit alone would say it is).
xForwardJumpRecord jumpIfNotNegative(const xRegister& v)
{
    xEmitMovd(EAX, v);
    xEmitAlu(xCMP, EAX, static_cast<int32_t>(0x80000000));
    return xEmitForwardJump(1, xBE);
}

void setStatus(VuJitState& state, int32_t value) { xEmitMov(xPtr32(&state.fdivStatus), value); }

void storeQ(VuJitState& state, const xRegister& v)
{
    if (state.analysis.current().qWriteSlot)
        xEmitInsertps(XMM15, XMM15, v, 0x10);
    else
        xEmitMovss(XMM15, XMM15, v);
    if (state.macroMode) {
        xEmitAlu(xAND, R12D, static_cast<int32_t>(0xFFF3FFFF));
        xEmitAlu(xOR, R12D, xPtr32(&state.fdivStatus));
    }
}

// The largest finite magnitude with the sign already in lane 0 of v.
void signedMax(const xRegister& v)
{
    xEmitSimd(xANDPS, v, xPtr128(kSignMask.v));
    xEmitSimd(xORPS, v, xPtr128(kMaxVals.v));
}

// 0/0 is invalid, x/0 a division by zero.
void zeroDivisorStatus(VuJitState& state, const xRegister& fs, const xRegister& t)
{
    const xForwardJumpRecord dividendNotZero = jumpIfNotZero(fs, t);
    setStatus(state, kFdivInvalid);
    const xForwardJumpRecord done = xEmitForwardJump(1, xAlways);
    xSetForwardJumpTarget(dividendNotZero);
    setStatus(state, kFdivDivide);
    xSetForwardJumpTarget(done);
}

// The division of DIV and RSQRT into Q: fs / ft clamped, or for a zero divisor
// its status and the largest magnitude with the sign in fs. DIV gives the
// quotient's sign to that magnitude and sets the status only here.
void divideIntoQ(VuJitState& state, const xRegister& fs, const xRegister& ft, const xRegister& t, bool divide)
{
    MicroRegAlloc& alloc = *state.allocator;
    const xForwardJumpRecord divisorNotZero = jumpIfNotZero(ft, t);
    zeroDivisorStatus(state, fs, t);
    if (divide)
        xEmitSimd(xXORPS, fs, ft);
    signedMax(fs);
    const xForwardJumpRecord done = xEmitForwardJump(1, xAlways);
    xSetForwardJumpTarget(divisorNotZero);
    if (divide)
        setStatus(state, 0);
    clampedDivSS(state, fs, ft, xNoRegister, xNoRegister);
    clampResult(state, fs, 8, true);
    xSetForwardJumpTarget(done);
    storeQ(state, fs);
    alloc.clearNeeded(fs);
    alloc.clearNeeded(ft);
    alloc.clearNeeded(t);
}

} // namespace

void vuJit_DIV(VuJitState& state, int32_t pass)
{
    if (!fdivEmitPass(state, pass, true, true, 7))
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister ft = vu_fields::ftf(state.code)
                             ? fieldOperand(state, vu_fields::ft(state.code), vu_fields::ftf(state.code))
                             : alloc.allocVF(vu_fields::ft(state.code));
    const xRegister fs = fieldOperand(state, vu_fields::fs(state.code), vu_fields::fsf(state.code));
    divideIntoQ(state, fs, ft, alloc.allocTemp(), true);
}

void vuJit_SQRT(VuJitState& state, int32_t pass)
{
    if (!fdivEmitPass(state, pass, false, true, 7))
        return;
    const xRegister ft = fieldOperand(state, vu_fields::ft(state.code), vu_fields::ftf(state.code));
    setStatus(state, 0);
    const xForwardJumpRecord notNegative = jumpIfNotNegative(ft);
    setStatus(state, kFdivInvalid);
    xSetForwardJumpTarget(notNegative);
    // The root of the magnitude: -0 is no negative number, but its root is +0.
    xEmitSimd(xANDPS, ft, xPtr128(kAbsMask.v));
    if (overflowClamp(state))
        xEmitSimd(xMINSS, ft, xPtr128(kMaxVals.v));
    xEmitSimd(xSQRTSS, ft, ft);
    storeQ(state, ft);
    state.allocator->clearNeeded(ft);
}

void vuJit_RSQRT(VuJitState& state, int32_t pass)
{
    if (!fdivEmitPass(state, pass, true, true, 13))
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister fs = fieldOperand(state, vu_fields::fs(state.code), vu_fields::fsf(state.code));
    const xRegister ft = fieldOperand(state, vu_fields::ft(state.code), vu_fields::ftf(state.code));
    const xRegister t = alloc.allocTemp();
    setStatus(state, 0);
    const xForwardJumpRecord notNegative = jumpIfNotNegative(ft);
    setStatus(state, kFdivInvalid);
    xEmitSimd(xANDPS, ft, xPtr128(kAbsMask.v));
    xSetForwardJumpTarget(notNegative);
    xEmitSimd(xSQRTSS, ft, ft);
    divideIntoQ(state, fs, ft, t, false);
}

void vuJit_WAITQ(VuJitState& state, int32_t pass)
{
    if (pass == kPassAnalyse) {
        MicroInstrInfo& pair = state.analysis.current();
        pair.stallCycles = std::max(pair.stallCycles, state.analysis.pState().qDelay);
    }
}

} // namespace vuJit
