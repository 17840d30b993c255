// Block lookup, linking and branch ends: the code that leaves a block at its
// branch, straight into an already compiled block, into the next block
// compiled right behind, or for JR/JALR through the jump-target entry.
#include "VuAnalysis.h"
#include "VuBlockCompiler.h"
#include "VuBlockEnds.h"
#include "VuDispatchers.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "GSLog.h"
#include "emitter/x86Emitter.h"
#include "graphics/VuInstructionFields.h"

#include <cstddef>
#include <cstring>

namespace vuJit {

using namespace x86Emitter;

namespace {

uint32_t* tpcWord(const VuJitState& state) { return &registersOf(state).vi[kViTpc].lane[0]; }

uint32_t lowerWordAt(const VuJitState& state, uint32_t pc)
{
    return reinterpret_cast<const uint32_t*>(registersOf(state).micro)[pc & state.progWordMask];
}

MicroInstrInfo& branchPair(VuJitState& state) { return state.analysis.current(); }

uint32_t branchTarget(const VuJitState& state)
{
    const uint32_t pc = state.analysis.pc & ~1u;
    return branchTargetBytes(state, pc, lowerWordAt(state, pc));
}

uint32_t notTakenAddress(const VuJitState& state)
{
    return (((state.analysis.pc & ~1u) + 4) & state.progWordMask) * 4;
}

void emitExit(const VuJitState& state) { xEmitJump(xAlways, state.exitDispatcher); }

// A T bit on a branch stops after the delay slot; with the E bit beside it
// the end wins and the program ends there with no T stop reported.
bool stopsOnTBit(const MicroInstrInfo& pair) { return pair.upper.tBit && !pair.upper.eBit; }

// The two-way program counter of a stopped conditional branch.
void emitConditionalTpcAndExit(const VuJitState& state, xCondition condition, uint32_t target, uint32_t notTaken)
{
    xEmitAlu(xCMP, xPtr16(&state.branchTarget), 0);
    const xForwardJumpRecord taken = xEmitForwardJump(4, condition);
    xEmitMov(xPtr32(tpcWord(state)), static_cast<int32_t>(notTaken));
    emitExit(state);
    xSetForwardJumpTarget(taken);
    xEmitMov(xPtr32(tpcWord(state)), static_cast<int32_t>(target));
    emitExit(state);
}

// The M-bit pause at a branch (VU0): the end state becomes the continuation.
// The registers are written back before the state copy's call (it would
// clobber the cached ones), and the flag link set-up runs once: the
// conditional end has run it already.
void emitMBitPause(VuJitState& state, const FlagWriteCycles& flags, bool linkSetUp)
{
    MicroBlock* block = state.analysis.currentBlock;
    block->pStateEnd = state.analysis.pState();
    if (!linkSetUp)
        emitLinkSetup(state, flags);
    xLoadAddress64(RAX, &block->pStateEnd);
    xEmitCallDirect(0, state.copyPipelineState);
    emitProgramEnd(state, flags, 3);
}

// After the link set-up a flag the next code reads exactly has its youngest
// value in instance 3: an end or stop behind it reports that instance, not
// the one the block's own write cycles name.
FlagWriteCycles linkedFlags(VuJitState& state, const FlagWriteCycles& flags)
{
    FlagWriteCycles linked = flags;
    const uint8_t exact = state.analysis.pState().exactMatch;
    int32_t (*tables[3])[4] = {&linked.statusCycle, &linked.macCycle, &linked.clipCycle};
    for (int kind = 0; kind < 3; ++kind)
        if (exact >> kind & 1)
            for (int k = 0; k < 4; ++k)
                (*tables[kind])[k] = k;
    return linked;
}

void patchJump(uint8_t* end, const uint8_t* target)
{
    const auto displacement = static_cast<int32_t>(target - end);
    std::memcpy(end - 4, &displacement, 4);
}

// ECX holds the JR/JALR target. A hit in the block's jump cache (its
// program still the quick table's) goes straight to the cached code, as the
// search would return it, without the call and its register saves; a miss
// falls through to the search with ECX kept. RAX, RDX, R8 and R9 are free:
// the search's call clobbers them too.
void emitJumpCacheProbe(const VuJitState& state, const MicroBlock& block)
{
    static_assert(sizeof(JumpCacheEntry) == 16 && sizeof(QuickSlot) == 16, "one shift indexes both tables");
    static_assert(offsetof(JumpCacheEntry, code) == 8 && offsetof(QuickSlot, program) == 8, "entry layout");
    static_assert((kProgramSlots & (kProgramSlots - 1)) == 0, "the slot is a mask");
    xEmitMov(EAX, ECX);
    xEmitShift(xSHR, EAX, 3);
    xEmitAlu(xAND, EAX, static_cast<int32_t>(kProgramSlots - 1));
    xEmitShift(xSHL, EAX, 4);
    xLoadAddress64(R8, block.jumpCache);
    xEmitAlu(xADD, R8, RAX);
    xEmitMov(RDX, xPtr64(R8 + 0));
    xEmitAlu(xCMP, RDX, 0);
    const xForwardJumpRecord empty = xEmitForwardJump(1, xE);
    xLoadAddress64(R9, &state.quick[0].program);
    xEmitAlu(xCMP, RDX, xPtr64(R9 + RAX));
    const xForwardJumpRecord stale = xEmitForwardJump(1, xNE);
    xEmitMov(xPtr32(&registersOf(state).startPc), ECX);
    xEmitJumpIndirect(xPtr64(R8 + 8));
    xSetForwardJumpTarget(empty);
    xSetForwardJumpTarget(stale);
}

} // namespace

MicroBlockList& blockListOf(MicroProgram& program, uint32_t startAddress)
{
    MicroBlockList*& list = program.blockLists[(startAddress >> 3) % kProgramSlots];
    if (!list)
        list = new MicroBlockList{};
    return *list;
}

void findBlock(VuJitState& state, uint32_t target)
{
    MicroBlockList& list = blockListOf(*state.currentProgram, target);
    if (MicroBlock* block = list.search(state, state.analysis.pState()))
        xEmitJump(xAlways, block->codeStart);
    else
        compileBlock(state, target, state.analysis.pState());
}

void endOnUnconditionalBranch(VuJitState& state, const FlagWriteCycles& flags)
{
    BlockAnalysis& a = state.analysis;
    const MicroInstrInfo pair = branchPair(state);
    const uint32_t target = branchTarget(state);
    const uint32_t pc = a.pc;
    if (stopsOnTBit(pair)) {
        state.allocator->flushAll(false);
        const xForwardJumpRecord disabled = emitTBitTest(state);
        a.pc = target / 4;
        emitBlockExit(state, flags, 1);
        xSetForwardJumpTarget(disabled);
        a.pc = pc;
    }
    if (pair.upper.mBit) {
        GSDevWarningPrintf("M-Bit on normal branch, report if broken");
        emitMBitPause(state, flags, false);
        xEmitMov(xPtr32(tpcWord(state)), static_cast<int32_t>(target));
        emitExit(state);
    }
    if (pair.upper.eBit) {
        if (pair.lower.hasEvilSlot)
            GSDevWarningPrintf("End on evil Unconditional branch! - Not implemented! - If game broken report to "
                               "Kelvane Team");
        a.pc = target / 4;
        emitProgramEnd(state, flags, 1);
        return;
    }
    emitLinkSetup(state, flags);
    findBlock(state, target);
}

void endOnConditionalBranch(VuJitState& state, const FlagWriteCycles& flags, xCondition condition)
{
    BlockAnalysis& a = state.analysis;
    const MicroInstrInfo pair = branchPair(state);
    const uint32_t target = branchTarget(state);
    const uint32_t notTaken = notTakenAddress(state);
    emitLinkSetup(state, flags);
    const FlagWriteCycles linked = linkedFlags(state, flags);
    if (stopsOnTBit(pair)) {
        GSDevWarningPrintf("T-Bit on branch, please report if broken");
        const xForwardJumpRecord disabled = emitTBitTest(state);
        emitBlockExit(state, linked, 2);
        emitConditionalTpcAndExit(state, condition, target, notTaken);
        xSetForwardJumpTarget(disabled);
    }
    if (pair.upper.mBit) {
        emitMBitPause(state, flags, true);
        emitConditionalTpcAndExit(state, condition, target, notTaken);
    }
    if (pair.upper.eBit) {
        if (pair.lower.evilBranch)
            GSDevWarningPrintf("End on evil branch! - Not implemented! - If game broken report to Kelvane Team");
        emitProgramEnd(state, linked, 2);
        emitConditionalTpcAndExit(state, condition, target, notTaken);
        return;
    }

    xEmitAlu(xCMP, xPtr16(&state.branchTarget), 0);
    MicroBlockList& notTakenList = blockListOf(*state.currentProgram, notTaken);
    if (MicroBlock* found = notTakenList.search(state, a.pState())) {
        xEmitJump(xInvertCondition(condition), found->codeStart);
        findBlock(state, target);
        return;
    }
    const xForwardJumpRecord taken = xEmitForwardJump(4, condition);
    // The not-taken block's compilation overwrites the analysis.
    const PipelineState kept = a.pState();
    compileBlock(state, notTaken, kept);
    const uint8_t* takenCode;
    if (MicroBlock* found = blockListOf(*state.currentProgram, target).search(state, kept))
        takenCode = found->codeStart;
    else
        takenCode = compileBlock(state, target, kept);
    patchJump(taken.end, takenCode);
}

void endOnJump(VuJitState& state, const FlagWriteCycles& flags)
{
    BlockAnalysis& a = state.analysis;
    const MicroInstrInfo pair = branchPair(state);
    if (pair.upper.mBit)
        GSDevWarningPrintf("M-Bit on Jump! Please report if broken");
    const bool knownTarget = pair.lower.jumpConst.valid;
    const uint32_t v = pair.lower.jumpConst.value;
    if (stopsOnTBit(pair)) {
        state.allocator->flushAll(false);
        const xForwardJumpRecord disabled = emitTBitTest(state);
        // A target known here was never stored at run time.
        if (knownTarget) {
            const uint32_t pc = a.pc;
            a.pc = (2 * v) & state.progWordMask;
            emitBlockExit(state, flags, 1);
            a.pc = pc;
        } else {
            emitBlockExit(state, flags, 2);
            xEmitMov(EAX, xPtr32(&state.branchTarget));
            xEmitMov(xPtr32(tpcWord(state)), EAX);
            emitExit(state);
        }
        xSetForwardJumpTarget(disabled);
    }
    if (knownTarget) {
        if (pair.upper.eBit) {
            a.pc = (2 * v) & state.progWordMask;
            emitProgramEnd(state, flags, 1);
        } else {
            emitLinkSetup(state, flags);
            findBlock(state, (v * 8) & (state.microMemoryBytes - 8));
        }
        return;
    }
    if (!pair.upper.eBit) {
        emitJumpEnd(state, flags, false);
        return;
    }
    emitEndWithTpc(state, flags, state.branchTarget);
}

void emitJumpEnd(VuJitState& state, const FlagWriteCycles& flags, bool evil)
{
    BlockAnalysis& a = state.analysis;
    MicroBlock* block = a.currentBlock;
    block->pStateEnd = a.pState();
    emitLinkSetup(state, flags);
    state.allocator->flushAll(true);
    xEmitStoreVector(xMOVAPS, xPtr128(&state.xmmSave[15]), XMM15);
    if (!block->jumpCache)
        block->jumpCache = new JumpCacheEntry[kProgramSlots]{};
    if (evil) {
        xEmitMov(ECX, xPtr32(&state.delaySlotBranchTarget));
        xEmitMov(EAX, xPtr32(&state.delaySlotBranchTarget2));
        xEmitMov(xPtr32(&state.delaySlotBranchTarget), EAX);
    } else {
        xEmitMov(ECX, xPtr32(&state.branchTarget));
    }
    emitJumpCacheProbe(state, *block);
    xLoadAddress64(RDX, block);
    if (state.index)
        xEmitCall(&searchProgram1);
    else
        xEmitCall(&searchProgram0);
    xEmitLoadVector(xMOVAPS, XMM15, xPtr128(&state.xmmSave[15]));
    xEmitJumpIndirect(RAX);
}

void emitEndWithTpc(VuJitState& state, const FlagWriteCycles& flags, const uint32_t& tpc)
{
    emitProgramEnd(state, flags, 2);
    xEmitMov(EAX, xPtr32(&tpc));
    xEmitMov(xPtr32(tpcWord(state)), EAX);
    emitExit(state);
}

void emitEndAtSlotBranchTarget(VuJitState& state, const FlagWriteCycles& flags)
{
    emitEndWithTpc(state, flags, state.delaySlotBranchTarget);
}

void emitJumpTarget(VuJitState& state)
{
    MicroInstrInfo& pair = state.analysis.current();
    if (pair.lower.jumpConst.valid && !pair.lower.evilBranch) {
        // The branch in the slot runs the target's pair as its own slot and
        // goes on (or links) past it: the target must be there at run time.
        emitBranchTargetStores(state, (pair.lower.jumpConst.value * 8) & (state.microMemoryBytes - 8));
        return;
    }
    const uint32_t is = vu_fields::is(state.code);
    if (pair.lower.branchReadsIsFromMemory) {
        xEmitMov(EAX, xPtr32(&state.branchViBackup));
    } else if (is) {
        const xRegister r = state.allocator->allocVI(static_cast<int>(is), -1);
        xEmitMovExtend(EAX, r.as(2), false);
        state.allocator->clearNeededVI(r);
    } else {
        xEmitAlu(xXOR, EAX, EAX);
    }
    xEmitShift(xSHL, EAX, 3);
    xEmitAlu(xAND, EAX, static_cast<int32_t>(state.microMemoryBytes - 8));
    if (!pair.lower.evilBranch)
        xEmitMov(xPtr32(&state.branchTarget), EAX);
    else if (entryEndKind(state) == 2)
        xEmitMov(xPtr32(&state.delaySlotBranchTarget2), EAX);
    else
        xEmitMov(xPtr32(&state.delaySlotBranchTarget), EAX);
    if (pair.lower.hasEvilSlot)
        xEmitMov(xPtr32(&state.delaySlotBranchReturn), EAX);
}

void emitCondBranchInSlot(VuJitState& state, xCondition condition)
{
    BlockAnalysis& a = state.analysis;
    const MicroInstrInfo& pair = a.current();
    const uint32_t pc = a.pc & ~1u;
    const auto target = static_cast<int32_t>(branchTargetBytes(state, pc, state.code));
    auto compareAndSkip = [condition]() {
        xEmitAlu(xCMP, AX, 0);
        return xEmitForwardJump(1, condition);
    };
    if (pair.lower.hasEvilSlot) {
        xEmitMov(xPtr32(&state.branchTarget), EAX);
        xEmitMov(xPtr32(&state.delaySlotBranchReturn), target);
        const xForwardJumpRecord taken = compareAndSkip();
        xEmitMov(xPtr32(&state.delaySlotBranchReturn), static_cast<int32_t>(notTakenAddress(state)));
        xSetForwardJumpTarget(taken);
        return;
    }
    // One pair of the first branch's path has run already: readers add 8,
    // wrapping in micro memory as the pc does (the jump cache's slot and the
    // program search both index by it).
    uint32_t* own = entryEndKind(state) == 2 ? &state.delaySlotBranchTarget2 : &state.delaySlotBranchTarget;
    uint32_t* from = entryEndKind(state) == 2 ? &state.delaySlotBranchTarget : &state.delaySlotBranchReturn;
    xEmitMov(xPtr32(own), target);
    const xForwardJumpRecord taken = compareAndSkip();
    xEmitMov(EAX, xPtr32(from));
    emitNextPairWrapped(state, EAX);
    xEmitMov(xPtr32(own), EAX);
    xSetForwardJumpTarget(taken);
    if (entryEndKind(state) != 2 && a.count > 0) {
        const MicroInstrInfo& previous = a.info[((pc - 2) & state.progWordMask) >> 1];
        if (previous.lower.branchKind > kBranchIbne)
            GSDevWarningPrintf("Conditional in JALR/JR delay slot - If game broken report to Kelvane Team");
    }
}

} // namespace vuJit
