// The upper FMAC family: ADD, SUB, MUL, MAX, MINI, MADD, MSUB and their
// broadcast, I, Q and accumulator forms, on four shared emitters and one
// operand set-up.
#include "VuAnalysis.h"
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

#include <optional>

namespace vuJit {

using namespace x86Emitter;

namespace {

// Compiles upper FMAC instructions, one handler call per pass. The analyse pass records the VF
// reads and writes and whether flags change, the look-ahead pass only marks the pipeline state,
// and the emit pass produces code. Emitting follows one path: take ft, fs and ACC from the
// register allocator, clamp what the clamp set names, run the scalar or packed operation, update
// the flags, release the registers. Single-field operations work in lane 0, so an ACC held whole
// has its field swapped there and back. The vuJit_ handlers at the end only choose form, operation
// and clamp set.
enum OperandForm { kPlain = 1, kBroadcast = 2, kFormI = 3, kFormQ = 4 };
// The values index scalarOpTable and packedOpTable, so they must keep to the order of those
// tables.
enum OpType { kAdd = 0, kSub = 1, kMul = 2, kMax = 3, kMini = 4, kAdd2 = 5 };
// Bits of a clamp set, but also compared by size: a set of kClampFs or more clamps fs, so
// kClampAcc alone would clamp fs as well.
constexpr int kClampFt = 1, kClampFs = 2, kClampAcc = 4;

struct UpperFields {
    int fd, fs, ft, dest, bc;
};

UpperFields fieldsOf(const VuJitState& state)
{
    const uint32_t c = state.code;
    return {int(vu_fields::fd(c)), int(vu_fields::fs(c)), int(vu_fields::ft(c)), int(vu_fields::dest(c)),
            int(vu_fields::bc(c))};
}

bool noFlagsOp(int op) { return op == kMax || op == kMini; }

void analyzeFMAC(VuJitState& state, int form, bool accumulator, bool noFlags)
{
    MicroInstrInfo& pair = state.analysis.current();
    const UpperFields f = fieldsOf(state);
    pair.sFlag.update = true;
    analyseVfRead(state, f.fs, f.dest, pair.upper.vfRead[0]);
    if (form == kPlain)
        analyseVfRead(state, f.ft, f.dest, pair.upper.vfRead[1]);
    else if (form == kBroadcast)
        analyseVfRead(state, f.ft, 8 >> f.bc, pair.upper.vfRead[1]);
    if (!accumulator)
        analyseUpperVfWrite(state, f.fd, f.dest);
    // MAX and MINI do not touch the flags.
    if (noFlags)
        pair.sFlag.update = false;
}

// Passes 0 and 3 of every emitter; true when the emit pass is to follow.
bool analyseOrLookAhead(VuJitState& state, int32_t pass, int form, bool accumulator, bool noFlags)
{
    if (pass == kPassAnalyse) {
        analyzeFMAC(state, form, accumulator, noFlags);
        return false;
    }
    if (pass == kPassFlagLookAhead) {
        if (!noFlags)
            state.analysis.pState().exactMatch |= 8;
        return false;
    }
    return pass == kPassEmit;
}

// Tells whether clamping may alter ft, in which case it must not be a shared cached register.
bool ftClampPossible(const VuJitState& s, int clampSet)
{
    return extraClamp(s) || ((clampSet & kClampFt) && (overflowClamp(s) || signClamp(s)));
}

// Lane 0 and the field's lane exchanged: the same swap undoes it.
void swapLane(const xRegister& reg, int dest)
{
    if (!singleField(dest) || dest == 8)
        return;
    // For y, 0xE1 selects lanes 1, 0, 2, 3: only lanes 0 and 1 trade places.
    xEmitSimd(xPSHUFD, reg, reg, uint8_t(dest == 4 ? 0xE1 : dest == 2 ? 0xC6 : 0x27));
}

uint8_t blendImmediate(int dest)
{
    // Reverses the bit order for BLENDPS: dest 0xB (x, z, w) becomes 1 | 4 | 8 = 0xD.
    return uint8_t(((dest & 8) >> 3) | ((dest & 4) >> 1) | ((dest & 2) << 1) | ((dest & 1) << 3));
}

// Fields are taken from their own lanes. A dest of 0 emits nothing.
void mergeByDest(const xRegister& to, const xRegister& from, int dest)
{
    if (dest == 0xF)
        xEmitMovaps(to, from);
    else if (dest == 8)
        xEmitMovss(to, to, from);
    else if (dest)
        xEmitSimd(xBLENDPS, to, to, from, blendImmediate(dest));
}

} // namespace

// Chooses the register for the second operand. ftTemp is the same register when it is a private
// copy that may be overwritten, and xNoRegister when ft is shared. The caller releases ft only, as
// both name one register.
void setupFtOperand(VuJitState& state, xRegister& ft, xRegister& ftTemp, int form, int clampSet)
{
    MicroRegAlloc& alloc = *state.allocator;
    const UpperFields f = fieldsOf(state);
    const bool single = singleField(f.dest);
    ftTemp = xNoRegister;
    switch (form) {
    case kPlain:
        // Write register 0 asks allocVF for a scratch copy, here with the field brought to lane 0.
        if (single && f.dest != 8) {
            ft = ftTemp = alloc.allocVF(f.ft, 0, f.dest);
        } else if (ftClampPossible(state, clampSet)) {
            // Clamping would change a cached register that later instructions read, so it gets a
            // copy.
            ft = ftTemp = alloc.allocVF(f.ft, 0, 0xF);
        } else {
            ft = alloc.allocVF(f.ft);
        }
        return;
    case kBroadcast: {
        const xRegister t = alloc.allocVF(f.ft);
        ft = ftTemp = alloc.allocTemp();
        // bc 2 gives 0xAA, z in all four lanes. That suits packed and scalar operations alike,
        // since lane 0 has the value too.
        xEmitSimd(xPSHUFD, ft, t, uint8_t(0x55 * f.bc));
        alloc.clearNeeded(t);
        return;
    }
    case kFormI:
        ft = ftTemp = alloc.allocVF(kVfI, 0, f.dest);
        return;
    default: {
        const int32_t slot = state.analysis.current().qReadSlot;
        // Used without a copy only where lane 0 is enough and the extra clamp is off, because
        // clamping would write to XMM15 and damage the stored Q and P. Releasing XMM15 later does
        // nothing, as it has no slot.
        if (!extraClamp(state) && single && slot == 0) {
            ft = XMM15;  // lane 0 holds Q instance 0
            return;
        }
        ft = ftTemp = alloc.allocTemp();
        // Repeats the chosen Q instance in every lane: slot 1 gives 0x55.
        xEmitSimd(xPSHUFD, ft, XMM15, uint8_t(0x55 * slot));
        return;
    }
    }
}

namespace {

void clampOperands(VuJitState& state, int clampSet, int dest, const xRegister& ft, const xRegister& fs)
{
    if (clampSet & kClampFt)
        clampOperand(state, ft, dest, false);
    // The size test lets sets 2, 3 and 7 all reach fs.
    if (clampSet >= kClampFs)
        clampOperand(state, fs, dest, false);
}

void emitFMAC(VuJitState& state, int32_t pass, int form, int op, bool accumulator, int clampSet)
{
    if (!analyseOrLookAhead(state, pass, form, accumulator, noFlagsOp(op)))
        return;
    MicroRegAlloc& alloc = *state.allocator;
    const UpperFields f = fieldsOf(state);
    const bool single = singleField(f.dest);
    // A register minus itself is written as zero directly. A real subtraction would give NaN for
    // operands the host sees as infinity or NaN. No operand is loaded, but the flags are still
    // updated from the zero result.
    if (form == kPlain && op == kSub && f.fs == f.ft) {
        const xRegister r = alloc.allocVF(-1, accumulator ? kVfAcc : f.fd, f.dest);
        xEmitSimd(xPXOR, r, r);
        updateFmacFlags(state, r, xNoRegister, xNoRegister);
        alloc.clearNeeded(r);
        return;
    }
    xRegister ft, ftTemp;
    setupFtOperand(state, ft, ftTemp, form, clampSet);
    xRegister fs, acc;
    if (accumulator) {
        // A scratch copy, since the result is built in fs and then moved to ACC; fs itself must
        // not change.
        fs = alloc.allocVF(f.fs, 0, f.dest);
        // ACC is loaded whole unless all its fields are about to be replaced, so that the fields
        // outside dest survive. It is taken in place and booked as fully dirty.
        acc = alloc.allocVF(f.dest == 0xF ? -1 : kVfAcc, kVfAcc, 0xF, false);
        swapLane(acc, f.dest);
    } else {
        // The register starts as fs and is already booked as fd, so the operation's result needs
        // no further move.
        fs = alloc.allocVF(f.fs, f.fd, f.dest);
    }
    clampOperands(state, clampSet, f.dest, ft, fs);
    (single ? scalarOpTable : packedOpTable)[op](state, fs, ft, xNoRegister, xNoRegister);
    if (accumulator) {
        if (single)
            xEmitMovss(acc, acc, fs);
        else if (acc != fs)
            mergeByDest(acc, fs, f.dest);
        // Flags are read while a single field is still in lane 0; only then does the swap restore
        // ACC's lane order, which must be right before release.
        updateFmacFlags(state, acc, fs, ftTemp);
        swapLane(acc, f.dest);
        alloc.clearNeeded(acc);
    } else if (!noFlagsOp(op)) {
        updateFmacFlags(state, fs, ftTemp, xNoRegister);
    }
    // Releasing fs merges the result into a cached copy of fd or, after a full write, drops that
    // copy. The copy may be ft's own register when fd equals ft, so ft must not be read from here
    // on.
    alloc.clearNeeded(fs);
    alloc.clearNeeded(ft);
}

// fs *= ft: one field in the scalar form, else all four.
void multiply(VuJitState& state, bool single, const xRegister& fs, const xRegister& ft)
{
    (single ? clampedMulSS : clampedMulPS)(state, fs, ft, xNoRegister, xNoRegister);
}

// The multiply-adds' common start: passes 0 and 3, then ft's register.
struct MulAddStart {
    MicroRegAlloc& alloc;
    UpperFields f;
    bool single;
    xRegister ft, ftTemp;
};

// An empty result means the pass is already dealt with and the caller has nothing to emit.
std::optional<MulAddStart> startMulAdd(VuJitState& state, int32_t pass, int form, bool accumulator, int clampSet)
{
    if (!analyseOrLookAhead(state, pass, form, accumulator, false))
        return std::nullopt;
    const UpperFields f = fieldsOf(state);
    MulAddStart m{*state.allocator, f, singleField(f.dest), xNoRegister, xNoRegister};
    setupFtOperand(state, m.ft, m.ftTemp, form, clampSet);
    return m;
}

// Computes ACC + fs * ft into fd, with the product formed in the register booked as fd.
void emitMADD(VuJitState& state, int32_t pass, int form, int clampSet)
{
    const std::optional<MulAddStart> start = startMulAdd(state, pass, form, false, clampSet);
    if (!start)
        return;
    const auto& [alloc, f, single, ft, ftTemp] = *start;
    // A shared, read-only copy of ACC. The swap below rearranges it in place, so it must be undone
    // before the release or later readers would find its fields exchanged.
    const xRegister acc = alloc.allocVF(kVfAcc);
    const xRegister fs = alloc.allocVF(f.fs, f.fd, f.dest);
    swapLane(acc, f.dest);
    clampOperands(state, clampSet, f.dest, ft, fs);
    if (clampSet >= kClampAcc)
        clampOperand(state, acc, f.dest, false);
    // The product's flags count too (the interpreter's sticky bits).
    const bool flags = state.analysis.current().sFlag.update;
    // The addition overwrites the product in fs, so a copy is kept, but only when this
    // instruction's flags are wanted.
    const xRegister product = flags ? alloc.allocTemp() : xNoRegister;
    multiply(state, single, fs, ft);
    if (flags)
        xEmitMovaps(product, fs);
    (single ? clampedAddSS : clampedAddPS)(state, fs, acc, xNoRegister, xNoRegister);
    swapLane(acc, f.dest);
    updateFmacFlags(state, fs, ftTemp, xNoRegister);
    if (flags) {
        updateProductFlags(state, product);
        alloc.clearNeeded(product);
    }
    alloc.clearNeeded(fs);
    alloc.clearNeeded(ft);
    alloc.clearNeeded(acc);
}

// Computes ACC - fs * ft. The subtraction leaves its result in the minuend, so here ACC's copy is
// booked as fd and fs is scratch.
void emitMSUB(VuJitState& state, int32_t pass, int form, int clampSet)
{
    const std::optional<MulAddStart> start = startMulAdd(state, pass, form, false, clampSet);
    if (!start)
        return;
    const auto& [alloc, f, single, ft, ftTemp] = *start;
    const xRegister fs = alloc.allocVF(f.fs, 0, f.dest);
    // allocVF brings a single field to lane 0 in this copy, so no lane swap is needed and the
    // cached ACC keeps its order.
    const xRegister accd = alloc.allocVF(kVfAcc, f.fd, f.dest);
    clampOperands(state, clampSet, f.dest, ft, fs);
    multiply(state, single, fs, ft);
    (single ? clampedSubSS : clampedSubPS)(state, accd, fs, xNoRegister, xNoRegister);
    updateFmacFlags(state, accd, ftTemp, xNoRegister);
    // The subtraction only reads fs, which therefore still holds the product; no extra copy is
    // needed as in emitMADD.
    updateProductFlags(state, fs);
    alloc.clearNeeded(accd);
    alloc.clearNeeded(ft);
    alloc.clearNeeded(fs);
}

// Adds the product to ACC, or subtracts it, in ACC's own register.
void emitMADDA(VuJitState& state, int32_t pass, int form, bool subtract, int clampSet)
{
    const std::optional<MulAddStart> start = startMulAdd(state, pass, form, true, clampSet);
    if (!start)
        return;
    const auto& [alloc, f, single, ft, ftTemp] = *start;
    const xRegister fs = alloc.allocVF(f.fs, 0, f.dest);
    // Loaded whole and booked as fully dirty, even for a partial dest, because the untouched
    // fields stay in the same register.
    const xRegister acc = alloc.allocVF(kVfAcc, kVfAcc, 0xF, false);
    swapLane(acc, f.dest);
    clampOperands(state, clampSet, f.dest, ft, fs);
    multiply(state, single, fs, ft);
    const int op = subtract ? kSub : kAdd;
    // A packed operation changes all four lanes, which is wrong for two or three fields. The other
    // cases can write ACC directly: one field is computed in lane 0 alone, and 0xF replaces every
    // field.
    if (!single && f.dest != 0xF) {
        // All four lanes in a temporary, merged so ACC's other fields stay.
        const xRegister t = alloc.allocTemp();
        xEmitMovaps(t, acc);
        packedOpTable[op](state, t, fs, ftTemp, xNoRegister);
        mergeByDest(acc, t, f.dest);
        updateFmacFlags(state, acc, ftTemp, xNoRegister);
        updateProductFlags(state, fs);
        alloc.clearNeeded(t);
    } else {
        (single ? scalarOpTable : packedOpTable)[op](state, acc, fs, ftTemp, xNoRegister);
        updateFmacFlags(state, acc, ftTemp, xNoRegister);
        updateProductFlags(state, fs);
        // Undoes the earlier swap; it emits nothing unless dest is y, z or w alone.
        swapLane(acc, f.dest);
    }
    alloc.clearNeeded(acc);
    alloc.clearNeeded(fs);
    alloc.clearNeeded(ft);
}

bool allFields(const VuJitState& state) { return vu_fields::dest(state.code) == 0xF; }
// Both operands are clamped for a full xyzw subtraction and neither for a narrower one.
int subClamp(const VuJitState& s) { return allFields(s) ? (kClampFs | kClampFt) : 0; }
// fs is clamped for each dest, ft only for xyzw: 0xF gives set 3, x alone gives 2.
int mulClamp(const VuJitState& s) { return kClampFs | (allFields(s) ? kClampFt : 0); }

} // namespace

// One handler serves the x, y, z and w broadcasts, because bc is read from the instruction word.
void vuJit_ADDbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kAdd, false, 0); }
void vuJit_SUBbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kSub, false, subClamp(s)); }
void vuJit_MADDbc(VuJitState& s, int32_t p) { emitMADD(s, p, kBroadcast, kClampFs); }
void vuJit_MADDw(VuJitState& s, int32_t p)
{
    // In macro mode the set is 7, the only one here that reaches kClampAcc and so makes emitMADD
    // clamp ACC.
    emitMADD(s, p, kBroadcast, s.macroMode ? (kClampFs | kClampFt | kClampAcc) : kClampFs);
}
void vuJit_MSUBbc(VuJitState& s, int32_t p) { emitMSUB(s, p, kBroadcast, 0); }
void vuJit_MAXbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kMax, false, 0); }
void vuJit_MINIbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kMini, false, 0); }
void vuJit_MULbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kMul, false, mulClamp(s)); }
void vuJit_MULq(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormQ, kMul, false, mulClamp(s)); }
void vuJit_MAXi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kMax, false, 0); }
void vuJit_MULi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kMul, false, mulClamp(s)); }
void vuJit_MINIi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kMini, false, 0); }
void vuJit_ADDq(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormQ, kAdd, false, 0); }
void vuJit_MADDq(VuJitState& s, int32_t p) { emitMADD(s, p, kFormQ, 0); }
void vuJit_ADDi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kAdd2, false, 0); }
void vuJit_MADDi(VuJitState& s, int32_t p) { emitMADD(s, p, kFormI, 0); }
void vuJit_SUBq(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormQ, kSub, false, subClamp(s)); }
void vuJit_MSUBq(VuJitState& s, int32_t p) { emitMSUB(s, p, kFormQ, 0); }
void vuJit_SUBi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kSub, false, subClamp(s)); }
void vuJit_MSUBi(VuJitState& s, int32_t p) { emitMSUB(s, p, kFormI, 0); }
void vuJit_ADD(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kAdd, false, 0); }
void vuJit_MADD(VuJitState& s, int32_t p) { emitMADD(s, p, kPlain, 0); }
void vuJit_MUL(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kMul, false, mulClamp(s)); }
void vuJit_MAX(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kMax, false, 0); }
void vuJit_SUB(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kSub, false, subClamp(s)); }
// fs is clamped in macro mode only.
void vuJit_MSUB(VuJitState& s, int32_t p) { emitMSUB(s, p, kPlain, s.macroMode ? kClampFs : 0); }
void vuJit_MINI(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kMini, false, 0); }

