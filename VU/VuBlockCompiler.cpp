// The block compiler's entry. Until the instruction handlers exist every
// block ends the program at once: VU1 stops where it started.
#include "VuJitState.h"
#include "VuDispatchers.h"

#include "Config.h"
#include "emitter/x86Emitter.h"

namespace vuJit {

using namespace x86Emitter;

const uint8_t* compileBlock(VuJitState& state, uint32_t startAddress, const PipelineState& entry)
{
    state.analysis.statusFlagHack = EmuConfig.statusFlagHack() ? 1 : 0;
    MicroBlock image{};
    image.pState = entry;
    image.codeStart = xGetPtr();
    const uint32_t running = state.index ? kVpuStatVu1Running : kVpuStatVu0Running;
    xEmitAlu(xAND, xPtr32(&vpuStat()), static_cast<int32_t>(~running));
    xEmitMov(xPtr32(&registersOf(state).vi[kViTpc]), static_cast<int32_t>(startAddress));
    xEmitJump(xAlways, state.exitDispatcher);

    MicroBlockList*& list = state.currentProgram->blockLists[(startAddress >> 3) % kProgramSlots];
    if (!list)
        list = new MicroBlockList{};
    return MicroBlockList::findOrAdd(state, *list, image)->codeStart;
}

} // namespace vuJit
