// Program ends and stops: the code that writes the VU state living in host
// registers back into VuRegisters (flags, Q, P, TPC), settles a due division
// flag or XGKICK, and leaves through the exit dispatcher.
#include "VuAnalysis.h"
#include "VuBlockEnds.h"
#include "VuClamp.h"
#include "VuJitState.h"
#include "VuRegAlloc.h"
#include "VuXgkick.h"

#include "Config.h"
#include "emitter/x86Emitter.h"

namespace vuJit {

using namespace x86Emitter;

namespace {

// PSHUFD forms on {Q0, Q1, P0, P1}.
constexpr uint8_t kSwapQ = 0xE1, kSwapP = 0xB4;

struct ExitInstances {
    int s, m, c;
};

// Pauses resume with the instances as the block was entered.
ExitInstances pausedInstances(const VuJitState& state)
{
    const PipelineState& entry = state.analysis.currentBlock->pState;
    auto pick = [&entry](int k) {
        return (entry.exactMatch >> k & 1) ? 3 : ((entry.flagSlots >> (2 * k + 2)) - 1) & 3;
    };
    return {pick(0), pick(1), pick(2)};
}

// A stop inside a block reports what the pairs up to the stopping one wrote
// last, not the instances pairs behind it would write.
ExitInstances instancesUpTo(const MicroInstrInfo& pair)
{
    auto pick = [](const FlagInstance& f, bool wrote) { return int(wrote ? f.writeSlot : f.latestSlot) & 3; };
    const bool ownDivision = pair.divFlagHere && pair.divFlagDelay > 0;
    return {pick(pair.sFlag, pair.sFlag.update || pair.lower.isFsset || ownDivision), pick(pair.mFlag, pair.mFlag.update),
            pick(pair.cFlag, pair.cFlag.update)};
}

ExitInstances finalInstances(const FlagWriteCycles& flags)
{
    constexpr int32_t kNever = INT32_MAX;
    return {latestFlagInstance(flags.statusCycle, kNever), latestFlagInstance(flags.macCycle, kNever),
            latestFlagInstance(flags.clipCycle, kNever)};
}

bool syncOptions() { return EmuConfig.vuSyncFix() || EmuConfig.fullVu0SyncFix(); }

void emitClearSyncCycles(const VuJitState& state)
{
    if (syncOptions())
        xEmitMov(xPtr32(&registersOf(state).syncCycles), 0);
}

void emitClearRunning(const VuJitState& state)
{
    const int32_t keep = state.index ? static_cast<int32_t>(~kVpuStatVu1Running) : static_cast<int32_t>(~kVpuStatVu0Running);
    xEmitAlu(xAND, xPtr32(&vpuStat()), keep);
}

// What lands in the 100 cycles after the end: a division flag into fS, a due
// XGKICK (unless it fell due past the stop's pc), the gradual kick's finish,
// and the Q instance current after the advance.
void settleAtEnd(VuJitState& state, MicroInstrInfo& pair, int statusInstance, bool kickUpToPc)
{
    BlockAnalysis& a = state.analysis;
    // A division marked at the stop's own pair went into its instances as it
    // ran: settling it again would bring back the sticky bits an FSSET
    // landing after Q replaced. Only one landing in the advance is settled.
    pair.divFlagHere = false;
    // The advance marks the record at pc; a stop settling on another pair's
    // record takes the marks over and leaves that record as it was.
    MicroInstrInfo& here = a.current();
    const MicroInstrInfo hereBefore = here;
    const bool elsewhere = &here != &pair;
    if (elsewhere)
        here.kickHere = here.divFlagHere = false;
    advanceCycles(state, 100);
    if (elsewhere) {
        if (here.kickHere) {
            pair.kickHere = true;
            pair.kickPc = here.kickPc;
        }
        pair.divFlagHere = pair.divFlagHere || here.divFlagHere;
        here = hereBefore;
    }
    a.cycles -= 100;
    const uint32_t q = state.qInstance;
    a.pState().kickCycleCount = 0;
    if (pair.divFlagHere) {
        pair.sFlag.update = true;
        pair.sFlag.writeSlot = static_cast<uint8_t>(statusInstance);
        xEmitAlu(xAND, statusRegister(statusInstance), kFdivFlagsClear);
        xEmitAlu(xOR, statusRegister(statusInstance), xPtr32(&state.fdivStatus));
    }
    // In program order from the block's start: a stop on the last pair of
    // micro memory has its pc at pair 0, behind the pair the kick fell due at.
    const uint32_t start = pairAddress(a.startPc);
    auto fromStart = [&](uint32_t address) { return (address - start) & (state.microMemoryBytes - 1); };
    if (pair.kickHere && (!kickUpToPc || fromStart(pair.kickPc) <= fromStart(pairAddress(a.pc))))
        emitDueKick(state);
    if (state.index && EmuConfig.xgkickFix())
        emitKickSync(state, kKickFlushCycles, true);
    if (state.index)
        xEmitCall(&clearLastState1);
    else
        xEmitCall(&clearLastState0);
    // A branch opening a continue (MSCNT) reads the old value of the VI
    // register the last pair wrote, as one right behind that pair would; a
    // start drops it with the rest of this state.
    if (const uint8_t kept = a.pState().viBackupReg)
        xEmitMov(xPtr8(&state.continueState.viBackupReg), kept);
    if (q == 1)
        xEmitSimd(xPSHUFD, XMM15, XMM15, kSwapQ);
}

void emitQAndP(VuJitState& state, bool finished)
{
    VuRegisters& regs = registersOf(state);
    xEmitMovssStore(xPtr32(&regs.vi[kViQ].lane[0]), XMM15);
    xEmitSimd(xPSHUFD, XMM15, XMM15, kSwapQ);
    xEmitMovssStore(xPtr32(&regs.pendingQ), XMM15);
    xEmitSimd(xPSHUFD, XMM15, XMM15, kSwapQ);
    if (!state.index)
        return;
    if (finished && state.pInstance == 1)
        xEmitSimd(xPSHUFD, XMM15, XMM15, kSwapP);
    xEmitSimd(xPSHUFD, XMM15, XMM15, 0xC6);
    xEmitMovssStore(xPtr32(&regs.vi[kViP].lane[0]), XMM15);
    xEmitSimd(xPSHUFD, XMM15, XMM15, 0x87);
    xEmitMovssStore(xPtr32(&regs.pendingP), XMM15);
    xEmitSimd(xPSHUFD, XMM15, XMM15, 0x27);
}

// The internal status word to the VU's status-flag layout, and the MAC and
// clip flags of the exit instances.
void emitFlags(VuJitState& state, const ExitInstances& exit)
{
    VuRegisters& regs = registersOf(state);
    emitStatusToVu(EAX, ECX, statusRegister(exit.s));
    xEmitMov(xPtr32(&regs.vi[kViStatusFlag].lane[0]), EAX);
    xEmitMovExtend(EAX, xPtr16(&state.macFlagInstances[exit.m]), false);
    xEmitMov(ECX, xPtr32(&state.clipFlagInstances[exit.c]));
    xEmitMov(xPtr32(&regs.vi[kViMacFlag].lane[0]), EAX);
    xEmitMov(xPtr32(&regs.vi[kViClipFlag].lane[0]), ECX);
}

void emitKeptInstances(VuJitState& state, bool finished, const ExitInstances& exit)
{
    VuRegisters& regs = registersOf(state);
    if (!finished) {
        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(state.macFlagInstances));
        xEmitStoreVector(xMOVAPS, xPtr128(regs.macFlagInstances), XMM0);
        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(state.clipFlagInstances));
        xEmitStoreVector(xMOVAPS, xPtr128(regs.clipFlagInstances), XMM0);
        for (int k = 0; k < 4; ++k)
            xEmitMov(xPtr32(&regs.statusFlagInstances[k]), statusRegister(k));
        return;
    }
    auto replicate = [](const void* from, uint32_t* to) {
        xEmitMovd(XMM0, xPtr32(from));
        xEmitShufps(XMM0, XMM0, XMM0, 0);
        xEmitStoreVector(xMOVAPS, xPtr128(to), XMM0);
    };
    replicate(&regs.vi[kViClipFlag].lane[0], regs.clipFlagInstances);
    replicate(&regs.vi[kViMacFlag].lane[0], regs.macFlagInstances);
    xEmitMovd(XMM0, statusRegister(exit.s));
    xEmitShufps(XMM0, XMM0, XMM0, 0);
    xEmitStoreVector(xMOVAPS, xPtr128(regs.statusFlagInstances), XMM0);
}

