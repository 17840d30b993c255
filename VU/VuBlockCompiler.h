// The block compiler's parts that others call or tests drive: the analysis
// pass over one block and the program's tracked byte ranges of micro memory.
#pragma once

#include <cstdint>

namespace vuJit {

struct VuJitState;
struct PipelineState;
struct MicroBlock;
struct FlagWriteCycles;

// Bounds of the code one block can emit: the room checked before each block
// so that nothing is written past the end of the code area.
inline constexpr int64_t kLargestPairBytes = 1024;
inline constexpr int64_t kLargestBlockBytes = 2048 * kLargestPairBytes + 0x10000;

// Keeps the byte ranges of micro memory the current program's code depends
// on, and copies them into the program's words for the next search.
void trackProgramRange(VuJitState& state, uint32_t pc, bool isStart);

// The largest block: one pair for a one-pair entry state, else all of micro
// memory.
uint32_t blockEndCount(const VuJitState& state, const PipelineState& entry);

// The analysis pass of the block at `startPc` (bytes) entered with the state
// of `entryBlock` (the stored block): fills the pairs' records, chooses the
// flag instances and leaves the relaxed end state in the analysis pState.
FlagWriteCycles analyseBlock(VuJitState& state, uint32_t startPc, MicroBlock& entryBlock);

void emitPair(VuJitState& state);
void loadIRegister(VuJitState& state);
void backupVFRegister(VuJitState& state);

} // namespace vuJit
