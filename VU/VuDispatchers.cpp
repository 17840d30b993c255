// The dispatchers and the other routines reset generates, and the entries
// generated code calls.
#include "VuDispatchers.h"

#include "Config.h"
#include "EmuHost.h"
#include "GSLog.h"
#include "VectorIsa.h"
#include "emitter/x86Emitter.h"
#include "graphics/VuMemorySizes.h"

#include <algorithm>

namespace vuJit {

using namespace x86Emitter;

namespace {

// Generates the routines through which the emulator enters and leaves compiled VU code, and holds
// the C++ functions that this code calls back. A run enters the start dispatcher, which has
// executeProgram find the code, loads flags and Q/P into fixed registers and jumps. The program
// leaves through the exit dispatcher, where cleanUp settles the cycle counts. The emitter's write
// pointer is set in executeProgram and saved in cleanUp, so code compiled during the run extends
// the same cache. A full cache is only marked there; performPendingReset acts on it later.
constexpr int32_t kCleanUpCycleCap = 3000;

// Returns a reference because the generated LDMXCSR embeds the address of the setting; a copy
// would leave it pointing at a dead temporary.
const uint32_t& unitMxcsr(uint32_t index)
{
    return index ? EmuConfig.Vu1SseControl : EmuConfig.Vu0SseControl;
}

void loadUnitMxcsr(uint32_t index)
{
    // Whether to switch is decided at generation, while the value is read from EmuConfig on each
    // run. Settings that start to differ later need the routines generated again.
    if (switchesMxcsr(index))
        xEmitLdmxcsr(xPtr32(&unitMxcsr(index)));
}

void loadMainMxcsr(uint32_t index)
{
    if (switchesMxcsr(index))
        xEmitLdmxcsr(xPtr32(&EmuConfig.SseControl));
}

void loadStatusInstances(const VuRegisters& regs)
{
    // These four registers hold the status flag instances while VU code runs. They are
    // callee-saved, so calls into C++ keep them.
    const xRegister instances[4] = {R12D, R13D, R14D, R15D};
    for (int i = 0; i < 4; ++i)
        xEmitMov(instances[i], xPtr32(&regs.statusFlagInstances[i]));
}

// YMM forms exist only as VEX; the routines that use them pick it for
// themselves.
class VexScope {
public:
    // The emitter's VEX switch is global, so the old value is put back at scope end; otherwise
    // later code would be emitted in the wrong encoding.
    explicit VexScope(bool on) : m_saved(xEmitUseVex) { xEmitUseVex = on ? 1 : m_saved; }
    ~VexScope() { xEmitUseVex = m_saved; }

private:
    uint8_t m_saved;
};

const uint8_t* executeProgram(VuJitState& state, uint32_t startAddress, uint32_t budget)
{
    const uint32_t limit = state.index ? kVu1MemorySize : kVu0MemorySize;
    if (startAddress >= limit)
        GSDevWarningPrintf("vuJit%x Warning: startPC = 0x%x, cycles = 0x%x", state.index, startAddress, budget);
    state.cycleBudget = budget;
    state.cyclesLeft = static_cast<int32_t>(budget);
    // The emitter must be aimed at this unit's cache before findProgram, which may have to
    // compile.
    xSetFarBase(&eeRegs);
    xSetPtr(state.codePtr);
    // Wraps the address into micro memory and aligns it down to an 8-byte instruction pair. With a
    // size of 0x1000 the mask is 0xFF8, so 0x1004 becomes 0. This relies on the size being a power
    // of two; an address out of range is only warned about.
    startAddress &= limit - 8;
    return findProgram(state, startAddress, state.continueState);
}

const uint8_t* searchProgram(VuJitState& state, uint32_t target, MicroBlock* block)
{
    VuRegisters& regs = registersOf(state);
    regs.startPc = target;
    // Every JR target comes wrapped into the unit's micro memory, so the
    // slot is one the unit's program lists have (VU0 has 512 of them).
    const uint32_t slot = (target >> 3) % kProgramSlots;
    // The cache is made on the block's first miss. The braces zero the entries, so an unused one
    // has a null program. It comes from new[] and needs delete[].
    if (!block->jumpCache)
        block->jumpCache = new JumpCacheEntry[kProgramSlots]{};
    JumpCacheEntry& cached = block->jumpCache[slot];
    // The same hit rule as the probe a JR end emits (emitJumpCacheProbe).
    if (cached.program && cached.program == state.quick[slot].program)
        return cached.code;
    const uint8_t* code = findProgram(state, target & ~7u, block->pStateEnd);
    // quick[slot] is read after findProgram, so the entry records the program that the slot names
    // now and the next hit test will compare against.
    cached = {state.quick[slot].program, code};
    return code;
}

void cleanUp(VuJitState& state)
{
    uint8_t* emitted = xGetPtr();
    state.codePtr = emitted;
    if (emitted < state.codeStart || emitted >= state.codeLimit ||
        state.programsSinceReset > kMaxProgramsPerReset) {
        GSColorPrintf(state.index ? 6 : 5, "vuJit%d: Program cache limit reached.", state.index);
        // Only a mark is left, because cleanUp returns into the exit dispatcher, which a reset
        // would generate anew beneath it.
        state.resetPending = 1;
    }
    // An overrun counts as the whole budget: 300 with -20 left gives 300, and with 40 left gives
    // 260. cyclesLeft then changes meaning and holds the cycles that ran.
    const int32_t ran = static_cast<int32_t>(state.cycleBudget) - std::max(state.cyclesLeft, 0);
    state.cyclesLeft = ran;
    VuRegisters& regs = registersOf(state);
    regs.cycle += static_cast<uint64_t>(static_cast<int64_t>(ran));
    if (state.index == 1 && EmuConfig.multiThreadedVu1())
        return;
    // At most 3000 cycles count towards the skip, so a run of 5000 with a skip of 2 moves the EE
    // and VU0 clocks on by 6000. VU1 in multi-threaded mode has returned above and moves neither.
    const uint64_t skipped = static_cast<uint64_t>(std::clamp(ran, 0, kCleanUpCycleCap)) * EmuConfig.eeCycleSkip();
    if (skipped) {
        eeRegs.eeCycle += skipped;
        vuRegs[0].cycle += skipped;
    }
}

} // namespace

// VU1 in multi-threaded mode switches even when the control words are equal.
bool switchesMxcsr(uint32_t index)
{
    return unitMxcsr(index) != EmuConfig.SseControl || (index == 1 && EmuConfig.multiThreadedVu1());
}

void generateStartDispatcher(VuJitState& state)
{
    const VuRegisters& regs = registersOf(state);
    state.startDispatcher = reinterpret_cast<StartDispatcherFn>(xGetPtr());
    {
        xScopedStackFrame frame(false, true, 0);
        // No arguments are set up, so the callee receives the dispatcher's own. The code address
        // comes back in RAX and must survive until the indirect jump below.
        if (state.index)
            xEmitCall(&executeProgram1);
        else
            xEmitCall(&executeProgram0);
        loadUnitMxcsr(state.index);

        // PQ: lane 0 Q, 1 pending Q, 2 P, 3 pending P.
        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(&regs.vi[kViP]));
        xEmitLoadVector(xMOVAPS, XMM15, xPtr128(&regs.vi[kViQ]));
        xEmitMovssLoad(XMM1, xPtr32(&regs.pendingQ));
        // Gives Q, Q, P, P. MOVSS writes just lane 0, so 0xE1 swaps lanes 0 and 1 around the
        // insertion of pending Q; for VU1, 0x1B reverses all four around that of pending P.
        xEmitShufps(XMM15, XMM15, XMM0, 0);
        xEmitSimd(xPSHUFD, XMM15, XMM15, 0xE1);
        xEmitMovss(XMM15, XMM15, XMM1);
        xEmitSimd(xPSHUFD, XMM15, XMM15, 0xE1);
        if (state.index) {
            xEmitMovssLoad(XMM1, xPtr32(&regs.pendingP));
            xEmitSimd(xPSHUFD, XMM15, XMM15, 0x1B);
            xEmitMovss(XMM15, XMM15, XMM1);
            xEmitSimd(xPSHUFD, XMM15, XMM15, 0x1B);
        }

        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(regs.macFlagInstances));
        xEmitStoreVector(xMOVAPS, xPtr128(state.macFlagInstances), XMM0);
        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(regs.clipFlagInstances));
        xEmitStoreVector(xMOVAPS, xPtr128(state.clipFlagInstances), XMM0);
        loadStatusInstances(regs);
        xEmitJumpIndirect(RAX);

        // Programs jump here with the frame still open. The main MXCSR is restored before cleanUp
        // so that the C++ code runs under it. Closing the scope emits the epilogue, so the return
        // has to follow it.
        state.exitDispatcher = xGetPtr();
        loadMainMxcsr(state.index);
        if (state.index)
            xEmitCall(&cleanUp1);
        else
            xEmitCall(&cleanUp0);
    }
    xEmitRet();
}

