// The analysis pass of the block compiler: every pair through the handlers
// in pass 0, the pipeline model advanced pair by pair, and the block end
// found at a branch's delay slot, an E bit's delay slot, a VU0 M bit, an
// illegal opcode or the largest block.
#include "VuAnalysis.h"
#include "VuBlockCompiler.h"
#include "VuBlockEnds.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"

#include "Config.h"
#include "GSLog.h"
#include "graphics/VuMemorySizes.h"

#include <algorithm>

namespace vuJit {

namespace {

// IADDIU/ISUBIU, ILW/ISW, LQ, SQ and IADDI: the lower words whose immediate
// the Ibit fix reads from micro memory when the code runs.
bool immediateReadAtRunTime(uint32_t lower)
{
    const uint32_t top6 = lower >> 26, top7 = lower >> 25;
    return top6 == 0x04 || top6 == 0x02 || lower < 0x02000000 || top7 == 1 ||
           (top7 == 0x40 && (lower & 0x3F) == 0x32);
}

constexpr uint32_t kBitI = vu_fields::kIBit, kBitE = vu_fields::kEBit, kBitM = vu_fields::kMBit, kBitD = vu_fields::kDBit,
                   kBitT = vu_fields::kTBit;

// A gradual transfer moves at most a data memory's worth, 8 bytes a cycle:
// more cycles than that finish any transfer as these do.
constexpr uint32_t kKickCyclesEnough = kVu1MemorySize / 8;

// The cycles since the last store or XGKICK go into the entry state of the
// next block, and a one-pair block passes them on unclosed: a loop of such
// blocks would meet a new state at every turn. Only the gradual XGKICK
// reads them, and only up to a whole transfer, so the count stays 0 without
// it and is held at that bound with it.
void countKickCycles(PipelineState& pState, uint32_t cycles)
{
    if (EmuConfig.xgkickFix())
        pState.kickCycleCount = std::min(pState.kickCycleCount + cycles, kKickCyclesEnough);
}

void closeKick(PipelineState& pState, MicroInstrInfo& pair)
{
    if (pState.kickCycleCount) {
        pair.lower.kickCycles = pState.kickCycleCount;
        pState.kickCycleCount = 0;
    }
}

// The old value of the VI register a pair writes, kept for a branch right
// behind it that opens another block or a continue of the program. A load
// (latency 4) has landed by the time any branch reads its register.
bool keepWriteForBranch(MicroInstrInfo& pair)
{
    const ViAccess& write = pair.lower.viWrite;
    if (pair.lower.evilBranch || pair.lower.branchKind || !write.reg || write.used != 1 || pair.lower.readsFlags ||
        pair.lower.noBranchHazard)
        return false;
    pair.lower.keepViForBranch = true;
    return true;
}

// The delay slot ahead of a block's end keeps the old value of the VI
// register it writes: a branch opening the next block, or the continue
// after an E bit, reads that one.
void keepSlotWriteForBranch(PipelineState& pState, MicroInstrInfo& pair)
{
    if (keepWriteForBranch(pair))
        pState.viBackupReg = pair.lower.viWrite.reg;
}

} // namespace

uint32_t blockEndCount(const VuJitState& state, const PipelineState& entry)
{
    return entry.endKind ? 1 : state.microMemoryBytes / 8;
}

FlagWriteCycles analyseBlock(VuJitState& state, uint32_t startPc, MicroBlock& entryBlock)
{
    BlockAnalysis& a = state.analysis;
    const PipelineState& entry = entryBlock.pState;
    const uint32_t mask = state.progWordMask;
    const uint32_t endCount = blockEndCount(state, entry);
    const int unit = unitNumber(state);
    const auto* words = reinterpret_cast<const uint32_t*>(registersOf(state).micro);

    a.pc = (startPc / 4) & mask;
    trackProgramRange(state, startPc, true);
    a.startPc = a.pc;
    a.branchKind = 0;
    a.cycles = a.count = 0;
    state.qInstance = state.pInstance = 0;
    if (&a.block.pState != &entry)
        a.block.pState = entry;
    if (&state.continueState != &entry)
        state.continueState = entry;
    a.currentBlock = &entryBlock;
    PipelineState& pState = a.pState();
    pState.exactMatch = entry.endKind ? 7 : 0;
    pState.viBackupReg = 0;
    pState.endKind = 0;
    pState.flagSlots = 0;
    a.statusFlagHack = EmuConfig.statusFlagHack() ? 1 : 0;
    for (int i = 0; i < 15; ++i)
        a.viConst[i] = {0, 0};
    a.viConst[15] = {entry.vi15Known, entry.vi15Known ? entry.vi15Value : 0u};

    // 0 running, 1 E bit seen, 2 the next pair ends the block, 3 the next
    // pair is a branch's delay slot.
    int branch = 0;
    while (a.count < endCount) {
        a.pc = (a.pc + 1) & mask;
        const uint32_t upper = words[a.pc];
        const uint32_t address = pairAddress(a.pc);
        if (!state.index && (upper & kBitM))
            devLog(2, "vuJit%d: M-bit set! PC = %x", unit, address);
        if (upper & kBitD)
            devLog(2, "vuJit%d: D-bit set! PC = %x", unit, address);
        if (upper & kBitT)
            devLog(2, "vuJit%d: T-bit set! PC = %x", unit, address);

        MicroInstrInfo& pair = a.current();
        pair = MicroInstrInfo{};
        a.pending = PendingLatencies{};
        advanceCycles(state, 1);
        dispatchUpper(state, upper, kPassAnalyse);
        if (pair.badOpcode && upper != kLowerNopWord) {
            pair.endOfBlock = true;
            GSDevWarningPrintf("vuJit Warning: Block contains an illegal opcode...");
        }
        if (upper & kBitE) {
            // An E bit in an E bit's delay slot is no second end: the
            // program ends after the slot.
            if (pState.endKind != 1 && branch != 2) {
                pair.upper.eBit = true;
                branch = 1;
                // The one pair in the slot of a branch that stood in a delay
                // slot: that branch's target is the end's delay slot, found
                // at run time like any target of such a branch.
                if (entry.endKind == 2)
                    pState.endKind = 1;
            }
            if (!state.index)
                pState.exactMatch |= 7;
        }
        if (!state.index && (upper & kBitM)) {
            // A run of M-bit pairs is marked once.
            if (address == 0 || !(words[(a.pc - 2) & mask] & kBitM))
                pair.upper.mBit = true;
        }
        if (upper & kBitI) {
            pair.lower.isNop = true;  // the lower word is I's value
            pair.upper.iBit = true;
            // Under the Ibit fix the code reads the I value where it runs: a
            // new value is no new program.
            if (EmuConfig.iBitFix()) {
                trackProgramRange(state, address, false);
                if (branch < 2)
                    trackProgramRange(state, address + 4, true);
            }
        } else {
            a.pc = (a.pc - 1) & mask;
            // So are the immediates the fix reads at run time (the low half).
            if (EmuConfig.iBitFix() && immediateReadAtRunTime(words[a.pc])) {
                trackProgramRange(state, address, false);
                if (branch < 2)
                    trackProgramRange(state, address + 2, true);
            }
            dispatchLower(state, words[a.pc], kPassAnalyse);
            a.pc = (a.pc + 1) & mask;
            // An E bit on a branch standing in a delay slot: the pair the
            // first branch leads to is the end's delay slot, and the pc after
            // it the one the slot branch leaves. That is a third branch in a
            // row (this block is the second one's one pair), or a branch in
            // this block's last delay slot.
            if ((upper & kBitE) && pair.lower.evilBranch && (entry.endKind == 2 || branch == 3))
                pState.endKind = 3;
        }
        pair.upper.dBit = (upper & kBitD) != 0;
        pair.upper.tBit = (upper & kBitT) != 0;
        applyPairLatencies(state);

        if (!pair.lower.isKick) {
            countKickCycles(pState, pair.stallCycles + 1u);
            if (pair.lower.writesMemory) {
                pair.lower.kickCycles = pState.kickCycleCount;
                pState.kickCycleCount = 0;
            }
        } else {
            pState.kickCycleCount = 0;
            countKickCycles(pState, 1);
            pair.lower.kickCycles = 0;
        }
        pair.qReadSlot = static_cast<int32_t>(state.qInstance);
        pair.qWriteSlot = 1 - static_cast<int32_t>(state.qInstance);
        pair.pReadSlot = state.index ? static_cast<int32_t>(state.pInstance) : 0;
        pair.pWriteSlot = state.index ? 1 - static_cast<int32_t>(state.pInstance) : 0;
        pair.qDelayAfter = pState.qDelay;
        pair.pDelayAfter = pState.pDelay;
        pair.kickDelayAfter = pState.xgkickDelay;
        pair.qInstanceAfter = static_cast<uint8_t>(state.qInstance);
        pair.pInstanceAfter = static_cast<uint8_t>(state.pInstance);
        ++a.count;

        // A branch or jump in an E bit's delay slot is dropped, link and all:
        // the end follows. That slot is this block's last pair, or the one
        // pair of the block at the target of a branch with the E bit in its
        // delay slot.
        const bool inEndSlot = entry.endKind == 1 || entry.endKind == 3 || (branch >= 2 && a.info[((a.pc - 2) & mask) >> 1].upper.eBit);
        if (a.branchKind && inEndSlot) {
            GSDevWarningPrintf("vuJit%d Warning: Branch in E-bit delay slot! [%04x]", unit, address);
            pair.lower.isNop = true;
            a.branchKind = 0;
        }
        // A T stop's continue starts right behind the pair.
        if (pair.upper.tBit)
            keepWriteForBranch(pair);
        if (branch >= 2) {
            pair.endOfBlock = true;
            pair.inBranchDelay = branch == 3;
            keepSlotWriteForBranch(pState, pair);
            closeKick(pState, pair);
            break;
        }
        if (a.branchKind == 0) {
            if (branch == 1)
                branch = 2;
            // The one pair of a block behind a slot branch or an E bit in a
            // slot is a delay slot: no pause.
            if (pair.upper.mBit && branch == 0 && !pair.upper.eBit && !entry.endKind) {
                pState.exactMatch |= 7;
                closeKick(pState, pair);
                break;
            }
        } else {
            lookAheadAtBranch(state);
            if (entry.endKind == 2)
                GSDevWarningPrintf("vuJit%d Warning: Branch, Branch, Branch! [%04x]", unit, address);
            // A third branch in a row has the second one's target for its
            // delay slot: the pair behind it is none.
            const uint32_t nextUpperPc = (a.pc + 2) & mask;
            if (entry.endKind != 2 && (words[nextUpperPc] & kBitE)) {
                GSDevWarningPrintf("vuJit%d: E-bit in Branch delay slot! [%04x]", unit, pairAddress(nextUpperPc));
                pState.endKind = 1;
            }
            branch = 3;
            a.branchKind = 0;
        }
        // The one pair of a block behind a branch in a delay slot is that
        // branch's delay slot, the one behind an E bit in a slot the E
        // bit's.
        if (entry.endKind && a.count == endCount)
            keepSlotWriteForBranch(pState, pair);
        if (pair.endOfBlock) {
            closeKick(pState, pair);
            break;
        }
        a.pc = (a.pc + 1) & mask;
    }

    pState.vi15Known = 0;
    pState.vi15Value = 0;
    const FlagWriteCycles flags = assignFlagInstances(state);
    relaxEndState(state);
    return flags;
}

} // namespace vuJit