void emitTpc(const VuJitState& state)
{
    xEmitMov(xPtr32(&registersOf(state).vi[kViTpc].lane[0]), static_cast<int32_t>((state.analysis.pc * 4) & ~7u));
}

} // namespace

// The gradual XGKICK's synchronisation (XGKick fix): the cycles counted up to
// this pair go to the transfer in progress.
void emitKickSync(VuJitState& state, uint32_t cycles, bool flush)
{
    VuRegisters& regs = registersOf(state);
    flushRegisters(*state.allocator, false);
    xEmitTest(xPtr32(&regs.xgkickActive), 1);
    const xForwardJumpRecord idle = xEmitForwardJump(4, xE);
    xEmitAlu(xADD, xPtr32(&regs.xgkickCycles), static_cast<int32_t>(cycles) - 1);
    xEmitAlu(xCMP, xPtr32(&regs.xgkickCycles), 2);
    const xForwardJumpRecord few = xEmitForwardJump(4, xL);
    {
        SavedCallScope saved(state);
        if (flush)
            xEmitMovImm(ECX, 1);
        else
            xEmitAlu(xXOR, ECX, ECX);
        xEmitCall(&XgkickGradualCallback);
    }
    xSetForwardJumpTarget(few);
    xEmitAlu(xADD, xPtr32(&regs.xgkickCycles), 1);
    xSetForwardJumpTarget(idle);
}