// Resumes a paused program at its saved address instead of looking one up. Q and P come back from
// the saved XMM15, and the exit path stores the status instances where the next resume loads them.
void generateXgkickDispatcher(VuJitState& state)
{
    const VuRegisters& regs = registersOf(state);
    state.startDispatcherXg = reinterpret_cast<StartDispatcherFn>(xGetPtr());
    {
        xScopedStackFrame frame(false, true, 0);
        loadUnitMxcsr(state.index);
        xEmitLoadVector(xMOVAPS, XMM15, xPtr128(&state.xmmSave[15]));
        loadStatusInstances(regs);
        xEmitJumpIndirect(xPtr64(&state.xgkickResumePoint));

        state.exitDispatcherXg = xGetPtr();
        const xRegister instances[4] = {R12D, R13D, R14D, R15D};
        for (int i = 0; i < 4; ++i)
            xEmitMov(xPtr32(&regs.statusFlagInstances[i]), instances[i]);
        loadMainMxcsr(state.index);
    }
    xEmitRet();
}

void generateWaitMtvu(VuJitState& state)
{
    // RCX holds an address the caller keeps.
    const xRegister saved[6] = {RAX, RDX, R8, R9, R10, R11};
    constexpr int32_t kShadow = 32;
    // Six pushes leave RSP 8 off alignment; the frame's 8 restore it.
    constexpr int32_t kFrame = kShadow + 6 * 16 + 8;
    state.waitMtvu = reinterpret_cast<GeneratedRoutine>(xGetPtr());
    for (const xRegister& reg : saved)
        xEmitPush(reg);
    xEmitAlu(xSUB, RSP, kFrame);
    for (int i = 0; i < 6; ++i)
        xEmitStoreVector(xMOVAPS, xPtr128(RSP + (kShadow + 16 * i)), xRegisterXmm[i]);
    xEmitCall(&waitForMtvu);
    for (int i = 5; i >= 0; --i)
        xEmitLoadVector(xMOVAPS, xRegisterXmm[i], xPtr128(RSP + (kShadow + 16 * i)));
    xEmitAlu(xADD, RSP, kFrame);
    for (int i = 5; i >= 0; --i)
        xEmitPop(saved[i]);
    xEmitRet();
}

