// The branch and jump handlers: branch kinds, targets and link values, branches
// in delay slots, and the VI delay a conditional branch sees.
#include "VuAnalysis.h"
#include "VuBlockEnds.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "GSLog.h"
#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

#include <algorithm>

namespace vuJit {

using namespace x86Emitter;

namespace {

// Counts back in pairs from the current pc, which counts 32-bit words, two to a pair. The unsigned
// subtraction may pass zero; the mask brings it back, so with 4096 bytes of micro memory one pair
// back from pc 0 is word 1022, pair 511. The shift drops the bit that tells the upper from the
// lower word.
MicroInstrInfo& pairBack(VuJitState& state, uint32_t distance)
{
    const uint32_t pc = (state.analysis.pc - 2 * distance) & state.progWordMask;
    return state.analysis.info[pc >> 1];
}

// Marks the current pair as a branch inside a delay slot and prepares the end state for the block
// entered next, where end kind 2 tells delaySlotCheck that its pair stands in this branch's own
// slot. Bits 0 to 2 of exactMatch are the status, MAC and clip flags, in the order linkedFlags
// uses.
void markEvil(VuJitState& state)
{
    state.analysis.current().lower.evilBranch = true;
    PipelineState& pState = state.analysis.pState();
    pState.endKind = 2;
    pState.exactMatch |= 7;
    pState.flagSlots = 0;
}

// True when the branch stands in another branch's delay slot.
bool delaySlotCheck(VuJitState& state, uint32_t kind)
{
    BlockAnalysis& analysis = state.analysis;
    const uint32_t address = pairAddress(analysis.pc);
    // The block was entered from a branch in a slot, so this branch is in the slot of that one.
    // The earlier branch belongs to another block, so no pair record here gets hasEvilSlot.
    if (entryEndKind(state) == 2) {
        markEvil(state);
        if (kind == kBranchBal || kind == kBranchJalr)
            GSErrorPrintf("vuJit%d: %s in branch, branch delay slot requires link [%04x] - If game broken report "
                          "to Kelvane Team",
                          unitNumber(state), branchNames[kind], address);
        else
            GSDevWarningPrintf("vuJit%d: %s in branch, branch delay slot! [%04x] - If game broken report to "
                               "Kelvane Team",
                               unitNumber(state), branchNames[kind], address);
        return true;
    }
    if (analysis.count == 0)
        return false;
    MicroInstrInfo& previous = pairBack(state, 1);
    if (previous.lower.branchKind == kBranchNone)
        return false;
    // Set during analysis so that the earlier branch, when it is emitted, also stores its
    // destination in delaySlotBranchReturn. This branch needs that word for its link and its
    // not-taken path.
    previous.lower.hasEvilSlot = true;
    markEvil(state);
    GSDevWarningPrintf("vuJit%d: %s in %s delay slot! [%04x]  - If game broken report to Kelvane Team",
                       unitNumber(state), branchNames[kind], branchNames[previous.lower.branchKind & 15], address);
    return true;
}

// The link is recorded as a constant only for a branch outside a delay slot; inside one it depends
// on where the earlier branch went and is computed by emitLink at run time. delaySlotCheck must
// therefore have set evilBranch before this is called.
void analyseLink(VuJitState& state, uint32_t reg)
{
    analyseViWrite(state, reg, 1);
    if (reg && !state.analysis.current().lower.evilBranch)
        state.analysis.viConst[reg] = {1, linkValue(state, state.analysis.pc)};
}

void analyseConditional(VuJitState& state, uint32_t kind, bool readsIt)
{
    markBranch(state, kPassAnalyse, kind, 0);
    MicroInstrInfo& pair = state.analysis.current();
    const uint32_t is = vu_fields::is(state.code);
    const uint32_t it = vu_fields::it(state.code);
    if (pair.lower.isNop) {
        // Dropped (it lands where its delay slot falls through), but it
        // still waits for the registers it compares, as the unit does.
        const PipelineState& pState = state.analysis.pState();
        // The longest wait wins: with no stall so far, viDelay 1 for is and 3 for it leave
        // stallCycles at 3.
        if (is)
            pair.stallCycles = std::max(pair.stallCycles, decltype(pair.stallCycles)(pState.viDelay[is & 15]));
        if (readsIt && it)
            pair.stallCycles = std::max(pair.stallCycles, decltype(pair.stallCycles)(pState.viDelay[it & 15]));
        return;
    }
    analyseViRead(state, is, 0);
    if (readsIt)
        analyseViRead(state, it, 1);
    // A branch in a delay slot skips branchStall, so it compares the registers' current values and
    // not branchViBackup.
    if (delaySlotCheck(state, kind))
        return;
    branchStall(state, is, pair.lower.branchReadsIsFromMemory);
    if (readsIt)
        branchStall(state, it, pair.lower.branchReadsItFromMemory);
}

// The compare value into EAX (the low 16 bits are what the end tests), then
// into branchTarget or the delay-slot words.
void emitConditional(VuJitState& state, uint32_t kind, bool readsIt)
{
    MicroRegAlloc& alloc = *state.allocator;
    const MicroInstrInfo& pair = state.analysis.current();
    const uint32_t is = vu_fields::is(state.code);
    // There is one backup word for both operands. branchStall sets both flags only when is and it
    // name the same register, since each has to match the single register saved there; the XOR
    // below then gives 0, as it should.
    if (pair.lower.branchReadsIsFromMemory) {
        xEmitMov(EAX, xPtr32(&state.branchViBackup));
    } else if (is) {
        const xRegister r = alloc.allocVI(static_cast<int>(is), -1);
        xEmitMovExtend(EAX, r.as(2), false);
        alloc.clearNeededVI(r);
    } else {
        xEmitAlu(xXOR, EAX, EAX);
    }
    // IBEQ and IBNE reduce to a test against zero: 5 XOR 5 leaves 0, which is "equal", and 5 XOR 4
    // leaves 1. The other kinds keep the value of is itself.
    if (readsIt) {
        if (pair.lower.branchReadsItFromMemory) {
            xEmitAlu(xXOR, EAX, xPtr32(&state.branchViBackup));
        } else {
            const xRegister r = alloc.allocVI(static_cast<int>(vu_fields::it(state.code)), -1);
            xEmitAlu(xXOR, EAX, r);
            alloc.clearNeededVI(r);
        }
    }
    // Next to another branch the direction is resolved right here into address words. Otherwise
    // branchTarget receives the compare value, not an address, and endOnConditionalBranch tests
    // its low 16 bits after the delay slot has run.
    if (pair.lower.hasEvilSlot || pair.lower.evilBranch)
        emitCondBranchInSlot(state, branchCondition(kind));
    else
        xEmitMov(xPtr32(&state.branchTarget), EAX);
}

void conditional(VuJitState& state, int32_t pass, uint32_t kind, bool readsIt)
{
    // analyseConditional calls markBranch itself, so the analysis pass returns before the call
    // below and the branch is marked once per pass.
    if (pass == kPassAnalyse) {
        analyseConditional(state, kind, readsIt);
        return;
    }
    markBranch(state, pass, kind, 0);
    if (pass == kPassEmit && !state.analysis.current().lower.isNop)
        emitConditional(state, kind, readsIt);
}

// BAL/JALR's link: known at compile time, or for a branch in a delay slot
// computed from the chained addresses.
void emitLink(VuJitState& state, uint32_t kind)
{
    // A link to vi0 is dropped, as that register is constant zero.
    const uint32_t it = vu_fields::it(state.code);
    if (!it)
        return;
    const MicroInstrInfo& pair = state.analysis.current();
    MicroRegAlloc& alloc = *state.allocator;
    if (!pair.lower.evilBranch) {
        const xRegister r = alloc.allocVI(-1, static_cast<int>(it), pair.lower.keepViForBranch);
        xEmitMovImm(r, linkValue(state, state.analysis.pc));
        alloc.clearNeededVI(r);
        return;
    }
    const char* previous = branchNames[pairBack(state, 1).lower.branchKind & 15];
    if (kind == kBranchBal)
        GSDevWarningPrintf("Linking BAL from %s branch taken/not taken target! - If game broken report to Kelvane Team",
                           previous);
    else
        GSDevWarningPrintf("Linking JALR from %s branch taken/not taken target! - If game broken report to Kelvane "
                           "Team",
                           previous);
    const xRegister r = alloc.allocVI(-1, static_cast<int>(it), pair.lower.keepViForBranch);
    // The first pair on the earlier branch's path is this branch's delay slot, so the link is the
    // pair after it, in units of pairs: a stored address of 0x100 becomes 0x108 and then 0x21.
    // With entry kind 2 the earlier destination is in delaySlotBranchTarget, because this branch's
    // own target goes to delaySlotBranchTarget2.
    xEmitMov(r, xPtr32(entryEndKind(state) == 2 ? &state.delaySlotBranchTarget : &state.delaySlotBranchReturn));
    emitNextPairWrapped(state, r);
    xEmitShift(xSHR, r, 3);
    alloc.clearNeededVI(r);
}

void jump(VuJitState& state, int32_t pass, uint32_t kind)
{
    state.analysis.branchKind = static_cast<uint8_t>(kind);
    // The target is read before the link is written: a JALR that names one register for both would
    // otherwise jump to its own return address.
    if (pass == kPassEmit) {
        emitJumpTarget(state);
        if (kind == kBranchJalr)
            emitLink(state, kind);
    }
    if (pass != kPassAnalyse)
        return;
    state.analysis.current().lower.branchKind = kind;
    // Must come before the target constant and the link are analysed, since both depend on the
    // evilBranch mark it sets.
    const bool inSlot = delaySlotCheck(state, kind);
    const uint32_t is = vu_fields::is(state.code);
    analyseViRead(state, is, 0);
    // A reference, so the fromMemory flag branchStall sets through it is seen by the constant test
    // below. When the branch reads the backup, viConst describes the newer value and must not be
    // used as the target.
    MicroInstrInfo& pair = state.analysis.current();
    // The target register as the interpreter's branch read sees it: from
    // before a write in the pair right ahead.
    if (!inSlot)
        branchStall(state, is, pair.lower.branchReadsIsFromMemory);
    // A target known here links straight to its block; read before JALR's
    // link, which may write the same register.
    if (!pair.lower.evilBranch && !pair.lower.branchReadsIsFromMemory && state.analysis.viConst[is].valid)
        pair.lower.jumpConst = state.analysis.viConst[is];
    if (kind == kBranchJalr)
        analyseLink(state, vu_fields::it(state.code));
}

} // namespace

// Takes pc in words and returns bytes. The offset counts pairs from the delay slot: pc 16 (pair 8)
// with offset -3 gives word 16 + 2 - 6 = 12, byte 48, pair 6. A negative offset works through
// unsigned wrap and the mask. pc must be even, or the result lies 4 bytes past the start of a
// pair.
uint32_t branchTargetBytes(const VuJitState& state, uint32_t pc, uint32_t code)
{
    return ((pc + 2 + 2 * static_cast<uint32_t>(vu_fields::imm11(code))) & state.progWordMask) * 4;
}

// The index of the pair after the delay slot: pc 16 gives byte 64 + 16 = 80, so 10. From the last
// pair of 4096 bytes, pc 1022, byte 4104 wraps to 8 and the link is 1.
uint32_t linkValue(const VuJitState& state, uint32_t pc)
{
    return ((pc * 4 + 16) & (state.microMemoryBytes - 8)) / 8;
}

// The mask relies on the memory size being a power of two: for 4096 bytes, 0xFF8 + 8 wraps to 0.
// The emitted ADD and AND change the CPU flags, so this cannot stand between a compare and its
// jump.
void emitNextPairWrapped(const VuJitState& state, const xRegister& reg)
{
    xEmitAlu(xADD, reg, 8);
    xEmitAlu(xAND, reg, static_cast<int32_t>(state.microMemoryBytes - 8));
}

// Decides whether a branch must compare the value reg had before the pair right ahead wrote it. If
// that pair takes vi1 from 1 to 0, an IBNE of vi1 against vi0 still sees 1 and is taken. On such a
// hit fromMemory is set and the emit pass reads branchViBackup; on the early returns it is left
// alone.
void branchStall(VuJitState& state, uint32_t reg, bool& fromMemory)
{
    BlockAnalysis& analysis = state.analysis;
    MicroInstrInfo& branch = analysis.current();
    const uint32_t branchAddress = pairAddress(analysis.pc);
    if (reg == 0)
        return;
    // A branch that already stalls waits for the write, so it reads the register's new value and
    // needs no backup.
    if (branch.stallCycles) {
        GSDevWarningPrintf("vuJit%d: %d cycle stall on branch instruction [%04x]", unitNumber(state),
                           branch.stallCycles, branchAddress);
        return;
    }
    auto writesReg = [reg](const MicroInstrInfo& pair) { return pair.lower.viWrite.reg == reg && pair.lower.viWrite.used; };
    uint32_t i = 0;
    uint32_t j = 0;
    const bool firstInBlock = analysis.count == 0;
    bool atBlockStart = firstInBlock;
    if (!atBlockStart) {
        // P0 is the pair right ahead. Unless it writes reg, and is free of both exclusion marks,
        // the branch reads the register normally.
        const MicroInstrInfo& p0 = pairBack(state, 1);
        if (!writesReg(p0) || p0.lower.readsFlags || p0.lower.noBranchHazard)
            return;
        uint32_t cyc = p0.stallCycles + 1u;
        // Looking further back serves the messages; j stays 0, so the pair marked at the end is P0
        // whatever older writes are found.
        for (i = 1; i < 4 && cyc < 4; ++i) {
            if (i == analysis.count) {
                atBlockStart = true;
                break;
            }
            MicroInstrInfo& pi = pairBack(state, i + 1);
            const uint32_t address = pairAddress(analysis.pc - 2 * (i + 1));
            if (pi.stallCycles)
                GSDevWarningPrintf("vuJit%d: Branch VI-Delay with %d cycle stall (%d) [%04x]", unitNumber(state),
                                   pi.stallCycles, i, address);
            // The branch sees the value from before the write right ahead of
            // it (P0), as the interpreter does, not the oldest write within
            // four cycles.
            if (writesReg(pi) && pi.lower.readsFlags) {
                GSDevWarningPrintf("vuJit%d: Branch VI-Delay with Read Flags Set (%d) [%04x]", unitNumber(state), i,
                                   address);
                break;
            }
            cyc += pi.stallCycles + 1u;
        }
    }
    // Only a branch that opens its block reads the previous block's backup:
    // a write in this block right ahead of the branch is the one it skips.
    if (firstInBlock) {
        const uint32_t smallAddress = pairAddress(analysis.pc - 2 * (i + 1));
        if (analysis.currentBlock && analysis.currentBlock->pState.viBackupReg == reg) {
            // The previous block's last delay slot wrote reg; its old value is
            // still in branchViBackup.
            devLog(2, "vuJit%d: Loading Branch VI value from previous block", unitNumber(state));
            fromMemory = true;
            j = i;
            if (i <= 1)
                GSDevWarningPrintf("vuJit%d: Branch VI-Delay with small block (%d) [%04x]", unitNumber(state), i + 1,
                                   smallAddress);
        } else if (i == 0) {
            return;
        } else if (i == 1) {
            GSDevWarningPrintf("vuJit%d: Branch VI-Delay with small block (%d) [%04x]", unitNumber(state), 1,
                               smallAddress);
        }
    }
    if (!fromMemory) {
        // Done in the analysis pass, ahead of the writer's emission: its handler hands the mark to
        // allocVI, as emitLink does, so that the old value is kept for the branch.
        pairBack(state, j + 1).lower.keepViForBranch = true;
        fromMemory = true;
    }
    devLog(2, "vuJit%d: Branch VI-Delay (%d) [%04x][%03d]", unitNumber(state), j + 1, branchAddress,
           state.currentProgram ? state.currentProgram->number : 0);
}

// Outside the delay-slot cases no target is stored at run time: endOnUnconditionalBranch works it
// out again from the instruction word.
void vuJit_B(VuJitState& state, int32_t pass)
{
    markBranch(state, pass, kBranchB, 0);
    if (pass == kPassAnalyse && !state.analysis.current().lower.isNop)
        delaySlotCheck(state, kBranchB);
    else if (pass == kPassEmit && !state.analysis.current().lower.isNop)
        emitBranchTargetStores(state, branchTargetBytes(state, state.analysis.pc, state.code));
}

void vuJit_BAL(VuJitState& state, int32_t pass)
{
    const uint32_t it = vu_fields::it(state.code);
    markBranch(state, pass, kBranchBal, it);
    if (state.analysis.current().lower.isNop)
        return;
    if (pass == kPassEmit) {
        // The link goes first: if this BAL sits in a slot and has a branch in its own slot too,
        // the stores below overwrite delaySlotBranchReturn, which the link may read.
        emitLink(state, kBranchBal);
        emitBranchTargetStores(state, branchTargetBytes(state, state.analysis.pc, state.code));
    }
    if (pass != kPassAnalyse)
        return;
    // This order lets analyseLink see evilBranch and leave a run-time link out of the constants.
    delaySlotCheck(state, kBranchBal);
    analyseLink(state, it);
}

void vuJit_JR(VuJitState& state, int32_t pass) { jump(state, pass, kBranchJr); }
void vuJit_JALR(VuJitState& state, int32_t pass) { jump(state, pass, kBranchJalr); }
void vuJit_IBEQ(VuJitState& state, int32_t pass) { conditional(state, pass, kBranchIbeq, true); }
void vuJit_IBNE(VuJitState& state, int32_t pass) { conditional(state, pass, kBranchIbne, true); }
void vuJit_IBLTZ(VuJitState& state, int32_t pass) { conditional(state, pass, kBranchIbltz, false); }
void vuJit_IBGTZ(VuJitState& state, int32_t pass) { conditional(state, pass, kBranchIbgtz, false); }
void vuJit_IBLEZ(VuJitState& state, int32_t pass) { conditional(state, pass, kBranchIblez, false); }
void vuJit_IBGEZ(VuJitState& state, int32_t pass) { conditional(state, pass, kBranchIbgez, false); }

// The flags come from a 16-bit compare with 0, so 0xFFFF counts as -1 and IBLTZ is taken. IBEQ and
// IBNE test the XOR of their operands; IBNE is served by the default.
xCondition branchCondition(uint32_t kind)
{
    switch (kind) {
    case kBranchIbeq: return xE;
    case kBranchIbgez: return xGE;
    case kBranchIbgtz: return xG;
    case kBranchIblez: return xLE;
    case kBranchIbltz: return xL;
    default: return xNE;
    }
}

// Stores nothing for a branch with no branch beside it. For a branch to 0x100 with one to 0x200 in
// its slot, delaySlotBranchReturn gets 0x100 and delaySlotBranchTarget 0x200.
void emitBranchTargetStores(VuJitState& state, uint32_t target)
{
    const MicroInstrInfo& pair = state.analysis.current();
    const auto value = static_cast<int32_t>(target);
    if (pair.lower.hasEvilSlot)
        xEmitMov(xPtr32(&state.delaySlotBranchReturn), value);
    // With entry kind 2, delaySlotBranchTarget still holds the earlier branch's destination, which
    // emitJumpEnd jumps to before moving the second word into its place. Writing there would lose
    // that jump.
    if (pair.lower.evilBranch)
        xEmitMov(xPtr32(entryEndKind(state) == 2 ? &state.delaySlotBranchTarget2 : &state.delaySlotBranchTarget), value);
}

} // namespace vuJit