void emitDueKick(VuJitState& state)
{
    flushRegisters(*state.allocator, false);
    SavedCallScope saved(state);
    xEmitMov(ECX, xPtr32(&state.xgkickViBackup));
    xEmitCall(&XgkickPacketCallback);
}

void emitProgramEnd(VuJitState& state, const FlagWriteCycles& flags, int mode)
{
    BlockAnalysis& a = state.analysis;
    const bool finished = mode == 1 || mode == 2;
    const ExitInstances exit = finished ? finalInstances(flags) : pausedInstances(state);
    const PipelineState kept = a.pState();
    if (finished)
        state.allocator->flushAll(true);
    else
        state.allocator->storeAllDirty();

    if (finished) {
        MicroInstrInfo& pair = a.current();
        pair = MicroInstrInfo{};
        a.pending = PendingLatencies{};
        settleAtEnd(state, pair, exit.s, false);
    }
    emitQAndP(state, finished);
    emitFlags(state, exit);
    emitKeptInstances(state, finished, exit);
    emitTpc(state);
    if (mode == 3) {
        emitClearSyncCycles(state);
    } else {
        if (finished) {
            emitClearSyncCycles(state);
            emitClearRunning(state);
        }
        if (mode != 2)
            xEmitJump(xAlways, state.exitDispatcher);
    }
    a.pState() = kept;
}

namespace {

void emitBlockExitWith(VuJitState& state, const ExitInstances& exit, int mode, MicroInstrInfo& pair)
{
    BlockAnalysis& a = state.analysis;
    const PipelineState kept = a.pState();
    // The code behind a disabled stop runs on with the registers as cached
    // here (the kick's flush below empties slots on the stop's path only)
    // and with the Q and P lanes as they are (the advance flips them for the
    // stop's path only).
    const MicroRegAlloc keptAllocator = *state.allocator;
    const uint32_t qInstance = state.qInstance, pInstance = state.pInstance;
    state.allocator->storeAllDirty();
    settleAtEnd(state, pair, exit.s, true);
    emitQAndP(state, true);
    emitFlags(state, exit);
    emitKeptInstances(state, true, exit);
    emitClearSyncCycles(state);
    emitTpc(state);
    emitClearRunning(state);
    if (mode != 2)
        xEmitJump(xAlways, state.exitDispatcher);
    a.pState() = kept;
    *state.allocator = keptAllocator;
    state.qInstance = qInstance;
    state.pInstance = pInstance;
}

} // namespace

void emitBlockExit(VuJitState& state, const FlagWriteCycles& flags, int mode)
{
    // At a branch end the branch pair's due kick and division flags went out
    // with the pair: the stop settles only what is still pending.
    MicroInstrInfo settled = state.analysis.current();
    settled.kickHere = false;
    emitBlockExitWith(state, finalInstances(flags), mode, settled);
}

