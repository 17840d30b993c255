// The upper instructions beside the FMAC family: ITOF and FTOI with their
// fixed-point scales, ABS, the CLIP judgement and the outer-product pair.
#include "VuAnalysis.h"
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

namespace vuJit {

using namespace x86Emitter;

namespace {

// Powers of two as float bits, indexed by the scale argument: 2^-4, 2^-12 and 2^-15 for entries 1
// to 3. Entry 0 is never multiplied in, since emitITOF skips the multiply for scale 0.
const ConstantLanes kItofScale[4] = {splatBits(0), splatBits(0x3D800000), splatBits(0x39800000),
                                     splatBits(0x38000000)};
// The reciprocals of the ITOF scales: 16, 4096 and 32768, again with an unused entry 0.
const ConstantLanes kFtoiScale[4] = {splatBits(0), splatBits(0x41800000), splatBits(0x45800000),
                                     splatBits(0x47000000)};
// The largest float below 2^31, whose own bits are 0x4F000000. Compared as signed integers, just
// the positive lanes from 2^31 upwards are greater; a negative float has its top bit set and so
// counts as a negative integer.
const ConstantLanes kFtoiBound = splatBits(0x4EFFFFFF);
const ConstantLanes kAbsMask = splatBits(0x7FFFFFFF);
const ConstantLanes kExpMask = splatBits(0x7F800000);
const ConstantLanes kSignMask = splatBits(0x80000000);


// ITOF, FTOI and ABS: Ft = f(Fs) on the dest fields, no flags. Returns true
// when the emit pass has code to emit.
bool twoRegister(VuJitState& state, int32_t pass)
{
    if (pass == kPassAnalyse) {
        analyseVfRead(state, vu_fields::fs(state.code), vu_fields::dest(state.code),
                      state.analysis.current().upper.vfRead[0]);
        analyseUpperVfWrite(state, vu_fields::ft(state.code), vu_fields::dest(state.code));
        return false;
    }
    // VF0 is a constant register, so an instruction that targets it needs no code, though its
    // reads were still recorded in the analysis.
    return pass == kPassEmit && vu_fields::ft(state.code) != 0;
}

xRegister allocTwoRegister(VuJitState& state)
{
    const int dest = vu_fields::dest(state.code);
    // True only when the result replaces the whole source register: ABS.xyzw vf3, vf3 qualifies,
    // while ABS.xy vf3, vf3 does not, because its z and w must survive.
    const bool inPlace = dest == 0xF && vu_fields::fs(state.code) == vu_fields::ft(state.code);
    return state.allocator->allocVF(vu_fields::fs(state.code), vu_fields::ft(state.code), dest, !inPlace);
}

void emitITOF(VuJitState& state, int32_t pass, int scale)
{
    if (!twoRegister(state, pass))
        return;
    const xRegister r = allocTwoRegister(state);
    // The conversion comes before the scaling, as the scale is a float factor: for ITOF4 the
    // integer 24 becomes 24.0, then 24.0 / 16 = 1.5.
    xEmitCvtdq2ps(r, r);
    if (scale)
        xEmitSimd(xMULPS, r, xPtr128(kItofScale[scale].v));
    state.allocator->clearNeeded(r);
}

// The reverse order of emitITOF: scaling first moves the wanted fraction bits above the point,
// where truncation keeps them. For FTOI4, 1.5 * 16 = 24.
void emitFTOI(VuJitState& state, int32_t pass, int scale)
{
    if (!twoRegister(state, pass))
        return;
    const xRegister r = allocTwoRegister(state);
    const xRegister t = state.allocator->allocTemp();
    if (scale)
        xEmitSimd(xMULPS, r, xPtr128(kFtoiScale[scale].v));
    // Lanes at or above 2^31 saturate positive; CVTTPS2DQ gives 0x80000000.
    xEmitSimd(xPCMPGTD, t, r, xPtr128(kFtoiBound.v));
    // This overwrites the float bits, so the mask in t has to be taken before it.
    xEmitCvttps2dq(r, r);
    // The mask flips 0x80000000 to 0x7FFFFFFF in lanes too large to convert. Lanes too far below
    // zero have an empty mask and keep 0x80000000, which is already the lowest integer.
    xEmitSimd(xPXOR, r, t);
    state.allocator->clearNeeded(r);
    state.allocator->clearNeeded(t);
}

// The passes of OPMULA and OPMSUB before emission; true in the emission pass.
bool outerProductEmitPass(VuJitState& state, int32_t pass, bool writesFd)
{
    if (pass == kPassFlagLookAhead) {
        state.analysis.pState().exactMatch |= 8;
        return false;
    }
    if (pass == kPassAnalyse) {
        MicroInstrInfo& pair = state.analysis.current();
        const int dest = vu_fields::dest(state.code);
        pair.sFlag.update = true;
        analyseVfRead(state, vu_fields::fs(state.code), dest, pair.upper.vfRead[0]);
        analyseVfRead(state, vu_fields::ft(state.code), dest, pair.upper.vfRead[1]);
        // OPMULA passes false, as its result goes to the accumulator and not to a VF register.
        if (writesFd)
            analyseUpperVfWrite(state, vu_fields::fd(state.code), dest);
        return false;
    }
    return pass == kPassEmit;
}

// The products of the outer product in fs: fs.yzx * ft.zxy.
void outerProductTerms(VuJitState& state, const xRegister& fs, const xRegister& ft)
{
    // Both shuffles leave w in place and overwrite their register. The product then holds fs.y *
    // ft.z in x, fs.z * ft.x in y and fs.x * ft.y in z, and it replaces fs.
    xEmitSimd(xPSHUFD, fs, fs, 0xC9);
    xEmitSimd(xPSHUFD, ft, ft, 0xD2);
    clampedMulPS(state, fs, ft, xNoRegister, xNoRegister);
}

} // namespace

// The last argument is an index into the scale tables, not a bit count: 1, 2 and 3 select 4, 12
// and 15 fraction bits.
void vuJit_ITOF0(VuJitState& s, int32_t p) { emitITOF(s, p, 0); }
void vuJit_ITOF4(VuJitState& s, int32_t p) { emitITOF(s, p, 1); }
void vuJit_ITOF12(VuJitState& s, int32_t p) { emitITOF(s, p, 2); }
void vuJit_ITOF15(VuJitState& s, int32_t p) { emitITOF(s, p, 3); }
void vuJit_FTOI0(VuJitState& s, int32_t p) { emitFTOI(s, p, 0); }
void vuJit_FTOI4(VuJitState& s, int32_t p) { emitFTOI(s, p, 1); }
void vuJit_FTOI12(VuJitState& s, int32_t p) { emitFTOI(s, p, 2); }
void vuJit_FTOI15(VuJitState& s, int32_t p) { emitFTOI(s, p, 3); }

void vuJit_ABS(VuJitState& state, int32_t pass)
{
    if (!twoRegister(state, pass))
        return;
    const xRegister r = allocTwoRegister(state);
    xEmitSimd(xANDPS, r, xPtr128(kAbsMask.v));
    state.allocator->clearNeeded(r);
}

// Shifts the earlier judgements up by six bits and puts two new bits per axis below them: the even
// bit for above +|w|, the odd bit for below -|w|. With fs = (3, -5, 0.5) and w = 2, bits 0 and 3
// are set, giving 0x09.
void vuJit_CLIP(VuJitState& state, int32_t pass)
{
    MicroInstrInfo& pair = state.analysis.current();
    if (pass == kPassAnalyse) {
        pair.cFlag.update = true;
        analyseVfRead(state, vu_fields::fs(state.code), vu_fields::dest(state.code), pair.upper.vfRead[0]);
        analyseVfRead(state, vu_fields::ft(state.code), 1, pair.upper.vfRead[1]);
        return;
    }
    if (pass != kPassEmit)
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister fs = alloc.allocVF(vu_fields::fs(state.code), 0, 0xF);
    const xRegister w = alloc.allocVF(vu_fields::ft(state.code), 0, 1);
    const xRegister t1 = alloc.allocTemp();
    const xRegister t2 = alloc.allocTemp();
    // Slots 0 to 3 are the instances kept in the state; a higher slot stands for the clip flag
    // register itself.
    auto instance = [&state](uint8_t slot) -> uint32_t* {
        return slot > 3 ? &registersOf(state).vi[kViClipFlag].lane[0] : &state.clipFlagInstances[slot];
    };
    // Only w of Ft was asked for, so lane 0 is spread to let one compare test all axes.
    xEmitSimd(xPSHUFD, w, w, 0x00);
    xEmitMov(EAX, xPtr32(instance(pair.cFlag.latestSlot)));
    xEmitShift(xSHL, EAX, 6);
    // Zero and denormal lanes never exceed the bounds.
    xEmitSimd(xPAND, t1, fs, xPtr128(kExpMask.v));
    xEmitSimd(xPXOR, t2, t2, t2);
    xEmitSimd(xPCMPEQD, t1, t1, t2);
    xEmitSimd(xPANDN, t1, t1, fs);
    xEmitSimd(xPAND, w, w, xPtr128(kAbsMask.v));
    // The negated copy must be made before t1 is replaced by its own compare mask. Integer
    // compares suffice, because |w| is not negative and positive floats sort like their bits.
    xEmitSimd(xPXOR, fs, t1, xPtr128(kSignMask.v));
    xEmitSimd(xPCMPGTD, t1, t1, w);
    xEmitSimd(xPCMPGTD, fs, fs, w);
    // Each lane now has the positive test in its low word and the negative test in its high word.
    // Packing saturates 0x0000FFFF to 0x7FFF and 0xFFFF0000 to 0x8000, whose byte sign bits read
    // as 01 and 10.
    xEmitSimd(xPBLENDW, fs, fs, t1, 0x55);
    xEmitSimd(xPACKSSDW, fs, fs, fs);
    xEmitPmovmskb(ECX, fs);
    // Drops the pair from the w lane and the repeated upper half of the pack.
    xEmitAlu(xAND, ECX, 0x3F);
    // Keeps 24 bits, so the newest four judgements remain and the oldest falls off.
    xEmitAlu(xAND, EAX, 0xFFFFFF);
    xEmitAlu(xOR, EAX, ECX);
    xEmitMov(xPtr32(instance(pair.cFlag.writeSlot)), EAX);
    for (const xRegister& r : {fs, w, t1, t2})
        alloc.clearNeeded(r);
}

void vuJit_OPMULA(VuJitState& state, int32_t pass)
{
    if (!outerProductEmitPass(state, pass, false))
        return;
    const int dest = vu_fields::dest(state.code);
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister ft = alloc.allocVF(vu_fields::ft(state.code), 0, dest);
    // Loaded from Fs but bound to the accumulator, so the products formed in place become its new
    // value.
    const xRegister acc = alloc.allocVF(vu_fields::fs(state.code), kVfAcc, dest);
    outerProductTerms(state, acc, ft);
    alloc.clearNeeded(ft);
    updateFmacFlags(state, acc, xNoRegister, xNoRegister);
    alloc.clearNeeded(acc);
}

void vuJit_OPMSUB(VuJitState& state, int32_t pass)
{
    if (!outerProductEmitPass(state, pass, true))
        return;
    const int dest = vu_fields::dest(state.code);
    MicroRegAlloc& alloc = *state.allocator;
    const xRegister ft = alloc.allocVF(vu_fields::ft(state.code), 0, 0xF);
    const xRegister fs = alloc.allocVF(vu_fields::fs(state.code), 0, 0xF);
    const xRegister accd = alloc.allocVF(kVfAcc, vu_fields::fd(state.code), dest);
    outerProductTerms(state, fs, ft);
    clampedSubPS(state, accd, fs, xNoRegister, xNoRegister);
    updateFmacFlags(state, accd, xNoRegister, xNoRegister);
    // The product is still in fs here, as the subtraction changed only accd; fs must stay
    // allocated until this call is done.
    updateProductFlags(state, fs);
    alloc.clearNeeded(fs);
    alloc.clearNeeded(ft);
    alloc.clearNeeded(accd);
}

} // namespace vuJit