// From here on the destination is ACC, and fd is not used.
void vuJit_ADDAbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kAdd, true, 0); }
void vuJit_SUBAbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kSub, true, 0); }
void vuJit_MADDAbc(VuJitState& s, int32_t p) { emitMADDA(s, p, kBroadcast, false, kClampFs); }
void vuJit_MSUBAbc(VuJitState& s, int32_t p) { emitMADDA(s, p, kBroadcast, true, 0); }
void vuJit_MULAbc(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kMul, true, kClampFs); }
// Differs from the other MULA broadcasts by clamping ft as well when dest is xyzw.
void vuJit_MULAw(VuJitState& s, int32_t p) { emitFMAC(s, p, kBroadcast, kMul, true, mulClamp(s)); }
void vuJit_MULAq(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormQ, kMul, true, 0); }
void vuJit_MULAi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kMul, true, 0); }
void vuJit_ADDAq(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormQ, kAdd, true, 0); }
void vuJit_MADDAq(VuJitState& s, int32_t p) { emitMADDA(s, p, kFormQ, false, 0); }
void vuJit_ADDAi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kAdd, true, 0); }
void vuJit_MADDAi(VuJitState& s, int32_t p) { emitMADDA(s, p, kFormI, false, 0); }
void vuJit_SUBAq(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormQ, kSub, true, 0); }
void vuJit_MSUBAq(VuJitState& s, int32_t p) { emitMADDA(s, p, kFormQ, true, 0); }
void vuJit_SUBAi(VuJitState& s, int32_t p) { emitFMAC(s, p, kFormI, kSub, true, 0); }
void vuJit_MSUBAi(VuJitState& s, int32_t p) { emitMADDA(s, p, kFormI, true, 0); }
void vuJit_ADDA(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kAdd, true, 0); }
void vuJit_MADDA(VuJitState& s, int32_t p) { emitMADDA(s, p, kPlain, false, 0); }
void vuJit_MULA(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kMul, true, 0); }
void vuJit_SUBA(VuJitState& s, int32_t p) { emitFMAC(s, p, kPlain, kSub, true, 0); }
void vuJit_MSUBA(VuJitState& s, int32_t p) { emitMADDA(s, p, kPlain, true, 0); }

} // namespace vuJit