xForwardJumpRecord emitTBitTest(VuJitState& state)
{
    xEmitTest(xPtr32(&fbrst()), state.index ? 0x800 : 0x8);
    const xForwardJumpRecord disabled = xEmitForwardJump(4, xE);
    xEmitAlu(xOR, xPtr32(&vpuStat()), state.index ? 0x400 : 0x4);
    xEmitAlu(xOR, xPtr32(&registersOf(state).flags), static_cast<int32_t>(kFlagsIrqDue));
    return disabled;
}

void emitTBitStop(VuJitState& state)
{
    BlockAnalysis& a = state.analysis;
    const xForwardJumpRecord disabled = emitTBitTest(state);
    // The block entry charged all its cycles; the pairs behind the stop never run.
    if (a.cycles > a.emittedCycles)
        xEmitAlu(xADD, xPtr32(&state.cyclesLeft), static_cast<int32_t>(a.cycles - a.emittedCycles));
    // The stop's exit settles the pipeline; the code after it, for a
    // disabled stop, goes on from the state before it: the Q and P
    // instances and the pair's due division flag and XGKICK included.
    const MicroInstrInfo pair = a.current();
    // The stop settles on its own pair's record (a kick due there is sent),
    // not on the next pair's, which may be another block's.
    MicroInstrInfo settled = pair;
    const uint32_t qInstance = state.qInstance, pInstance = state.pInstance;
    const PipelineState atEnd = a.pState();
    // The stop settles what was pending right after its pair: a DIV, an
    // EFU result or an XGKICK of a pair behind it in the block never ran.
    a.pState().qDelay = pair.qDelayAfter;
    a.pState().pDelay = pair.pDelayAfter;
    a.pState().xgkickDelay = pair.kickDelayAfter;
    a.pState().viBackupReg = pair.lower.keepViForBranch ? pair.lower.viWrite.reg : 0;
    state.qInstance = pair.qInstanceAfter;
    state.pInstance = pair.pInstanceAfter;
    // The next pair wraps to pair 0 after the last one.
    a.pc = (a.pc + 1) & state.progWordMask;
    emitBlockExitWith(state, instancesUpTo(pair), 1, settled);
    a.pc = (a.pc - 1) & state.progWordMask;
    a.current() = pair;
    a.pState() = atEnd;
    state.qInstance = qInstance;
    state.pInstance = pInstance;
    xSetForwardJumpTarget(disabled);
}

namespace {

void clearLastState(VuJitState& state)
{
    if (!state.cacheCleared)
        state.continueState = PipelineState{};
}

} // namespace

void LYR_MS_ABI clearLastState0() { clearLastState(vuJitStates[0]); }
void LYR_MS_ABI clearLastState1() { clearLastState(vuJitStates[1]); }

SavedCallScope::SavedCallScope(VuJitState& state)
{
    const MicroRegAlloc& alloc = *state.allocator;
    static const int kVolatileGprs[7] = {0, 1, 2, 8, 9, 10, 11};
    for (int id : kVolatileGprs) {
        const MicroViSlot& s = alloc.viSlots[id];
        if (s.viIndex >= 0 || s.needed) {
            xEmitPush(xRegister32[id].as64());
            m_pushed[m_pushCount++] = id;
        }
    }
    for (int k = 0; k <= 5; ++k)
        if (alloc.vfSlots[k].vfIndex >= 0)
            m_saved[m_savedCount++] = k;
    m_adjust = 32 + 16 * m_savedCount + ((m_pushCount & 1) ? 8 : 0);
    xEmitAlu(xSUB, RSP, m_adjust);
    for (int i = 0; i < m_savedCount; ++i)
        xEmitStoreVector(xMOVAPS, xPtr128(RSP + (32 + 16 * i)), xRegisterXmm[m_saved[i]]);
}

SavedCallScope::~SavedCallScope()
{
    for (int i = m_savedCount; i-- > 0;)
        xEmitLoadVector(xMOVAPS, xRegisterXmm[m_saved[i]], xPtr128(RSP + (32 + 16 * i)));
    xEmitAlu(xADD, RSP, m_adjust);
    for (int i = m_pushCount; i-- > 0;)
        xEmitPop(xRegister32[m_pushed[i]].as64());
}

} // namespace vuJit
