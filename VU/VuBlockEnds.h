// What the block compiler's emit pass calls at a block's edges: the flag
// instances chosen over a block and put in order before a link, the program
// ends and stops, and the branch ends that link blocks or jump at run time.
#pragma once

#include "MsAbi.h"
#include "emitter/x86General.h"

#include <cstdint>
#include <vector>

namespace vuJit {

struct VuJitState;
struct FlagWriteCycles;
struct MicroInstrInfo;

// Flag instances.
int latestFlagInstance(const int32_t (&cycles)[4], int32_t cycle);
void flagLookAhead(VuJitState& state, uint32_t startPc, uint32_t sCount, bool found, std::vector<uint32_t>& visited);
void lookAheadAtBranch(VuJitState& state);
FlagWriteCycles assignFlagInstances(VuJitState& state);
void emitLinkSetup(VuJitState& state, const FlagWriteCycles& flags);
// reg += 8 (the pair after a byte address), wrapped to pair 0 past the last
// pair of micro memory, like the pc.
void emitNextPairWrapped(const VuJitState& state, const x86Emitter::xRegister& reg);

// Program ends and stops. Modes of emitProgramEnd: 0 pause, 1 end, 2 end
// without the final jump, 3 pause at an M-bit branch without it; of
// emitBlockExit: 1 stop, 2 stop without the final jump.
void emitProgramEnd(VuJitState& state, const FlagWriteCycles& flags, int mode);
void emitBlockExit(VuJitState& state, const FlagWriteCycles& flags, int mode);
void emitTBitStop(VuJitState& state);
// The T-bit test: a forward JZ over the stop when FBRST does not enable it.
x86Emitter::xForwardJumpRecord emitTBitTest(VuJitState& state);
// The gradual XGKICK's synchronisation (XGKick fix) and a due XGKICK packet.
// A flush passes enough cycles to finish any transfer under way.
constexpr uint32_t kKickFlushCycles = 99;
void emitKickSync(VuJitState& state, uint32_t cycles, bool flush);
void emitDueKick(VuJitState& state);
void LYR_MS_ABI clearLastState0();
void LYR_MS_ABI clearLastState1();

// Block lookup, linking and branch ends; pc at the branch pair.
void findBlock(VuJitState& state, uint32_t target);
void endOnUnconditionalBranch(VuJitState& state, const FlagWriteCycles& flags);
void endOnConditionalBranch(VuJitState& state, const FlagWriteCycles& flags, x86Emitter::xCondition condition);
void endOnJump(VuJitState& state, const FlagWriteCycles& flags);
void emitJumpEnd(VuJitState& state, const FlagWriteCycles& flags, bool evil);
// The end after the delay slot of an E bit on a branch in a slot branch's
// slot: TPC is where that branch went, as the block ahead left it.
void emitEndAtSlotBranchTarget(VuJitState& state, const FlagWriteCycles& flags);
// A program end after a delay slot with TPC read from the given word.
void emitEndWithTpc(VuJitState& state, const FlagWriteCycles& flags, const uint32_t& tpc);
void emitJumpTarget(VuJitState& state);
void emitCondBranchInSlot(VuJitState& state, x86Emitter::xCondition condition);
// The signed condition on the low 16 bits under which branch `kind` is taken.
x86Emitter::xCondition branchCondition(uint32_t kind);

// Around a call out of generated code: pushes and saves what the allocator
// keeps in the volatile registers, with the shadow space and alignment; the
// caller loads ECX and emits the call inside.
class SavedCallScope {
public:
    explicit SavedCallScope(VuJitState& state);
    ~SavedCallScope();
    SavedCallScope(const SavedCallScope&) = delete;
    SavedCallScope& operator=(const SavedCallScope&) = delete;

private:
    int m_pushed[7];
    int m_pushCount = 0;
    int m_saved[6];
    int m_savedCount = 0;
    int32_t m_adjust = 0;
};

} // namespace vuJit
