// Flag instances: the look-ahead that decides which flags the following code
// reads exactly, the choice of instances over a block (dropping status work
// nobody observes), and the reordering of the instances before a link.
#include "VuAnalysis.h"
#include "VuBlockEnds.h"
#include "VuJitState.h"
#include "VuOpcodeTables.h"
#include "VuRegAlloc.h"

#include "emitter/x86Emitter.h"

#include <algorithm>

namespace vuJit {

using namespace x86Emitter;

namespace {

constexpr uint32_t kBitI = vu_fields::kIBit, kBitE = vu_fields::kEBit;

MicroInstrInfo& pairOfBlock(VuJitState& state, uint32_t i)
{
    const uint32_t pc = (state.analysis.startPc + 2 * i) & state.progWordMask;
    return state.analysis.info[(pc >> 1) & (kMicroInstrInfoCount - 1)];
}

// FSSET overwrites the sticky bits: status updates between the last full one
// and the FSSET at pair `at` cannot be observed. FSSET starts from the status
// before its pair (its own upper's write is cancelled), so the nearest status
// write ahead of it keeps its full update, whether or not its own upper
// writes the status.
void removeRedundantStatus(VuJitState& state, uint32_t at)
{
    auto clearBack = [&state](uint32_t from) {
        for (uint32_t k = from; k-- > 0;) {
            FlagInstance& s = pairOfBlock(state, k).sFlag;
            if (s.updateNonSticky)
                return;
            s.update = false;
        }
    };
    for (uint32_t k = at; k-- > 0;) {
        FlagInstance& s = pairOfBlock(state, k).sFlag;
        if (s.updateNonSticky)
            return;
        if (s.update) {
            s.updateNonSticky = true;
            clearBack(k);
            return;
        }
    }
}

} // namespace

int latestFlagInstance(const int32_t (&cycles)[4], int32_t cycle)
{
    int result = 0;
    int32_t best = -1;
    for (int i = 0; i < 4; ++i) {
        if (cycles[i] <= cycle && cycles[i] > best) {
            result = i;
            best = cycles[i];
        }
    }
    return result;
}

void flagLookAhead(VuJitState& state, uint32_t startPc, uint32_t sCount, bool found, std::vector<uint32_t>& visited)
{
    if (std::find(visited.begin(), visited.end(), startPc) != visited.end())
        return;
    visited.push_back(startPc);
    BlockAnalysis& a = state.analysis;
    PipelineState& pState = a.pState();
    const uint32_t mask = state.progWordMask;
    const uint32_t* words = microWords(state);
    const uint32_t savedPc = a.pc;
    const uint8_t savedKind = a.branchKind;
    const uint32_t savedCode = state.code;
    a.branchKind = 0;
    uint32_t e = pState.exactMatch;

    if (sCount < 4 && words) {
        a.pc = (startPc / 4) & mask;
        uint32_t target = 0;
        uint32_t stage = 0;
        // Straight code without an end would wrap forever: one trip round
        // micro memory sees every pair it can.
        for (uint32_t walked = 0; walked <= (state.progWordMask + 1) / 2; ++walked) {
            pState.exactMatch = static_cast<uint8_t>(e & 7);
            a.pc = (a.pc + 1) & mask;
            const uint32_t upper = words[a.pc];
            dispatchUpper(state, upper, kPassFlagLookAhead);
            const uint32_t m = pState.exactMatch;
            pState.exactMatch = static_cast<uint8_t>(m & 7);
            a.walkInSlot = stage >= 3;
            if (!(upper & kBitI))
                dispatchLower(state, words[(a.pc - 1) & mask], kPassFlagLookAhead);
            // A T stop may be disabled: the code behind it runs on and reads
            // the flags the link leaves, so the walk goes past it. An E bit
            // in a branch's delay slot makes the pair at the target its own
            // delay slot, and a branch in a delay slot makes it that branch's,
            // whose target the walk does not follow: every flag is kept
            // exact there, as for a jump.
            uint32_t t = (upper & kBitE) ? (stage >= 3 ? 5 : 1) : stage;
            if ((t == 3 || t == 4) && a.branchKind)
                t = 5;
            found = found || (m & 8);
            sCount += found ? 1 : 0;
            bool stop = false;
            switch (t) {
            case 1: stage = 2; break;
            case 2:
                e = pState.exactMatch;
                stop = true;
                break;
            case 5:
                // A target unknown at compile time may read every flag.
                e = pState.exactMatch | (sCount < 4 ? 7u : 0u);
                stop = true;
                break;
            case 3:
            case 4:
                flagLookAhead(state, target, sCount, found, visited);
                if (t == 3) {
                    e = pState.exactMatch;
                    stop = true;
                } else {
                    stage = 0;
                }
                break;
            default: break;
            }
            if (stop)
                break;
            if (a.branchKind) {
                const uint32_t lowerPc = (a.pc - 1) & mask;
                target = branchTargetBytes(state, lowerPc, words[lowerPc]);
                const uint32_t kind = a.branchKind;
                a.branchKind = 0;
                stage = kind <= kBranchBal ? 3 : kind <= kBranchIbne ? 4 : 5;
            }
            a.pc = (a.pc + 1) & mask;
            e = pState.exactMatch;
            if ((e & 7) == 7 || sCount >= 4)
                break;
        }
    }
    a.pc = savedPc;
    state.code = savedCode;
    a.branchKind = savedKind;
    pState.exactMatch = static_cast<uint8_t>(e & 7);
}

void lookAheadAtBranch(VuJitState& state)
{
    BlockAnalysis& a = state.analysis;
    PipelineState& pState = a.pState();
    const uint32_t kind = a.branchKind;
    const uint32_t lowerPc = (a.pc - 1) & state.progWordMask;
    const uint32_t* words = microWords(state);
    if (kind >= kBranchJr) {
        pState.exactMatch = 7;
        return;
    }
    if (!words)
        return;
    const uint32_t target = branchTargetBytes(state, lowerPc, words[lowerPc]);
    std::vector<uint32_t> visited;
    if (kind <= kBranchBal) {
        flagLookAhead(state, target, 0, false, visited);
        pState.exactMatch &= 7;
        return;
    }
    flagLookAhead(state, target, 0, false, visited);
    const uint32_t taken = pState.exactMatch;
    pState.exactMatch = 0;
    std::vector<uint32_t> notTakenVisited;
    flagLookAhead(state, ((lowerPc + 4) & state.progWordMask) * 4, 0, false, notTakenVisited);
    pState.exactMatch = static_cast<uint8_t>((taken | pState.exactMatch) & 7);
}

FlagWriteCycles assignFlagInstances(VuJitState& state)
{
    BlockAnalysis& a = state.analysis;
    PipelineState& pState = a.pState();
    const uint32_t count = a.count;

    uint32_t aCount = count;
    for (uint32_t steps = 0; steps < count; ++steps) {
        MicroInstrInfo& pair = pairOfBlock(state, count - 1 - steps);
        if (!pair.sFlag.update)
            continue;
        if (pState.exactMatch & 2)
            pair.mFlag.update = true;
        if (pState.exactMatch & 1)
            pair.sFlag.updateNonSticky = true;
        if (steps >= 3) {
            aCount = steps;
            break;
        }
    }

    FlagWriteCycles f{};
    const PipelineState& entry = a.currentBlock ? a.currentBlock->pState : pState;
    auto initial = [](int32_t (&table)[4], bool exact, uint32_t next) {
        for (int i = 0; i < 4; ++i)
            table[i] = exact ? i : -1;
        if (!exact)
            table[(next - 1) & 3] = 0;
    };
    uint32_t xS = (entry.exactMatch & 1) ? 0 : (entry.flagSlots >> 2) & 3;
    initial(f.statusCycle, entry.exactMatch & 1, xS);
    // Not exact, the value from before the block is taken from instance 3,
    // as for status and clip: were every MAC instance left unwritten, a
    // reader ahead of the block's first visible write would see that write
    // at once.
    uint32_t xM = 0;
    initial(f.macCycle, entry.exactMatch & 2, xM);
    uint32_t xC = (entry.exactMatch & 4) ? 0 : (entry.flagSlots >> 6) & 3;
    initial(f.clipCycle, entry.exactMatch & 4, xC);

    int32_t cycles = 0;
    for (uint32_t i = 0; i < count; ++i) {
        MicroInstrInfo& pair = pairOfBlock(state, i);
        if (pair.lower.isFsset && (!(pState.exactMatch & 1) || count - i > aCount)) {
            removeRedundantStatus(state, i);
            devLog(2, "vuJit%d: FSSET Optimization", unitNumber(state));
        }
        cycles += pair.stallCycles;
        if (a.statusFlagHack && !pair.sFlag.updateNonSticky)
            pair.sFlag.update = false;
        // A stall that ran past the division's mark: its flags reach the
        // status when the result lands, not four cycles after this pair.
        // Landed already: the instance visible now takes them. Landing
        // within the next cycles: an instance of their own, visible then
        // (beside a status write of the pair itself, its four cycles).
        // Either way every instance still in flight past that point takes
        // them too (a status write keeps the division's bits).
        const bool ownStatusWrite = pair.sFlag.update || pair.lower.isFsset;
        const bool divisionLandsSoon = pair.divFlagHere && pair.divFlagDelay > 0 && pair.divFlagDelay < 4;
        const bool ownDivisionInstance = divisionLandsSoon && !ownStatusWrite;
        // Beside a status write of the pair itself the flags still land
        // with Q: an instance of their own ahead of that write, where the
        // ring has one no reader from the next cycle on needs. The write may
        // take the instance visible now: the pair's own reader runs first.
        pair.divFlagOwnSlot = false;
        if (ownStatusWrite && divisionLandsSoon) {
            const int32_t flagsLand = cycles + pair.divFlagDelay;
            const uint32_t a = xS, b = (xS + 1) & 3;
            int32_t after[4];
            std::copy(std::begin(f.statusCycle), std::end(f.statusCycle), after);
            after[a] = flagsLand;
            after[b] = cycles + 4;
            const int32_t before = f.statusCycle[latestFlagInstance(f.statusCycle, cycles + 1)];
            const uint32_t readNow = static_cast<uint32_t>(latestFlagInstance(f.statusCycle, cycles));
            const int32_t wanted = flagsLand <= cycles + 1 ? flagsLand : before;
            const bool free = f.statusCycle[a] <= cycles && f.statusCycle[b] <= cycles && a != readNow && after[latestFlagInstance(after, cycles + 1)] == wanted;
            if (free) {
                pair.divFlagOwnSlot = true;
                pair.divFlagSlot = static_cast<uint8_t>(a);
                pair.divFlagSource = static_cast<uint8_t>(latestFlagInstance(f.statusCycle, flagsLand));
            }
        }
        const int32_t lands = cycles + (ownDivisionInstance || pair.divFlagOwnSlot ||
                                                (pair.divFlagHere && pair.divFlagDelay == 0)
                                            ? pair.divFlagDelay
                                            : 4);
        pair.divFlagMerge = 0;
        if (pair.divFlagHere && pair.divFlagDelay < 4) {
            if (pair.divFlagDelay == 0)
                pair.divFlagMerge = static_cast<uint8_t>(1u << latestFlagInstance(f.statusCycle, lands));
            for (int k = 0; k < 4; ++k)
                if (f.statusCycle[k] > lands)
                    pair.divFlagMerge |= static_cast<uint8_t>(1u << k);
        }
        pair.sFlag.readSlot = static_cast<uint8_t>(latestFlagInstance(f.statusCycle, cycles));
        pair.mFlag.readSlot = static_cast<uint8_t>(latestFlagInstance(f.macCycle, cycles));
        pair.cFlag.readSlot = static_cast<uint8_t>(latestFlagInstance(f.clipCycle, cycles));
        pair.sFlag.writeSlot = static_cast<uint8_t>(xS);
        pair.mFlag.writeSlot = static_cast<uint8_t>(xM);
        pair.cFlag.writeSlot = static_cast<uint8_t>(xC);
        pair.sFlag.latestSlot = static_cast<uint8_t>((xS - 1) & 3);
        pair.mFlag.latestSlot = static_cast<uint8_t>((xM - 1) & 3);
        pair.cFlag.latestSlot = static_cast<uint8_t>((xC - 1) & 3);
        if (ownDivisionInstance)  // from the value visible then
            pair.sFlag.latestSlot = static_cast<uint8_t>(latestFlagInstance(f.statusCycle, lands));
        if (pair.divFlagOwnSlot) {
            f.statusCycle[xS] = lands;
            xS = (xS + 1) & 3;
            pair.sFlag.writeSlot = static_cast<uint8_t>(xS);
            pair.sFlag.latestSlot = static_cast<uint8_t>((xS - 1) & 3);
        }
        if (ownStatusWrite || (pair.divFlagHere && pair.divFlagDelay > 0)) {
            // The pair's own status write lands four cycles on, also where
            // the division's flags landed during its stall.
            f.statusCycle[xS] = ownStatusWrite ? cycles + 4 : lands;
            xS = (xS + 1) & 3;
        }
        if (pair.mFlag.update) {
            f.macCycle[xM] = cycles + 4;
            xM = (xM + 1) & 3;
        }
        if (pair.cFlag.update) {
            f.clipCycle[xC] = cycles + 4;
            xC = (xC + 1) & 3;
        }
        cycles += 1;
    }
    uint32_t slots = xM << 4;
    if (!(pState.exactMatch & 1))
        slots |= xS << 2;
    if (!(pState.exactMatch & 4))
        slots |= xC << 6;
    pState.flagSlots = static_cast<uint8_t>(pState.flagSlots | slots);
    f.cycles = cycles;
    return f;
}

void emitLinkSetup(VuJitState& state, const FlagWriteCycles& flags)
{
    BlockAnalysis& a = state.analysis;
    state.allocator->flushAll(true);
    const uint8_t exact = a.pState().exactMatch;
    auto youngest = [&flags](const int32_t (&table)[4], int (&b)[4]) {
        for (int k = 0; k < 4; ++k)
            b[k] = latestFlagInstance(table, flags.cycles + k);
    };
    if (exact & 1) {
        int b[4];
        youngest(flags.statusCycle, b);
        const int n = 1 + (b[0] != b[1]) + (b[1] != b[2]) + (b[2] != b[3]);
        auto S = [](int x) { return statusRegister(x); };
        const xRegister F[4] = {R12D, R13D, R14D, R15D};
        if (n == 1) {
            for (int k = 0; k < 4; ++k)
                xEmitMov(F[k], S(b[k]));
        } else if (n == 2) {
            xEmitMov(EAX, S(b[3]));
            xEmitMov(F[0], S(b[0]));
            xEmitMov(F[1], b[1] == b[0] ? S(b[0]) : EAX);
            xEmitMov(F[2], b[2] == b[0] ? S(b[0]) : EAX);
            xEmitMov(F[3], EAX);
        } else if (n == 3) {
            const int g = b[0] == b[1] ? b[2] : b[1];
            xEmitMov(EAX, S(g));
            xEmitMov(ECX, S(b[3]));
            xEmitMov(F[0], S(b[0]));
            xEmitMov(F[1], g == b[1] ? EAX : S(b[1]));
            xEmitMov(F[2], g == b[2] ? EAX : ECX);
            xEmitMov(F[3], ECX);
        } else {
            const xRegister t3 = state.allocator->allocVI(-1, -1);
            xEmitMov(EAX, S(b[0]));
            xEmitMov(ECX, S(b[1]));
            xEmitMov(t3, S(b[2]));
            xEmitMov(F[3], S(b[3]));
            xEmitMov(F[0], EAX);
            xEmitMov(F[1], ECX);
            xEmitMov(F[2], t3);
            state.allocator->clearNeededVI(t3);
        }
    }
    auto shuffleInstances = [&flags](const int32_t (&table)[4], const xRegister& xmm, uint32_t* instances) {
        int b[4];
        for (int k = 0; k < 4; ++k)
            b[k] = latestFlagInstance(table, flags.cycles + k);
        xEmitLoadVector(xMOVAPS, xmm, xPtr128(instances));
        xEmitShufps(xmm, xmm, xmm, static_cast<uint8_t>(b[0] | b[1] << 2 | b[2] << 4 | b[3] << 6));
        xEmitStoreVector(xMOVAPS, xPtr128(instances), xmm);
    };
    if (exact & 2)
        shuffleInstances(flags.macCycle, XMM0, state.macFlagInstances);
    if (exact & 4)
        shuffleInstances(flags.clipCycle, XMM1, state.clipFlagInstances);
    if (state.pInstance || state.qInstance) {
        const uint8_t imm = static_cast<uint8_t>((state.pInstance ? 0xB0 : 0xE0) + (state.qInstance ? 1 : 4));
        xEmitSimd(xPSHUFD, XMM15, XMM15, imm);
    }
    state.qInstance = state.pInstance = 0;
}

} // namespace vuJit
