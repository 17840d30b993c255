// The block compiler: one block of micro code for one pipeline state, in two
// passes (analysis, then emission with the register preload), ending at a
// branch end, a program end or the largest block.
#include "VuAnalysis.h"
#include "VuBlockCompiler.h"
#include "VuBlockEnds.h"
#include "VuClamp.h"
#include "VuDispatchers.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"
#include "VuXgkick.h"

#include "Assertions.h"
#include "Config.h"
#include "GSLog.h"
#include "emitter/x86Emitter.h"

#include <algorithm>
#include <utility>

namespace vuJit {

using namespace x86Emitter;

namespace {

// Makes the word at pc + delta current.
void stepTo(VuJitState& state, int32_t delta)
{
    // Moves pc by whole words, wrapping at the end of micro memory; a negative delta wraps the
    // same way through the unsigned sum and the mask. A delta of 0 only reloads state.code for the
    // word pc stands on.
    BlockAnalysis& a = state.analysis;
    a.pc = (a.pc + static_cast<uint32_t>(delta)) & state.progWordMask;
    state.code = microWords(state)[a.pc];
}

// Host registers r12d to r15d hold the four status instances. A delay of 0 means Q's result landed
// inside the pair's own stall, which emitEarlyDivisionFlags deals with: qDelay 5 drops to 4 at
// issue and sets divFlagHere, then a stall of 3 leaves a delay of 1 and is handled here, while a
// stall of 4 leaves 0 and is not.
void emitDivisionFlag(VuJitState& state, const MicroInstrInfo& pair)
{
    if (!pair.divFlagHere || pair.divFlagDelay == 0)
        return;
    const xRegister w = xRegister32[12 + (pair.sFlag.writeSlot & 3)];
    // A pair without a status write of its own has nothing in its write instance yet, so the
    // latest status is copied there first. Otherwise the division bits would be merged into a
    // stale instance.
    if (!pair.sFlag.update)
        xEmitMov(w, xRegister32[12 + (pair.sFlag.latestSlot & 3)]);
    xEmitAlu(xAND, w, kFdivFlagsClear);
    xEmitAlu(xOR, w, xPtr32(&state.fdivStatus));
}

// The division flags of a result that landed during this pair's stall, into
// the status instances the flag assignment chose, before the pair runs.
void emitEarlyDivisionFlags(VuJitState& state, const MicroInstrInfo& pair)
{
    for (int k = 0; k < 4; ++k) {
        if (!(pair.divFlagMerge >> k & 1))
            continue;
        const xRegister w = xRegister32[12 + k];
        xEmitAlu(xAND, w, kFdivFlagsClear);
        xEmitAlu(xOR, w, xPtr32(&state.fdivStatus));
    }
    if (pair.divFlagOwnSlot) {
        const xRegister w = xRegister32[12 + (pair.divFlagSlot & 3)];
        xEmitMov(w, xRegister32[12 + (pair.divFlagSource & 3)]);
        xEmitAlu(xAND, w, kFdivFlagsClear);
        xEmitAlu(xOR, w, xPtr32(&state.fdivStatus));
    }
}

// The division flags go in after the upper's code: when the pair updates the status itself, they
// are merged in place into the instance it has just written.
void upperPass(VuJitState& state, const MicroInstrInfo& pair)
{
    dispatchUpper(state, state.code, kPassEmit);
    emitDivisionFlag(state, pair);
}

void lowerPass(VuJitState& state) { dispatchLower(state, state.code, kPassEmit); }

// Emits the budget check at the block's entry. On too small a budget the run leaves with the entry
// state recorded and cyclesLeft unchanged; otherwise the block's cycles are charged up front. It
// needs the cycle total of analyseBlock.
void emitCycleTest(VuJitState& state, const FlagWriteCycles& flags)
{
    BlockAnalysis& a = state.analysis;
    a.pc = a.startPc;
    int32_t cycles = static_cast<int32_t>(a.cycles);
    const int8_t rate = EmuConfig.eeCycleRate();
    // Only VU0 blocks are scaled, and under the sync fix only by negative rates, which make a
    // block dearer. Taking the smaller of cycles and rate gives very short blocks a milder
    // divisor: at rate 3, 30 cycles become 10, but a block of 2 cycles uses the divisor 1.8 and
    // becomes 1.
    if (!state.index && rate && (!EmuConfig.vuSyncFix() || rate < 0)) {
        const float c = static_cast<float>(cycles);
        switch (std::min<int32_t>(cycles, rate)) {
        case 1: cycles = static_cast<int32_t>(c / 1.3f); break;
        case 2: cycles = static_cast<int32_t>(c / 1.8f); break;
        case 3: cycles = static_cast<int32_t>(c / 3.0f); break;
        case -1: cycles = static_cast<int32_t>(c * 1.3333333f); break;
        case -2: cycles = static_cast<int32_t>(c * 1.6666667f); break;
        case -3: cycles = static_cast<int32_t>(c * 2.0f); break;
        default: break;
        }
    }
    xEmitMov(EAX, xPtr32(&state.cyclesLeft));
    // The sync fix demands the whole block's cycles, without it one remaining cycle is enough.
    // With 5 left and a block of 20, the fix leaves at the entry; without it the block runs and
    // takes cyclesLeft to -15.
    xEmitAlu(xSUB, EAX, EmuConfig.vuSyncFix() ? cycles : 1);
    const xForwardJumpRecord enough = xEmitForwardJump(4, xNS);
    xLoadAddress64(RAX, a.currentBlock);
    xEmitCallDirect(0, state.copyPipelineState);
    if (EmuConfig.vuSyncFix() || EmuConfig.fullVu0SyncFix())
        xEmitMov(xPtr32(&registersOf(state).syncCycles), cycles);
    emitProgramEnd(state, flags, 0);
    xSetForwardJumpTarget(enough);
    xEmitAlu(xSUB, xPtr32(&state.cyclesLeft), cycles);
}

// Registers read or written early in the block are loaded once at its start,
// leaving at least 4 VF and 2 VI slots to the handlers.
void preloadRegisters(VuJitState& state, uint32_t endCount)
{
    BlockAnalysis& a = state.analysis;
    MicroRegAlloc& alloc = *state.allocator;
    int freeVf = 0, freeVi = 0;
    bool heldVf[34] = {}, heldVi[16] = {};
    // Registers already in a slot are marked held, so they are not loaded again and do not count
    // as free.
    for (const MicroVfSlot& s : alloc.vfSlots) {
        if (s.vfIndex < 0 && !s.needed)
            ++freeVf;
        else if (s.vfIndex >= 0 && s.vfIndex < 34)
            heldVf[s.vfIndex] = true;
    }
    for (const MicroViSlot& s : alloc.viSlots) {
        if (s.viIndex < 0 && s.usable)
            ++freeVi;
        else if (s.viIndex >= 0 && s.viIndex < 16)
            heldVi[s.viIndex] = true;
    }
    // A load needs at least 4 free slots beforehand, so loading can bring the count down to 3 and
    // no lower. The slot is released at once, while heldVf keeps later accesses to the same
    // register from taking another.
    auto vfRead = [&](const VfAccess& access) {
        if (!access.reg || heldVf[access.reg & 31] || freeVf < 4)
            return;
        alloc.clearNeeded(alloc.allocVF(access.reg, -1, 0, true));
        heldVf[access.reg & 31] = true;
        --freeVf;
    };
    // A write of only some fields must keep the others, so the old value is needed and it counts
    // as a read. A write of all four fields replaces the register, and loading it would be wasted.
    auto vfWrite = [&](const VfAccess& access) {
        const bool allFields = access.x && access.y && access.z && access.w;
        if (!allFields)
            vfRead(access);
    };
    auto viRead = [&](const ViAccess& access) {
        if (!access.reg || !access.used || heldVi[access.reg & 15] || freeVi < 2)
            return;
        alloc.clearNeededVI(alloc.allocVI(access.reg, -1, false, false));
        heldVi[access.reg & 15] = true;
        --freeVi;
    };
    const uint32_t savedPc = a.pc;
    for (uint32_t step = 0; step < endCount && (freeVf > 2 || freeVi > 0); ++step) {
        const uint32_t pc = (a.startPc + step) & state.progWordMask;
        const MicroInstrInfo& pair = a.info[(pc >> 1) & (kMicroInstrInfoCount - 1)];
        if (pair.kickHere)
            break;
        vfRead(pair.upper.vfRead[0]);
        vfRead(pair.lower.vfRead[0]);
        viRead(pair.lower.viRead[0]);
        vfRead(pair.upper.vfRead[1]);
        vfRead(pair.lower.vfRead[1]);
        viRead(pair.lower.viRead[1]);
        vfWrite(pair.upper.vfWrite);
        vfWrite(pair.lower.vfWrite);
        if (pair.lower.branchKind)
            break;
    }
    a.pc = savedPc;
    state.code = microWords(state)[a.pc];
}

// The budget stop of a block that no longer fits in the code area: the run
// leaves at the block's entry, the cache resets, the next slice resumes here.
const uint8_t* emitRoomStop(VuJitState& state, uint32_t startPc, MicroBlock* block)
{
    // Sets up the analysis as for a block of no pairs at its entry, since analyseBlock has not run
    // for it and emitProgramEnd works from this state. The -1 cycles passed below say that no flag
    // instance was written in the block.
    BlockAnalysis& a = state.analysis;
    a.currentBlock = block;
    a.pState() = block->pState;
    a.pc = a.startPc = (startPc / 4) & state.progWordMask;
    a.cycles = a.count = 0;
    state.qInstance = state.pInstance = 0;
    const uint8_t* code = xGetPtr();
    xLoadAddress64(RAX, block);
    xEmitCallDirect(0, state.copyPipelineState);
    emitProgramEnd(state, FlagWriteCycles{{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 0}, 0);
    // Raised while compiling and not by the emitted code; the stop returned here is still to be
    // run before the reset takes place.
    state.resetPending = 1;
    return code;
}

// The VU0 M-bit stop inside a block: the program pauses after the pair and
// its continuation block follows right behind.
void emitMBitStop(VuJitState& state, const FlagWriteCycles& flags)
{
    BlockAnalysis& a = state.analysis;
    emitLinkSetup(state, flags);
    // The state after the pair is known at compile time, so it is stored as 24 immediate words, 96
    // bytes. The count is tied to the layout of PipelineState and has to change with it.
    const auto* words = reinterpret_cast<const uint32_t*>(&a.pState());
    for (int i = 0; i < 24; ++i)
        xEmitMov(xPtr32(reinterpret_cast<uint32_t*>(&state.continueState) + i), static_cast<int32_t>(words[i]));
    a.pc = (a.pc + 2) & state.progWordMask;
    const uint32_t next = pairAddress(a.pc);
    trackProgramRange(state, next, false);
    if (EmuConfig.vuSyncFix() || EmuConfig.fullVu0SyncFix())
        xEmitMov(xPtr32(&registersOf(state).syncCycles), 0);
    emitProgramEnd(state, flags, 0);
    findBlock(state, next);
}

} // namespace

void loadIRegister(VuJitState& state)
{
    BlockAnalysis& a = state.analysis;
    const MicroInstrInfo& pair = a.current();
    if (!pair.upper.iBit)
        return;
    stepTo(state, -1);
    state.allocator->invalidateVF(kVfI);
    uint32_t* iWord = &registersOf(state).vi[kViI].lane[0];
    if (EmuConfig.iBitFix()) {
        // Read from micro memory when the code runs, because analyseBlock leaves this word out of
        // the program's range under the fix: a changed value does not lead to a new compile.
        xEmitMov(EAX, xPtr32(&microWords(state)[a.pc]));
        xEmitMov(xPtr32(iWord), EAX);
    } else {
        uint32_t value = state.code;
        // An exponent of all ones, infinity or NaN in IEEE terms, becomes the largest finite value
        // of the same sign: 0xFF800000 turns into 0xFF7FFFFF.
        if (overflowClamp(state) && (value & 0x7F800000) == 0x7F800000) {
            devLog(2, "vuJit%d: Clamping I Reg", unitNumber(state));
            value = (value & 0x80000000) | 0x7F7FFFFF;
        }
        xEmitMov(xPtr32(iWord), static_cast<int32_t>(value));
    }
    stepTo(state, 1);
}

// Emits the lower before the upper. Both halves must read the values from before the pair, so when
// the upper reads a field the lower writes, the old register is put back for the upper and the
// lower's result is stored after it. If the lower's VF write is dropped there is no result to
// hide, and the plain order does.
void backupVFRegister(VuJitState& state)
{
    BlockAnalysis& a = state.analysis;
    const MicroInstrInfo& pair = a.current();
    MicroRegAlloc& alloc = *state.allocator;
    if (!pair.vfBackup || pair.lower.skipVfWrite) {
        stepTo(state, 0);
        lowerPass(state);
        stepTo(state, 1);
        upperPass(state, pair);
        return;
    }
    devLog(2, "vuJit%d: Backing Up VF Reg [%04x]", unitNumber(state), pairAddress(a.pc));
    const int w = pair.lower.vfWrite.reg;
    const xRegister t1 = alloc.allocVF(w, -1, 0, true);
    const xRegister t2 = alloc.allocTemp();
    xEmitMovaps(t2, t1);
    alloc.clearNeeded(t1);
    stepTo(state, 0);
    lowerPass(state);
    const xRegister t3 = alloc.allocVF(w, w, 0xF, false);
    // Swaps the two registers without a third. With old value A in t2 and new value B in t3, the
    // steps give t2 = A^B, t3 = A, t2 = B. The upper then finds A under register w, while B waits
    // in t2.
    xEmitSimd(xXORPS, t2, t2, t3);
    xEmitSimd(xXORPS, t3, t3, t2);
    xEmitSimd(xXORPS, t2, t2, t3);
    alloc.clearNeeded(t3);
    stepTo(state, 1);
    upperPass(state, pair);
    // The slot is taken for writing all fields of w, and the lower's result becomes the register's
    // final value.
    const xRegister t4 = alloc.allocVF(-1, w, 0xF, true);
    xEmitMovaps(t4, t2);
    alloc.clearNeeded(t4);
    alloc.clearNeeded(t2);
}

// Entered with pc on the pair's lower word and left with it on the upper word, whichever way is
// taken; compileBlock steps on from there.
void emitPair(VuJitState& state)
{
    const MicroInstrInfo& pair = state.analysis.current();
    if (pair.lower.isNop) {
        stepTo(state, 1);
        upperPass(state, pair);
        loadIRegister(state);
    } else if (!pair.lowerFirst) {
        stepTo(state, 1);
        upperPass(state, pair);
        stepTo(state, -1);
        lowerPass(state);
        stepTo(state, 1);
    } else {
        backupVFRegister(state);
    }
}

// Returns the start of the block's code. Analysis must come before emission, which relies on its
// per-pair records, flag instances and cycle total.
const uint8_t* compileBlock(VuJitState& state, uint32_t startAddress, const PipelineState& entry)
{
    BlockAnalysis& a = state.analysis;
    MicroRegAlloc& alloc = *state.allocator;
    // Wraps the address into micro memory and aligns it to a pair of 8 bytes: with 16 KB, 0x400C
    // becomes 0x0008.
    startAddress &= state.microMemoryBytes - 8;
    alloc.reset(false);

    MicroBlock image{};
    image.pState = entry;
    image.codeStart = xGetPtr();
    // The emitted code embeds the block's address, so everything from here on uses the entry in
    // the list and not the local image.
    MicroBlock* stored = MicroBlockList::findOrAdd(state, blockListOf(*state.currentProgram, startAddress), image);
    // Nothing past the code area's end is ever written: a block that might
    // not fit stops the run at its entry instead.
    if (state.codeLimit && image.codeStart + kLargestBlockBytes > state.codeLimit + kCodeAreaMarginBytes)
        return emitRoomStop(state, startAddress, stored);

    const uint32_t endCount = blockEndCount(state, stored->pState);
    const FlagWriteCycles flags = analyseBlock(state, startAddress, *stored);
    emitCycleTest(state, flags);
    a.pc = a.startPc;
    state.code = microWords(state)[a.pc];
    a.branchKind = 0;

    preloadRegisters(state, endCount);
    const uint8_t* codeStart = image.codeStart;
    // Nonzero for a block of one pair: 1 behind an E bit in a branch's delay slot, 2 behind a
    // branch in a delay slot, 3 when that slot branch carries the E bit itself.
    const uint32_t entryEndKind = stored->pState.endKind;
    VuRegisters& regs = registersOf(state);
    a.count = 0;
    a.emittedCycles = 0;
    uint32_t x = 0;
    bool afterEBit = false;
    while (x < endCount) {
        MicroInstrInfo& pair = a.current();
        // An E bit's delay slot ends the program after it: its T bit is no
        // stop, as the interpreter checks the end first.
        const bool endSlot = std::exchange(afterEBit, pair.upper.eBit);
        const uint8_t* pairCode = xGetPtr();
        if (pair.upper.mBit)
            xEmitAlu(xOR, xPtr32(&regs.flags), static_cast<int32_t>(kFlagsMBit));
        // The analysis puts the count on a pair that writes memory or closes the block. Catching
        // up before the pair lets the transfer read the data a store is about to replace.
        if (state.index && pair.lower.kickCycles && EmuConfig.xgkickFix())
            emitKickSync(state, pair.lower.kickCycles, false);
        emitEarlyDivisionFlags(state, pair);
        emitPair(state);
        ++a.count;
        a.emittedCycles += pair.stallCycles + 1u;
        // No stop or pause in a delay slot, the one pair of a block behind a
        // slot branch (the next pc is that branch's target) or an E bit in a
        // slot (the end follows) included.
        if (!pair.inBranchDelay && pair.lower.branchKind == kBranchNone && !entryEndKind) {
            if (pair.upper.tBit && !endSlot) {
                emitTBitStop(state);
            } else if (pair.upper.mBit && !pair.upper.eBit && !pair.endOfBlock) {
                // Back to the lower word, so that the two words emitMBitStop adds lead to the next
                // pair's lower word. The continuation is compiled over the shared analysis state,
                // hence the return right after with the start kept in a local.
                stepTo(state, -1);
                emitMBitStop(state, flags);
                return codeStart;
            }
        }
        if (pair.kickHere)
            emitDueKick(state);
        if (xGetPtr() - pairCode > kLargestPairBytes)
            ReportAssertionFailure(__FILE__, __LINE__, __func__, "vuJit: a pair emitted more code than its bound");

        const uint32_t address = pairAddress(a.pc);
        // The single pair was the delay slot of the slot branch, whose target is known only at run
        // time, so the block ends as a jump does.
        if (entryEndKind == 2) {
            trackProgramRange(state, address + 8, false);
            emitJumpEnd(state, flags, true);
            return codeStart;
        }
        if (!pair.inBranchDelay) {
            // The last pair of micro memory is followed by address 0, so the tracked range is
            // closed at the top and a new one opened at the bottom.
            if (address + 8 == state.microMemoryBytes) {
                trackProgramRange(state, state.microMemoryBytes, false);
                trackProgramRange(state, 0, true);
            }
            a.pc = (a.pc + 1) & state.progWordMask;
        } else {
            a.pc = (a.pc + 1) & state.progWordMask;
            trackProgramRange(state, pairAddress(a.pc), false);
            // From the word behind the delay slot back to the branch's lower word. With the branch
            // at words 10 and 11 and its slot at 12 and 13, pc goes from 13 to 14, the range
            // closes at byte 56, and 14 - 4 gives 10.
            a.pc = (a.pc - 4) & state.progWordMask;
            state.code = microWords(state)[a.pc];
            // The range test below relies on the order of BranchKind: IBEQ to IBNE are numbered
            // without a gap, and what remains is JR and JALR.
            const uint32_t kind = a.current().lower.branchKind;
            if (kind == kBranchB || kind == kBranchBal)
                endOnUnconditionalBranch(state, flags);
            else if (kind >= kBranchIbeq && kind <= kBranchIbne)
                endOnConditionalBranch(state, flags, branchCondition(kind));
            else
                endOnJump(state, flags);
            return codeStart;
        }
        if (pair.endOfBlock)
            break;
        ++x;
    }
    // A one-pair block reaches its count in the normal way. Any other block gets here only after
    // walking all of micro memory without an end.
    if (x == endCount && endCount != 1)
        GSErrorPrintf("vuJit%d: Possible infinite compiling loop!", unitNumber(state));
    trackProgramRange(state, pairAddress(a.pc), false);
    // Here the end's delay slot has just run, but the program's final pc must come from the slot
    // branch's target rather than from the pair behind.
    if (entryEndKind == 3)
        emitEndAtSlotBranchTarget(state, flags);
    else
        emitProgramEnd(state, flags, 1);
    return codeStart;
}

} // namespace vuJit
