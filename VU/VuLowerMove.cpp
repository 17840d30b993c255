// The register moves MOVE, MR32, MFIR and MTIR, and the random-number
// register R: RINIT, RGET, RNEXT and RXOR, which read and write R in memory
// in program order.
#include "VuAnalysis.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

namespace vuJit {

using namespace x86Emitter;

namespace {

uint32_t* rWord(const VuJitState& s) { return &registersOf(s).vi[kViR].lane[0]; }

void broadcast(const xRegister& x, int dest)
{
    if (!singleField(dest))
        xEmitSimd(xPSHUFD, x, x, 0x00);
}

// Fs.dest with the fields rotated: each written field reads the next one.
int rotatedReads(int dest)
{
    return ((dest & 8) ? 4 : 0) | ((dest & 4) ? 2 : 0) | ((dest & 2) ? 1 : 0) | ((dest & 1) ? 8 : 0);
}

// A VF register loaded into R-form bits: R = its field's mantissa (RINIT,
// RXOR); false when the field is a 0.0 of VF0.
bool fieldMantissaToEax(VuJitState& state)
{
    if (vu_fields::fs(state.code) == 0 && vu_fields::fsfMask(state.code) != 1)
        return false;
    const xRegister x = state.allocator->allocVF(vu_fields::fs(state.code), 0, vu_fields::fsfMask(state.code));
    xEmitMovd(EAX, x);
    xEmitAlu(xAND, EAX, 0x7FFFFF);
    state.allocator->clearNeeded(x);
    return true;
}

enum class RUse { FromField, ToVf, StepToVf };

// What the R instructions share: R is ready a cycle on. RINIT and RXOR take a
// field of fs (FromField); RGET and RNEXT write R, RNEXT the value it steps R
// to, to ft, where with ft VF0 RGET does nothing and RNEXT still steps R.
// False unless the pass emits.
bool rEmitPass(VuJitState& state, int32_t pass, RUse use)
{
    if (pass != kPassAnalyse)
        return pass == kPassEmit;
    MicroInstrInfo& pair = pairOf(state);
    if (use == RUse::FromField) {
        analyseVfRead(state, vu_fields::fs(state.code), vu_fields::fsfMask(state.code), pair.lower.vfRead[0]);
    } else {
        const int ft = vu_fields::ft(state.code);
        if (ft == 0)
            (use == RUse::StepToVf ? pair.lower.skipVfWrite : pair.lower.isNop) = true;
        analyseLowerVfWrite(state, ft, vu_fields::dest(state.code));
    }
    state.analysis.pending.rLatency = 1;
    return false;
}

} // namespace

void vuJit_MOVE(VuJitState& state, int32_t pass)
{
    const int fs = vu_fields::fs(state.code), ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    if (pass == kPassAnalyse) {
        if (ft == 0 || ft == fs)
            pairOf(state).lower.isNop = true;
        analyseVfRead(state, fs, dest, pairOf(state).lower.vfRead[0]);
        analyseLowerVfWrite(state, ft, dest);
        return;
    }
    if (pass == kPassEmit)
        state.allocator->clearNeeded(state.allocator->allocVF(fs, ft, dest));
}

void vuJit_MR32(VuJitState& state, int32_t pass)
{
    const int fs = vu_fields::fs(state.code), ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    if (pass == kPassAnalyse) {
        if (ft == 0)
            pairOf(state).lower.isNop = true;
        analyseVfRead(state, fs, rotatedReads(dest), pairOf(state).lower.vfRead[0]);
        analyseLowerVfWrite(state, ft, dest);
        return;
    }
    if (pass != kPassEmit)
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister s = alloc.allocVF(fs);
    const xRegister d = alloc.allocVF(-1, ft, dest);
    uint8_t k = 0x39;
    if (singleField(dest))
        k = dest == 8 ? 0x55 : dest == 4 ? 0xAA : dest == 2 ? 0xFF : 0x00;
    xEmitSimd(xPSHUFD, d, s, k);
    alloc.clearNeeded(d);
    alloc.clearNeeded(s);
}

void vuJit_MFIR(VuJitState& state, int32_t pass)
{
    const int is = vu_fields::is(state.code), ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    if (pass == kPassAnalyse) {
        if (ft == 0)
            pairOf(state).lower.isNop = true;
        analyseViRead(state, uint32_t(is), 0);
        analyseLowerVfWrite(state, ft, dest);
        return;
    }
    if (pass != kPassEmit)
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister x = alloc.allocVF(-1, ft, dest);
    if (is) {
        // Sign-extended into a scratch: the cached Is keeps its zero-extended
        // contents for later stores of it (not extended in place).
        const xRegister r = alloc.allocVI(is);
        xEmitMovExtend(EAX, r.as(2), true);
        xEmitMovd(x, EAX);
        broadcast(x, dest);
        alloc.clearNeededVI(r);
    } else {
        xEmitSimd(xPXOR, x, x);
    }
    alloc.clearNeeded(x);
}

void vuJit_MTIR(VuJitState& state, int32_t pass)
{
    const int it = vu_fields::it(state.code);
    if (pass == kPassAnalyse) {
        if (it == 0)
            pairOf(state).lower.isNop = true;
        analyseVfRead(state, vu_fields::fs(state.code), vu_fields::fsfMask(state.code), pairOf(state).lower.vfRead[0]);
        analyseViWrite(state, uint32_t(it), 1);
        return;
    }
    if (pass != kPassEmit)
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister x = alloc.allocVF(vu_fields::fs(state.code), 0, vu_fields::fsfMask(state.code));
    const xRegister t = alloc.allocVI(-1, it, keepsViForBranch(state));
    xEmitMovd(t, x);
    alloc.clearNeededVI(t);
    alloc.clearNeeded(x);
}

void vuJit_RINIT(VuJitState& state, int32_t pass)
{
    if (!rEmitPass(state, pass, RUse::FromField))
        return;
    if (!fieldMantissaToEax(state)) {
        xEmitMov(xPtr32(rWord(state)), 0x3F800000);
        return;
    }
    xEmitAlu(xOR, EAX, 0x3F800000);
    xEmitMov(xPtr32(rWord(state)), EAX);
}

void vuJit_RGET(VuJitState& state, int32_t pass)
{
    if (!rEmitPass(state, pass, RUse::ToVf))
        return;
    const int ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    xEmitMov(EAX, xPtr32(rWord(state)));
    if (pairOf(state).lower.skipVfWrite)
        return;
    const xRegister x = state.allocator->allocVF(-1, ft, dest);
    xEmitMovd(x, EAX);
    broadcast(x, dest);
    state.allocator->clearNeeded(x);
}

void vuJit_RNEXT(VuJitState& state, int32_t pass)
{
    if (!rEmitPass(state, pass, RUse::StepToVf))
        return;
    const int ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    MicroRegAlloc& alloc = *state.allocator;
    // A 23-bit shift register fed with bit 4 XOR bit 22.
    const xRegister t = alloc.allocVI(-1, -1);
    xEmitMov(t, xPtr32(rWord(state)));
    xEmitMov(EAX, t);
    xEmitShift(xSHR, EAX, 4);
    xEmitAlu(xAND, EAX, 1);
    xEmitMov(ECX, t);
    xEmitShift(xSHR, ECX, 22);
    xEmitAlu(xAND, ECX, 1);
    xEmitShift(xSHL, t, 1);
    xEmitAlu(xXOR, EAX, ECX);
    xEmitAlu(xXOR, t, EAX);
    xEmitAlu(xAND, t, 0x7FFFFF);
    xEmitAlu(xOR, t, 0x3F800000);
    xEmitMov(xPtr32(rWord(state)), t);
    if (!pairOf(state).lower.skipVfWrite && ft) {
        const xRegister x = alloc.allocVF(-1, ft, dest);
        xEmitMovd(x, t);
        broadcast(x, dest);
        alloc.clearNeeded(x);
    }
    alloc.clearNeededVI(t);
}

void vuJit_RXOR(VuJitState& state, int32_t pass)
{
    if (rEmitPass(state, pass, RUse::FromField) && fieldMantissaToEax(state))
        xEmitAlu(xXOR, xPtr32(rWord(state)), EAX);
}

} // namespace vuJit