// Expects the source address in RAX and copies 96 bytes, as three YMM or six XMM moves, into
// continueState. RDX and the vector registers used are overwritten; unaligned moves let the source
// lie anywhere.
void generateCopyPipelineState(VuJitState& state)
{
    state.copyPipelineState = xGetPtr();
    xLoadAddress64(RDX, &state.continueState);
    if (g_vectorIsa.level >= VectorIsaAvx) {
        VexScope vex(true);
        for (int i = 0; i < 3; ++i)
            xEmitLoadVector(xMOVUPS, xRegister{32, i}, xIndirect(RAX + 32 * i, 32));
        for (int i = 0; i < 3; ++i)
            xEmitStoreVector(xMOVUPS, xIndirect(RDX + 32 * i, 32), xRegister{32, i});
        xEmitVzeroupper();
    } else {
        for (int i = 0; i < 6; ++i)
            xEmitLoadVector(xMOVUPS, xRegisterXmm[i], xPtr128(RAX + 16 * i));
        for (int i = 0; i < 6; ++i)
            xEmitStoreVector(xMOVUPS, xPtr128(RDX + 16 * i), xRegisterXmm[i]);
    }
    xEmitRet();
}

// Compares two 96-byte states at RCX and RDX and returns zero in EAX only if they are equal. The
// wide path needs AVX2, not just AVX, for integer compares on YMM registers.
void generateCompareState(VuJitState& state)
{
    state.compareState = reinterpret_cast<CompareStateFn>(xGetPtr());
    if (g_vectorIsa.level >= VectorIsaAvx2) {
        VexScope vex(true);
        auto wide = [](const xRegister& base, int32_t offset) { return xIndirect(base + offset, 32); };
        xEmitLoadVector(xMOVUPS, YMM0, wide(RCX, 0));
        xEmitSimd(xPCMPEQD, YMM0, YMM0, wide(RDX, 0));
        xEmitPmovmskb(EAX, YMM0);
        // XOR with -1 inverts the mask and sets the zero flag for the jump, which NOT would not
        // do. The last inversion below has no jump after it, so NOT is enough there.
        xEmitAlu(xXOR, EAX, -1);
        const xForwardJumpRecord differs = xEmitForwardJump(1, xNE);
        xEmitLoadVector(xMOVUPS, YMM0, wide(RCX, 32));
        xEmitLoadVector(xMOVUPS, YMM1, wide(RCX, 64));
        xEmitSimd(xPCMPEQD, YMM0, YMM0, wide(RDX, 32));
        xEmitSimd(xPCMPEQD, YMM1, YMM1, wide(RDX, 64));
        xEmitSimd(xPAND, YMM0, YMM0, YMM1);
        xEmitPmovmskb(EAX, YMM0);
        xEmitGroup3(xNOT, EAX);
        xSetForwardJumpTarget(differs);
        xEmitVzeroupper();
    } else {
        // Words 1-2, then 3-6 pairwise.
        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(RCX));
        xEmitLoadVector(xMOVAPS, XMM1, xPtr128(RCX + 16));
        xEmitSimd(xPCMPEQD, XMM0, XMM0, xPtr128(RDX));
        xEmitSimd(xPCMPEQD, XMM1, XMM1, xPtr128(RDX + 16));
        xEmitSimd(xPAND, XMM0, XMM0, XMM1);
        xEmitMovmskps(EAX, XMM0);
        xEmitAlu(xXOR, EAX, 0xF);
        const xForwardJumpRecord differs = xEmitForwardJump(1, xNE);
        xEmitLoadVector(xMOVAPS, XMM0, xPtr128(RCX + 32));
        xEmitLoadVector(xMOVAPS, XMM1, xPtr128(RCX + 48));
        xEmitSimd(xPCMPEQD, XMM0, XMM0, xPtr128(RDX + 32));
        xEmitSimd(xPCMPEQD, XMM1, XMM1, xPtr128(RDX + 48));
        xEmitSimd(xPAND, XMM0, XMM0, XMM1);
        xEmitLoadVector(xMOVAPS, XMM2, xPtr128(RCX + 64));
        xEmitLoadVector(xMOVAPS, XMM3, xPtr128(RCX + 80));
        xEmitSimd(xPCMPEQD, XMM2, XMM2, xPtr128(RDX + 64));
        xEmitSimd(xPCMPEQD, XMM3, XMM3, xPtr128(RDX + 80));
        xEmitSimd(xPAND, XMM2, XMM2, XMM3);
        xEmitSimd(xPAND, XMM0, XMM0, XMM2);
        xEmitMovmskps(EAX, XMM0);
        xEmitAlu(xXOR, EAX, 0xF);
        xSetForwardJumpTarget(differs);
    }
    xEmitRet();
}

