// The lower integer, load and store instructions: VI arithmetic, the 16-bit
// VI loads and stores and the 128-bit VF loads and stores, all through one
// address computation that wraps inside data memory.
#include "VuAnalysis.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "Config.h"
#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

namespace vuJit {

using namespace x86Emitter;

namespace {

// Translates the VU's integer arithmetic, loads and stores into x86 code. The pass argument splits
// the work: analysis records the registers read and written and whether the instruction can be
// dropped, while emission takes registers from the allocator, writes x86 code and releases them.
// Loads and stores first call dataAddress, whose result lives in RAX and RCX, so both must stay
// untouched until the memory access is emitted. With iBitFix on, the emitted code fetches
// immediates from micro memory instead of having them fixed at translation.
constexpr uint32_t kVu0WindowBit = 0x400;

MicroRegAlloc& allocOf(VuJitState& s) { return *s.allocator; }

// The lower word in micro memory, read when the code runs (Ibit fix).
xIndirect runTimeWord(const VuJitState& s)
{
    // pc counts 32-bit words and the lower word is the even one of its pair, so pc 7 gives word 6
    // before the mask wraps it. Only the address is fixed here; the emitted instruction loads the
    // contents.
    const auto* words = reinterpret_cast<const uint32_t*>(registersOf(s).micro);
    return xPtr32(&words[(s.analysis.pc & ~1u) & s.progWordMask]);
}

// --- VI arithmetic -----------------------------------------------------

enum class ViOp { Add, Sub, And, Or };

void analyseThreeRegister(VuJitState& state)
{
    // A result aimed at VI0 is lost, so the instruction becomes a no-op. The reads and the write
    // are still reported below.
    if (vu_fields::id(state.code) == 0)
        pairOf(state).lower.isNop = true;
    analyseViRead(state, uint32_t(vu_fields::is(state.code)), 0);
    analyseViRead(state, uint32_t(vu_fields::it(state.code)), 1);
    analyseViWrite(state, uint32_t(vu_fields::id(state.code)), 1);
}

// Two shortcuts come first: adding VI0 is a copy, and subtracting a register from itself is zero.
// Otherwise s is loaded from is and bound to id, so the two-operand x86 form leaves the result
// already in place.
void emitThreeRegister(VuJitState& state, ViOp op)
{
    MicroRegAlloc& alloc = allocOf(state);
    const int is = vu_fields::is(state.code), it = vu_fields::it(state.code), id = vu_fields::id(state.code);
    // If both sources are VI0, s is VI0 and the copy writes zero.
    if (op == ViOp::Add && (!is || !it)) {
        const xRegister s = alloc.allocVI(is ? is : it);
        const xRegister d = alloc.allocVI(-1, id, keepsViForBranch(state));
        xEmitMov(d, s);
        alloc.clearNeededVI(s);
        alloc.clearNeededVI(d);
        return;
    }
    if (op == ViOp::Sub && is == it) {
        const xRegister d = alloc.allocVI(-1, id, keepsViForBranch(state));
        xEmitAlu(xXOR, d, d);
        alloc.clearNeededVI(d);
        return;
    }
    const xRegister t = alloc.allocVI(it);
    // Subtraction depends on these roles: s holds is and receives the result, t holds it, which
    // gives is - it.
    const xRegister s = alloc.allocVI(is, id, keepsViForBranch(state));
    switch (op) {
    case ViOp::Add: xEmitAlu(xADD, s, t); break;
    case ViOp::Sub: xEmitAlu(xSUB, s, t); break;
    case ViOp::And:
        // x & x is x, so with equal sources the binding of s to id is already the whole
        // instruction. The same holds for OR below.
        if (is != it)
            xEmitAlu(xAND, s, t);
        break;
    case ViOp::Or:
        if (is != it)
            xEmitAlu(xOR, s, t);
        break;
    }
    alloc.clearNeededVI(s);
    alloc.clearNeededVI(t);
}

void threeRegister(VuJitState& state, int32_t pass, ViOp op)
{
    if (pass == kPassAnalyse)
        analyseThreeRegister(state);
    else if (pass == kPassEmit)
        emitThreeRegister(state, op);
}

enum class ImmKind { Imm5, Imm15 };

int32_t immediateOf(uint32_t code, ImmKind kind)
{
    return kind == ImmKind::Imm5 ? vu_fields::imm5(code) : int32_t(vu_fields::imm15(code));
}

void analyseImmediate(VuJitState& state, ImmKind kind, bool tracksConstant)
{
    const int is = vu_fields::is(state.code), it = vu_fields::it(state.code);
    if (it == 0)
        pairOf(state).lower.isNop = true;
    analyseViRead(state, uint32_t(is), 0);
    analyseViWrite(state, uint32_t(it), 1);
    // Adding to VI0 yields the immediate itself, so the new value of it is known at translation.
    // With iBitFix the immediate is read only when the code runs, so no constant may be recorded.
    if (tracksConstant && is == 0 && it != 0 && !EmuConfig.iBitFix()) {
        const int32_t value = immediateOf(state.code, kind);
        state.analysis.viConst[it] = {1, static_cast<uint32_t>(value)};
    }
}

// The immediate of the word read when the code runs, into `to`.
void emitRunTimeImmediate(const VuJitState& state, const xRegister& to, ImmKind kind)
{
    xEmitMov(to, runTimeWord(state));
    if (kind == ImmKind::Imm5) {
        // The field sits in bits 6 to 10. Shifting left by 21 puts bit 10 at the sign, and the
        // arithmetic shift brings bit 6 down to bit 0: 0x1F becomes -1, 0x0F stays 15.
        xEmitShift(xSHL, to, 21);
        xEmitShift(xSAR, to, 27);
        return;
    }
    // The helper must differ from the target, which still holds the low part. Besides `to`, this
    // form therefore overwrites EAX, or ECX when `to` is EAX.
    const xRegister other = to.id == EAX.id ? ECX : EAX;
    xEmitMov(other, to);
    // The upper four bits of the immediate lie in bits 21 to 24 of the word, the lower eleven in
    // bits 0 to 10. A word with just bits 21 and 0 set gives 0x800 | 1 = 0x801.
    xEmitShift(xSHR, other, 10);
    xEmitAlu(xAND, other, 0x7800);
    xEmitAlu(xAND, to, 0x7FF);
    xEmitAlu(xOR, to, other);
}

void emitImmediate(VuJitState& state, ImmKind kind, bool subtract)
{
    MicroRegAlloc& alloc = allocOf(state);
    const int is = vu_fields::is(state.code), it = vu_fields::it(state.code);
    const int32_t value = immediateOf(state.code, kind);
    const bool runTime = EmuConfig.iBitFix();
    // Adding to VI0 is a plain load of the immediate. ISUBIU from VI0 takes the general path
    // instead, since it needs 0 - value.
    if (is == 0 && !subtract) {
        const xRegister t = alloc.allocVI(-1, it, keepsViForBranch(state));
        if (runTime)
            emitRunTimeImmediate(state, t, kind);
        else if (value)
            xEmitMovImm(t, value);
        else
            xEmitAlu(xXOR, t, t);
        alloc.clearNeededVI(t);
        return;
    }
    // With a fixed immediate of zero nothing more is emitted: loading is and binding it to the
    // target already makes the copy.
    const xRegister s = alloc.allocVI(is, it, keepsViForBranch(state));
    if (runTime) {
        emitRunTimeImmediate(state, EAX, kind);
        xEmitAlu(subtract ? xSUB : xADD, s, EAX);
    } else if (value) {
        xEmitAlu(subtract ? xSUB : xADD, s, value);
    }
    alloc.clearNeededVI(s);
}

void immediate(VuJitState& state, int32_t pass, ImmKind kind, bool subtract)
{
    if (pass == kPassAnalyse)
        analyseImmediate(state, kind, !subtract);
    else if (pass == kPassEmit)
        emitImmediate(state, kind, subtract);
}

// --- Addresses ---------------------------------------------------------

enum class Update { None, PostIncrement, PreDecrement };

// The quadword address into data memory, as a register expression on RCX
// (the data memory base) and RAX (the wrapped byte offset). Every address
// lands inside data memory.
xAddress dataAddress(VuJitState& state, int base, bool hasOffset, Update update, bool signedBase)
{
    // VU1 has 0x400 quadwords of data memory, VU0 0x100. Masking the quadword index makes
    // addresses wrap.
    const uint32_t quadMask = state.index ? 0x3FF : 0xFF;
    const uint8_t* mem = registersOf(state).mem;
    const bool runTime = EmuConfig.iBitFix();
    // On VU0 an offset with bit 10 set reaches VU1's register window.
    const bool window = !state.index && hasOffset && (vu_fields::imm11(state.code) & kVu0WindowBit);
    // Here the address is known at translation. Returning early also skips the update, so VI0 is
    // never stepped.
    if (base == 0 && (!hasOffset || (!runTime && !window))) {
        // LQD/SQD through VI0 use quadword 0, as the interpreter does (not
        // VI0 - 1, the last quadword).
        uint32_t quad = 0;
        if (hasOffset)
            quad = static_cast<uint32_t>(vu_fields::imm11(state.code)) & quadMask;
        // On VU1 an offset of -1 is masked to quadword 0x3FF, the last one, at byte offset 0x3FF0.
        xLoadAddress64(RCX, mem + quad * 16);
        return RCX + 0;
    }
    MicroRegAlloc& alloc = allocOf(state);
    if (base) {
        const xRegister b =
            update == Update::None ? alloc.allocVI(base) : alloc.allocVI(base, base, keepsViForBranch(state));
        // The decrement comes before the copy to EAX and the increment after it. With 5 in the
        // base, SQD accesses quadword 4 and leaves 4, while SQI accesses quadword 5 and leaves 6.
        if (update == Update::PreDecrement)
            xEmitIncDec(xDEC, b);
        // Just the low 16 bits are taken, so a base stepped below zero carries nothing stray
        // along. Either extension leads to the same address, because the tests and masks below
        // look no higher than bit 10.
        xEmitMovExtend(EAX, b.as(2), signedBase);
        if (update == Update::PostIncrement)
            xEmitIncDec(xINC, b);
        alloc.clearNeededVI(b);
    } else {
        xEmitAlu(xXOR, EAX, EAX);
    }
    if (hasOffset) {
        if (runTime) {
            // ECX is free as a scratch here because the memory base goes into RCX at the very end.
            // The shifts by 21 sign-extend the 11-bit offset, so 0x7FF adds -1.
            xEmitMov(ECX, runTimeWord(state));
            xEmitShift(xSHL, ECX, 21);
            xEmitShift(xSAR, ECX, 21);
            xEmitAlu(xADD, EAX, ECX);
        } else if (vu_fields::imm11(state.code)) {
            xEmitAlu(xADD, EAX, vu_fields::imm11(state.code));
        }
    }
    if (state.index) {
        xEmitAlu(xAND, EAX, static_cast<int32_t>(quadMask));
        xEmitShift(xSHL, EAX, 4);
    } else {
        // VU0: quadword addresses with bit 10 set select VU1's register record
        // (VF0-VF31, then the VI slots), counted from VU0's data memory.
        xEmitTest(EAX, static_cast<int32_t>(kVu0WindowBit));
        const xForwardJumpRecord inWindow = xEmitForwardJump(1, xNE);
        xEmitAlu(xAND, EAX, static_cast<int32_t>(quadMask));
        const xForwardJumpRecord wrapped = xEmitForwardJump(4, xAlways);
        xSetForwardJumpTarget(inWindow);
        // Address 0x421 has bit 10 set and is reduced to 0x21, the second quadword after VF31. The
        // 32-bit AND also clears the upper half of RAX, which the 64-bit add below relies on.
        xEmitAlu(xAND, EAX, 0x3F);
        // Counted in quadwords, because both paths share the shift by 4 below. This is exact only
        // while the two addresses differ by a multiple of 16.
        const int64_t distance = (reinterpret_cast<intptr_t>(&vuRegs[1]) - reinterpret_cast<intptr_t>(mem)) / 16;
        if (distance == static_cast<int32_t>(distance)) {
            xEmitAlu(xADD, RAX, static_cast<int32_t>(distance));
        } else {
            // A distance outside the signed 32-bit range does not fit an immediate operand, so it
            // goes through RCX.
            xEmitMovImm(RCX, distance);
            xEmitAlu(xADD, RAX, RCX);
        }
        xSetForwardJumpTarget(wrapped);
        // A 64-bit shift, since the distance to the register record may be negative or large.
        xEmitShift(xSHL, RAX, 4);
    }
    // Loaded last, as RCX may have held the offset or the distance until now.
    xLoadAddress64(RCX, mem);
    return RCX + RAX;
}

int firstField(int dest)
{
    // Bit 8 stands for field 0 and bit 1 for field 3. A dest of 6 gives 1, the lowest field set,
    // and an empty dest falls back to 0.
    for (int f = 0; f < 4; ++f)
        if (dest & (8 >> f))
            return f;
    return 0;
}

// --- 16-bit loads and stores ---------------------------------------------

void viLoad(VuJitState& state, int32_t pass, bool hasOffset)
{
    const int is = vu_fields::is(state.code), it = vu_fields::it(state.code);
    if (pass == kPassAnalyse) {
        if (it == 0)
            pairOf(state).lower.isNop = true;
        analyseViRead(state, uint32_t(is), 0);
        analyseViWrite(state, uint32_t(it), 4);
        return;
    }
    if (pass != kPassEmit)
        return;
    // The address is formed before the target is allocated, so a load whose base and target are
    // the same register still uses the old base.
    const xAddress address = dataAddress(state, is, hasOffset, Update::None, false);
    const xRegister t = allocOf(state).allocVI(-1, it, keepsViForBranch(state));
    xEmitMovExtend(t, xPtr16(address + 4 * firstField(vu_fields::dest(state.code))), false);
    allocOf(state).clearNeededVI(t);
}

void viStore(VuJitState& state, int32_t pass, bool hasOffset)
{
    const int is = vu_fields::is(state.code), it = vu_fields::it(state.code);
    if (pass == kPassAnalyse) {
        pairOf(state).lower.writesMemory = true;
        analyseViRead(state, uint32_t(is), 0);
        analyseViRead(state, uint32_t(it), 1);
        return;
    }
    if (pass != kPassEmit)
        return;
    const xAddress address = dataAddress(state, is, hasOffset, Update::None, false);
    const xRegister t = allocOf(state).allocVI(it, -1, false, true);
    // Each selected field gets a full 32-bit store, so its upper half is written too. A dest of
    // 0xA stores at byte offsets 0 and 8, and an empty dest stores nothing.
    for (int f = 0; f < 4; ++f)
        if (vu_fields::dest(state.code) & (8 >> f))
            xEmitMov(xPtr32(address + 4 * f), t);
    allocOf(state).clearNeededVI(t);
}

// --- 128-bit loads and stores --------------------------------------------

void vfLoad(VuJitState& state, int32_t pass, bool hasOffset, Update update)
{
    const int is = vu_fields::is(state.code), ft = vu_fields::ft(state.code), dest = vu_fields::dest(state.code);
    MicroInstrInfo& pair = pairOf(state);
    if (pass == kPassAnalyse) {
        analyseViRead(state, uint32_t(is), 0);
        if (update == Update::None) {
            if (ft == 0)
                pair.lower.isNop = true;
            else
                analyseLowerVfWrite(state, ft, dest);
            return;
        }
        analyseLowerVfWrite(state, ft, dest);
        analyseViWrite(state, uint32_t(is), 1);
        // With VF0 as target the loaded data is dropped, but a base other than VI0 must still be
        // stepped. Only when both are zero can the whole instruction go.
        if (ft == 0) {
            if (is)
                pair.lower.skipVfWrite = true;
            else
                pair.lower.isNop = true;
        }
        return;
    }
    if (pass != kPassEmit)
        return;
    // Emitted ahead of the early return because dataAddress also emits the base update, which must
    // happen even if nothing is loaded.
    const xAddress address = dataAddress(state, is, hasOffset, update, update != Update::None);
    // An empty dest loads nothing (the masked load would take all four).
    if (pair.lower.skipVfWrite || ft == 0 || dest == 0)
        return;
    const xRegister x = allocOf(state).allocVF(-1, ft, dest);
    loadVfMasked(x, address, dest);
    allocOf(state).clearNeeded(x);
}

void vfStore(VuJitState& state, int32_t pass, bool hasOffset, Update update)
{
    const int it = vu_fields::it(state.code), fs = vu_fields::fs(state.code), dest = vu_fields::dest(state.code);
    MicroInstrInfo& pair = pairOf(state);
    if (pass == kPassAnalyse) {
        pair.lower.writesMemory = true;
        analyseVfRead(state, fs, dest, pair.lower.vfRead[0]);
        analyseViRead(state, uint32_t(it), 0);
        if (update != Update::None)
            analyseViWrite(state, uint32_t(it), 1);
        return;
    }
    if (pass != kPassEmit)
        return;
    // For stores the base is in the it field and the data in fs. As in vfLoad, the base update is
    // emitted even when dest is empty.
    const xAddress address = dataAddress(state, it, hasOffset, update, false);
    if (dest == 0)
        return;  // stores nothing; the masked store would write all four
    // A partial store works on a private copy it may rearrange.
    const xRegister x = allocOf(state).allocVF(fs, dest == 0xF ? -1 : 0, dest);
    storeVfMasked(x, address, dest, true);
    allocOf(state).clearNeeded(x);
}

} // namespace

// The entry points only bind an operation to a shared body and hand the pass on, so a change to a
// body affects its whole family.
void vuJit_IADD(VuJitState& s, int32_t p) { threeRegister(s, p, ViOp::Add); }
void vuJit_ISUB(VuJitState& s, int32_t p) { threeRegister(s, p, ViOp::Sub); }
void vuJit_IAND(VuJitState& s, int32_t p) { threeRegister(s, p, ViOp::And); }
void vuJit_IOR(VuJitState& s, int32_t p) { threeRegister(s, p, ViOp::Or); }
void vuJit_IADDI(VuJitState& s, int32_t p) { immediate(s, p, ImmKind::Imm5, false); }
void vuJit_IADDIU(VuJitState& s, int32_t p) { immediate(s, p, ImmKind::Imm15, false); }
void vuJit_ISUBIU(VuJitState& s, int32_t p) { immediate(s, p, ImmKind::Imm15, true); }
void vuJit_ILW(VuJitState& s, int32_t p) { viLoad(s, p, true); }
void vuJit_ILWR(VuJitState& s, int32_t p) { viLoad(s, p, false); }
void vuJit_ISW(VuJitState& s, int32_t p) { viStore(s, p, true); }
void vuJit_ISWR(VuJitState& s, int32_t p) { viStore(s, p, false); }
void vuJit_LQ(VuJitState& s, int32_t p) { vfLoad(s, p, true, Update::None); }
void vuJit_LQI(VuJitState& s, int32_t p) { vfLoad(s, p, false, Update::PostIncrement); }
void vuJit_LQD(VuJitState& s, int32_t p) { vfLoad(s, p, false, Update::PreDecrement); }
void vuJit_SQ(VuJitState& s, int32_t p) { vfStore(s, p, true, Update::None); }
void vuJit_SQI(VuJitState& s, int32_t p) { vfStore(s, p, false, Update::PostIncrement); }
void vuJit_SQD(VuJitState& s, int32_t p) { vfStore(s, p, false, Update::PreDecrement); }

} // namespace vuJit
