// The generated routines at the start of a unit's code area (start and
// XGKICK-resume dispatchers, the pipeline-state copy and compare, the MTVU
// wait) and the entries generated code calls: program start, jump target and
// the clean-up after a program.
#pragma once

#include "MsAbi.h"
#include "VuJitState.h"

#include <cstdint>

namespace vuJit {

void generateStartDispatcher(VuJitState& state);
void generateXgkickDispatcher(VuJitState& state);
void generateWaitMtvu(VuJitState& state);
void generateCopyPipelineState(VuJitState& state);
void generateCompareState(VuJitState& state);

// True when the unit's MXCSR word differs from the main CPU's, so the
// dispatchers switch it.
bool switchesMxcsr(uint32_t index);

const uint8_t* LYR_MS_ABI executeProgram0(uint32_t startAddress, uint32_t budget);
const uint8_t* LYR_MS_ABI executeProgram1(uint32_t startAddress, uint32_t budget);
const uint8_t* LYR_MS_ABI searchProgram0(uint32_t target, MicroBlock* block);
const uint8_t* LYR_MS_ABI searchProgram1(uint32_t target, MicroBlock* block);
void LYR_MS_ABI cleanUp0();
void LYR_MS_ABI cleanUp1();
void LYR_MS_ABI waitForMtvu();

// The reset cleanUp deferred to after the dispatcher returned.
void performPendingReset(VuJitState& state);

} // namespace vuJit