// Generated code needs a plain function with a fixed calling convention, so each unit has its own
// thin entry bound to its state.
const uint8_t* LYR_MS_ABI executeProgram0(uint32_t startAddress, uint32_t budget)
{
    return executeProgram(vuJitStates[0], startAddress, budget);
}

const uint8_t* LYR_MS_ABI executeProgram1(uint32_t startAddress, uint32_t budget)
{
    return executeProgram(vuJitStates[1], startAddress, budget);
}

const uint8_t* LYR_MS_ABI searchProgram0(uint32_t target, MicroBlock* block)
{
    return searchProgram(vuJitStates[0], target, block);
}

const uint8_t* LYR_MS_ABI searchProgram1(uint32_t target, MicroBlock* block)
{
    return searchProgram(vuJitStates[1], target, block);
}

void LYR_MS_ABI cleanUp0()
{
    cleanUp(vuJitStates[0]);
}

void LYR_MS_ABI cleanUp1()
{
    cleanUp(vuJitStates[1]);
}

void LYR_MS_ABI waitForMtvu()
{
    // The multi-threaded VU object never has a thread here: nothing to wait for.
    (void)GetMtvuState();
}

// Must be called while none of this unit's generated code is running, because the reset replaces
// the routines it would return to.
void performPendingReset(VuJitState& state)
{
    if (!state.resetPending)
        return;
    // A run paused for want of room resumes from the state it stopped in.
    const PipelineState resume = state.continueState;
    resetState(state);
    state.continueState = resume;
}

} // namespace vuJit
